/*
 * Builds the row of code cells, the two buttons, the error row and the progress line, and redraws
 * them from the view model. Edits and clicks leave the page as signals and change no model here;
 * the owner answers with render, or with showCell and focusCell for a single cell. The page keeps
 * no copy of the code, so the cells show whatever they were last handed.
 */
#include "ui/pairing/CodeEntryPage.h"

#include "pairing/PairingViewModel.h"
#include "ui/pairing/CharacterField.h"
#include "ui/pairing/NoteRow.h"
#include "ui/pairing/PageButtons.h"
#include "ui/pairing/PageHeader.h"
#include "ui/display/PairingPageRules.h"
#include "ui/pairing/ProgressLine.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kindrel {

// m_cells is missing from this list, so its pointers are indeterminate until the loop in the body
// fills them; nothing may read the array before that loop has run.
CodeEntryPage::CodeEntryPage(QWidget* parent)
    : QWidget(parent)
    , m_header(new PageHeader(QStringLiteral("link.badge.plus"), ThemeColor::accent,
                              QStringLiteral("Enter Pairing Code"), 8, this))
    , m_error(new NoteRow(QStringLiteral("exclamationmark.triangle.fill"), ThemeColor::red,
                          ThemeColor::red, QAccessible::AlertMessage, this))
    , m_cancel(makePageButton(QStringLiteral("Cancel"), QStringLiteral("cancelButton"),
                              PageButtonRole::cancelAction, this))
    , m_continue(makePageButton(QStringLiteral("Continue"), QStringLiteral("continueButton"),
                                PageButtonRole::defaultAction, this))
    , m_progress(new ProgressLine(this)) {
    setObjectName(QStringLiteral("codeEntryPage"));
    m_error->setObjectName(QStringLiteral("codeErrorRow"));
    m_progress->setObjectName(QStringLiteral("validatingProgress"));

    auto* cells = new QHBoxLayout;
    cells->setSpacing(8);
    cells->addStretch();
    // The array size and the loop bound are the same constant, so each slot gets a cell. The index
    // handed to the cell is its slot: it comes back in both signals and is what showCell and
    // focusCell expect.
    for (int index = 0; index < kPairingCodeLength; ++index) {
        auto* cell = new CharacterField(index, this);
        m_cells[index] = cell;
        cells->addWidget(cell, 0, Qt::AlignVCenter);
        connect(cell, &CharacterField::cellTextEdited, this, &CodeEntryPage::cellTextEdited);
        connect(cell, &CharacterField::firstShown, this, &CodeEntryPage::cellFirstShown);
    }
    cells->addStretch();
    // The cells are made after the buttons; Tab visits them first, as they are read.
    setTabOrder(m_cells.back(), m_cancel);
    // Each call places its second widget behind its first, so the pairs are given in reading
    // order: last cell, "Cancel", "Continue".
    setTabOrder(m_cancel, m_continue);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_continue);
    buttons->addStretch();
    connect(m_cancel, &QPushButton::clicked, this, &CodeEntryPage::cancelClicked);
    connect(m_continue, &QPushButton::clicked, this, &CodeEntryPage::continueClicked);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    layout->addStretch();
    layout->addWidget(m_header);
    layout->addLayout(cells);
    layout->addWidget(m_error);
    layout->addLayout(buttons);
    layout->addWidget(m_progress);
    layout->addStretch();
}

void CodeEntryPage::render(const PairingViewModel& model) {
    m_header->render(QStringLiteral("Enter the 4-character code from your family admin's app"));
    for (int index = 0; index < kPairingCodeLength; ++index) {
        m_cells[index]->applyStyle();
        m_cells[index]->showCharacter(model.characters()[index]);
        // Read-only rather than disabled: Qt takes the focus away from a disabled widget, while a
        // read-only cell keeps it during the request.
        m_cells[index]->setReadOnly(model.isLoading());
    }
    m_error->render(model.error());
    m_continue->setEnabled(isContinueEnabled(model.characters(), model.isLoading()));
    m_progress->render(pairingProgressText(model.step(), model.isLoading()));
}

// at() throws for an index outside the cells, a negative one included, whereas the loop in render
// relies on its bound and uses plain [].
void CodeEntryPage::showCell(int index, const QString& character) {
    m_cells.at(index)->showCharacter(character);
}

void CodeEntryPage::focusCell(int index) {
    // With this reason QLineEdit does not select its text, as it would when reached by Tab.
    m_cells.at(index)->setFocus(Qt::OtherFocusReason);
}

} // namespace kindrel

/*
 * Builds a panel that asks one question and reports the answer through its two signals. It neither
 * hides itself nor carries out the change: that is left to the owner, on cancelled() or
 * confirmed(). The owner also calls render(), which sets the fonts, the colours and the family
 * note.
 */
#include "ui/menu/ConfirmationPanel.h"

#include "ui/kit/Buttons.h"
#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kindrel {

ConfirmationPanel::ConfirmationPanel(const QString& name, const QString& title,
                                     const QString& confirmLabel, QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
    , m_familyNote(new QLabel(QStringLiteral("This change is visible to your family."), this))
    , m_cancel(makeButton(QStringLiteral("Cancel"), name + QStringLiteral("CancelButton"), this))
    , m_confirm(makeButton(confirmLabel, name + QStringLiteral("ConfirmButton"), this)) {
    setObjectName(name);
    setAccessibleName(title);
    m_title->setObjectName(name + QStringLiteral("Title"));
    m_title->setAlignment(Qt::AlignCenter);
    m_familyNote->setObjectName(name + QStringLiteral("FamilyNote"));
    m_familyNote->setAlignment(Qt::AlignCenter);
    m_familyNote->setWordWrap(true);

    // Equal stretches on both sides keep the pair of buttons centred.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    buttons->addStretch();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(10);
    column->addWidget(m_title);
    column->addWidget(m_familyNote);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &ConfirmationPanel::cancelled);
    connect(m_confirm, &QPushButton::clicked, this, &ConfirmationPanel::confirmed);
}

void ConfirmationPanel::render(bool showsFamilyNote) {
    applyTextStyle(m_title, TextStyle::body);
    // Comes after applyTextStyle(), which sets the whole font and would undo the weight.
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    applyTextStyle(m_familyNote, TextStyle::caption, ThemeColor::secondary);
    // A hidden note takes no room in the column, so the buttons move up.
    m_familyNote->setVisible(showsFamilyNote);
    setButtonTextColor(m_confirm, ThemeColor::red);
}

} // namespace kindrel

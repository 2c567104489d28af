/*
 * Shows the result of a finished pairing: a header naming the profile, a note when the model has
 * one, and a button whose click goes out as a signal. Render fills header and note from the model,
 * and what the click leads to is left to the owner.
 */
#include "ui/pairing/SuccessPage.h"

#include "pairing/PairingViewModel.h"
#include "ui/pairing/NoteRow.h"
#include "ui/pairing/PageButtons.h"
#include "ui/pairing/PageHeader.h"
#include "ui/display/PairingPageRules.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace kindrel {

namespace {
// Shared by the header's inner spacing and the page layout, so that symbol, title, caption, note
// and button stand at equal distances.
constexpr int kSuccessSpacing = 16;
} // namespace

SuccessPage::SuccessPage(QWidget* parent)
    : QWidget(parent)
    , m_header(new PageHeader(QStringLiteral("checkmark.circle.fill"), ThemeColor::green,
                              QStringLiteral("Pairing Successful"), kSuccessSpacing, this))
    , m_protectionNote(new NoteRow(QStringLiteral("info.circle.fill"), ThemeColor::blue,
                                   ThemeColor::secondary, QAccessible::Client, this))
    , m_done(makePageButton(QStringLiteral("Done"), QStringLiteral("doneButton"),
                            PageButtonRole::defaultAction, this)) {
    setObjectName(QStringLiteral("successPage"));
    m_protectionNote->setObjectName(QStringLiteral("protectionNoteRow"));
    // These margins belong to the row itself and shrink the contentsRect that NoteRow measures: a
    // row 336 wide leaves 320 for icon, gap and text.
    m_protectionNote->setContentsMargins(8, 0, 8, 0);
    connect(m_done, &QPushButton::clicked, this, &SuccessPage::doneClicked);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSuccessSpacing);
    layout->addStretch();
    layout->addWidget(m_header);
    layout->addWidget(m_protectionNote);
    layout->addWidget(m_done, 0, Qt::AlignHCenter);
    layout->addStretch();
}

void SuccessPage::render(const PairingViewModel& model) {
    // Null in any other step; the caption is then built from an empty profile name.
    const auto* success = model.step().as<PairingStep::Success>();
    m_header->render(pairedToText(success ? success->profileName : QString()));
    m_protectionNote->render(model.dnsInfo());
}

} // namespace kindrel

/*
 * Shows the member found for the code, lets the device name be edited and offers the way back or
 * on. Typing and clicks go out as signals for the owner to pass to the view model, and render
 * copies the model into the widgets. The device name therefore makes a round trip: the edit is
 * signalled, the model takes it, and the next render writes it back only if field and model
 * differ. The other texts flow one way, from model to page.
 */
#include "ui/pairing/ConfirmationPage.h"

#include "pairing/PairingViewModel.h"
#include "ui/display/PairingPageRules.h"
#include "ui/kit/Divider.h"
#include "ui/pairing/NoteRow.h"
#include "ui/pairing/PageButtons.h"
#include "ui/pairing/PageHeader.h"
#include "ui/pairing/ProgressLine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kindrel {

ConfirmationPage::ConfirmationPage(QWidget* parent)
    : QWidget(parent)
    , m_header(new PageHeader(QStringLiteral("person.crop.circle.badge.checkmark"),
                              ThemeColor::accent, QStringLiteral("Confirm Pairing"), 8, this))
    , m_memberCaption(new QLabel(QStringLiteral("Member"), this))
    , m_memberName(new QLabel(this))
    , m_divider(new Divider(QStringLiteral("memberDivider"), this))
    , m_deviceNameCaption(new QLabel(QStringLiteral("Device Name"), this))
    , m_deviceName(new QLineEdit(this))
    , m_error(new NoteRow(QStringLiteral("exclamationmark.triangle.fill"), ThemeColor::red,
                          ThemeColor::red, QAccessible::AlertMessage, this))
    , m_back(makePageButton(QStringLiteral("Back"), QStringLiteral("backButton"),
                            PageButtonRole::cancelAction, this))
    , m_connect(makePageButton(QStringLiteral("Connect"), QStringLiteral("connectButton"),
                               PageButtonRole::defaultAction, this))
    , m_progress(new ProgressLine(this)) {
    setObjectName(QStringLiteral("confirmationPage"));
    m_memberName->setObjectName(QStringLiteral("memberNameLabel"));
    m_memberName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_deviceName->setObjectName(QStringLiteral("deviceNameField"));
    // The visible caption is a separate label that is not tied to the field as its buddy, so the
    // field carries a name of its own for screen readers.
    m_deviceName->setAccessibleName(QStringLiteral("Device Name"));
    m_deviceName->setPlaceholderText(QStringLiteral("Device name"));
    m_error->setObjectName(QStringLiteral("confirmationErrorRow"));
    m_progress->setObjectName(QStringLiteral("pairingProgress"));
    // textEdited reports the user's edits only. textChanged would also fire for the setText in
    // render and send the model's own name back to it as an edit.
    connect(m_deviceName, &QLineEdit::textEdited, this, &ConfirmationPage::deviceNameEdited);

    auto* member = new QHBoxLayout;
    member->addWidget(m_memberCaption);
    member->addStretch();
    member->addWidget(m_memberName);

    // The hairline alone, without the room a divider leaves above and below it.
    m_divider->setFixedHeight(1);

    auto* deviceName = new QVBoxLayout;
    deviceName->setSpacing(4);
    deviceName->addWidget(m_deviceNameCaption);
    deviceName->addWidget(m_deviceName);

    auto* details = new QVBoxLayout;
    details->setContentsMargins(8, 0, 8, 0);
    details->setSpacing(12);
    details->addLayout(member);
    details->addWidget(m_divider);
    details->addLayout(deviceName);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addStretch();
    buttons->addWidget(m_back);
    buttons->addWidget(m_connect);
    buttons->addStretch();
    connect(m_back, &QPushButton::clicked, this, &ConfirmationPage::backClicked);
    connect(m_connect, &QPushButton::clicked, this, &ConfirmationPage::connectClicked);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    // The equal stretches at both ends keep the block centred. Hidden widgets take no room in the
    // layout, so the block shifts a little when the error row or the progress line appears.
    layout->addStretch();
    layout->addWidget(m_header);
    layout->addLayout(details);
    layout->addWidget(m_error);
    layout->addLayout(buttons);
    layout->addWidget(m_progress);
    layout->addStretch();
}

void ConfirmationPage::render(const PairingViewModel& model) {
    m_header->render();
    applyTextStyle(m_memberCaption, TextStyle::body, ThemeColor::secondary);
    applyTextStyle(m_memberName, TextStyle::body);
    // The font is read back after applyTextStyle, so only its weight departs from the body style.
    // In the other order the style could replace the weight again.
    QFont nameFont = m_memberName->font();
    nameFont.setWeight(QFont::Medium);
    m_memberName->setFont(nameFont);
    // The pointer is null in any other step; the name is then blanked, so no member from an
    // earlier code stays in the label.
    const auto* confirmation = model.step().as<PairingStep::Confirmation>();
    m_memberName->setText(confirmation ? confirmation->preview.memberName : QString());
    applyTextStyle(m_deviceNameCaption, TextStyle::body, ThemeColor::secondary);
    // setText moves the cursor to the end and clears the undo history. Without this check, a
    // render after a letter typed in the middle of a name would throw the cursor to its end.
    if (m_deviceName->text() != model.deviceName())
        m_deviceName->setText(model.deviceName());
    m_error->render(model.error());
    // Going back while the pairing runs would show the code page until its end moves on.
    m_back->setEnabled(!model.isLoading());
    // The button follows the model's name, not the field's text, so an edit affects it only after
    // the model has taken the name and a render has run.
    m_connect->setEnabled(isConnectEnabled(model.deviceName(), model.isLoading()));
    m_progress->render(pairingProgressText(model.step(), model.isLoading()));
}

} // namespace kindrel

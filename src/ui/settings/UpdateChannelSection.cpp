#include "ui/settings/UpdateChannelSection.h"

#include "daemon/DaemonClient.h"
#include "platform/ErrorDescription.h"
#include "platform/Log.h"
#include "platform/TaskStarter.h"
#include "ui/settings/BetaChannelUnlock.h"
#include "ui/settings/UpdateTexts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kindrel {

UpdateChannelSection::UpdateChannelSection(QWidget* parent)
    : QWidget(parent)
    , m_pendingChannel(UpdateChannel::stable)
    , m_daemonChannel(DaemonClient::shared().updateChannel())
    , m_channels(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("updateChannelSection"));
    setAccessibleName(QStringLiteral("Update Channel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Update Channel"), this);
    title->setObjectName(QStringLiteral("updateChannelTitle"));
    title->setAccessibleName(title->text());
    layout->addWidget(title);

    m_picker = new QWidget(this);
    m_picker->setObjectName(QStringLiteral("channelPicker"));
    m_picker->setAccessibleName(QStringLiteral("Channel"));
    auto* picker = new QVBoxLayout(m_picker);
    picker->setContentsMargins(0, 0, 0, 0);
    m_stableOption = new QRadioButton(QStringLiteral("Stable"), m_picker);
    m_stableOption->setObjectName(QStringLiteral("stableChannelOption"));
    m_betaOption = new QRadioButton(QStringLiteral("Beta"), m_picker);
    m_betaOption->setObjectName(QStringLiteral("betaChannelOption"));
    for (QRadioButton* option : {m_stableOption, m_betaOption}) {
        option->setAccessibleName(option->text());
        picker->addWidget(option);
        m_channels->addButton(option);
    }
    layout->addWidget(m_picker);

    m_confirmation = new QWidget(this);
    m_confirmation->setObjectName(QStringLiteral("channelConfirmation"));
    auto* confirmation = new QVBoxLayout(m_confirmation);
    confirmation->setContentsMargins(0, 0, 0, 0);
    confirmation->setSpacing(6);
    m_question = new QLabel(m_confirmation);
    m_question->setObjectName(QStringLiteral("channelSwitchQuestion"));
    m_question->setWordWrap(true);
    confirmation->addWidget(m_question);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), m_confirmation);
    m_cancelButton->setObjectName(QStringLiteral("cancelChannelSwitchButton"));
    m_switchButton = new QPushButton(QStringLiteral("Switch"), m_confirmation);
    m_switchButton->setObjectName(QStringLiteral("switchChannelButton"));
    m_switchButton->setDefault(true);
    for (QPushButton* button : {m_cancelButton, m_switchButton}) {
        button->setAccessibleName(button->text());
        buttons->addWidget(button);
    }
    buttons->addStretch();
    confirmation->addLayout(buttons);
    layout->addWidget(m_confirmation);

    m_betaWarning = new QWidget(this);
    m_betaWarning->setObjectName(QStringLiteral("betaChannelWarning"));
    auto* warning = new QHBoxLayout(m_betaWarning);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->setSpacing(6);
    auto* warningText =
        new QLabel(QStringLiteral("Beta channel \u2014 staff testing only"), m_betaWarning);
    warningText->setObjectName(QStringLiteral("betaChannelWarningText"));
    warningText->setAccessibleName(warningText->text());
    warning->addWidget(warningText);
    warning->addStretch();
    layout->addWidget(m_betaWarning);

    connect(m_channels, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* option) {
        setPendingChannel(option == m_betaOption ? UpdateChannel::beta : UpdateChannel::stable);
    });
    connect(m_cancelButton, &QPushButton::clicked, this,
            &UpdateChannelSection::cancelChannelSwitch);
    connect(m_switchButton, &QPushButton::clicked, this, &UpdateChannelSection::switchChannel);
    connect(&DaemonClient::shared(), &DaemonClient::changed, this,
            &UpdateChannelSection::handleDaemonChange);
    connect(&BetaChannelUnlock::shared(), &BetaChannelUnlock::changed, this,
            &UpdateChannelSection::render);
    render();
}

bool UpdateChannelSection::isShown() {
    return isUpdateChannelSectionVisible(BetaChannelUnlock::shared().isUnlocked(),
                                         DaemonClient::shared().updateChannel());
}

void UpdateChannelSection::bindVisibility(QWidget* divider) {
    m_divider = divider;
    m_isVisibilityBound = true;
    render();
}

// Each time the section comes on screen the picker starts from the daemon's channel, unless
// the user is in the middle of confirming a switch: their choice stays, as it does when the
// daemon's channel changes under an open confirmation.
void UpdateChannelSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_showChannelConfirm)
        setPendingChannel(DaemonClient::shared().updateChannel());
}

void UpdateChannelSection::render() {
    if (m_isVisibilityBound) {
        const bool shown = isShown();
        setVisible(shown);
        if (m_divider)
            m_divider->setVisible(shown);
    }
    (m_pendingChannel == UpdateChannel::beta ? m_betaOption : m_stableOption)->setChecked(true);
    m_picker->setEnabled(!DaemonClient::shared().isUpdating() && !m_showChannelConfirm);
    m_confirmation->setVisible(m_showChannelConfirm);
    m_question->setText(channelSwitchQuestion(m_pendingChannel));
    m_question->setAccessibleName(m_question->text());
    m_betaWarning->setVisible(m_pendingChannel == UpdateChannel::beta);
}

// While the confirmation is open the user's choice stays, whatever the daemon's channel does.
void UpdateChannelSection::handleDaemonChange() {
    const QString channel = DaemonClient::shared().updateChannel();
    if (channel != m_daemonChannel) {
        m_daemonChannel = channel;
        if (!m_showChannelConfirm)
            setPendingChannel(channel);
    }
    render();
}

// Choosing a channel other than the daemon's asks for confirmation.
void UpdateChannelSection::setPendingChannel(const QString& channel) {
    if (channel != m_pendingChannel) {
        m_pendingChannel = channel;
        if (channel != DaemonClient::shared().updateChannel())
            m_showChannelConfirm = true;
    }
    render();
}

void UpdateChannelSection::cancelChannelSwitch() {
    setPendingChannel(DaemonClient::shared().updateChannel());
    m_showChannelConfirm = false;
    render();
}

void UpdateChannelSection::switchChannel() {
    m_showChannelConfirm = false;
    render();
    startTask(
        this, [this, channel = m_pendingChannel] { return sendChannel(channel); },
        logFailure(log::settingsView, QStringLiteral("Set update channel")));
}

// On success the daemon's channel becomes the sent one and the picker already shows it; on
// failure the picker goes back to the daemon's channel.
QCoro::Task<void> UpdateChannelSection::sendChannel(QString channel) {
    QPointer<UpdateChannelSection> self(this);
    std::exception_ptr failure;
    try {
        co_await DaemonClient::shared().setUpdateChannel(channel);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    log::settingsView.error(
        QStringLiteral("Set update channel failed: %1").arg(errorDescription(failure)));
    if (self)
        setPendingChannel(DaemonClient::shared().updateChannel());
}

} // namespace kindrel

#include "ui/settings/UpdateChannelSection.h"

#include "daemon/DaemonClient.h"
#include "foundation/Log.h"
#include "ui/kit/ButtonStyle.h"
#include "ui/kit/ProminentButton.h"
#include "ui/kit/RenderScheduler.h"
#include "ui/kit/WidgetTask.h"
#include "ui/settings/BetaChannelUnlock.h"
#include "ui/display/UpdateTexts.h"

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
    , m_daemonChannel(DaemonClient::shared().state().updateChannel)
    , m_renders(new RenderScheduler(this, [this] { render(); }))
    , m_channels(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("updateChannelSection"));
    setAccessibleName(QStringLiteral("Update Channel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_labels.text(QStringLiteral("Update Channel"), "updateChannelTitle", this,
                                    TextStyle::headline));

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
    m_question =
        m_labels.text(QString(), "channelSwitchQuestion", m_confirmation, TextStyle::caption);
    m_question->setWordWrap(true);
    confirmation->addWidget(m_question);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), m_confirmation);
    m_cancelButton->setObjectName(QStringLiteral("cancelChannelSwitchButton"));
    m_switchButton = new ProminentButton(QStringLiteral("Switch"), m_confirmation);
    m_switchButton->setObjectName(QStringLiteral("switchChannelButton"));
    m_switchButton->setDefault(true);
    for (QPushButton* button : {m_cancelButton, m_switchButton}) {
        styleSmall(button);
        button->setAccessibleName(button->text());
        buttons->addWidget(button);
    }
    buttons->addStretch();
    confirmation->addLayout(buttons);
    layout->addWidget(m_confirmation);

    m_betaWarning = makeSymbolLine(m_labels, this, "betaChannelWarning",
                                   QStringLiteral("exclamationmark.triangle.fill"),
                                   QStringLiteral("Beta channel \u2014 staff testing only"),
                                   ThemeColor::orange, ThemeColor::orange)
                        .line;
    layout->addWidget(m_betaWarning);

    connect(m_channels, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* option) {
        setPendingChannel(option == m_betaOption ? UpdateChannel::beta : UpdateChannel::stable);
        render();
    });
    connect(m_cancelButton, &QPushButton::clicked, this,
            &UpdateChannelSection::cancelChannelSwitch);
    connect(m_switchButton, &QPushButton::clicked, this, &UpdateChannelSection::switchChannel);
    connect(&DaemonClient::shared(), &DaemonClient::changed, this,
            &UpdateChannelSection::followDaemonChannel);
    m_renders->observe(&DaemonClient::shared(), &DaemonClient::changed);
    m_renders->observe(&BetaChannelUnlock::shared(), &BetaChannelUnlock::changed);
    render();
}

bool UpdateChannelSection::isShown() {
    return isUpdateChannelSectionVisible(BetaChannelUnlock::shared().isUnlocked(),
                                         DaemonClient::shared().state().updateChannel);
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
        setPendingChannel(DaemonClient::shared().state().updateChannel);
    render();
}

void UpdateChannelSection::render() {
    m_labels.apply();
    if (m_isVisibilityBound) {
        const bool shown = isShown();
        setVisible(shown);
        if (m_divider)
            m_divider->setVisible(shown);
    }
    (m_pendingChannel == UpdateChannel::beta ? m_betaOption : m_stableOption)->setChecked(true);
    m_picker->setEnabled(!DaemonClient::shared().state().isUpdating && !m_showChannelConfirm);
    m_confirmation->setVisible(m_showChannelConfirm);
    m_question->setText(channelSwitchQuestion(m_pendingChannel));
    m_question->setAccessibleName(m_question->text());
    m_betaWarning->setVisible(m_pendingChannel == UpdateChannel::beta);
}

// The picker follows the daemon's channel, except while the confirmation is open: then the
// user's choice stays. The render of the same change shows it.
void UpdateChannelSection::followDaemonChannel() {
    const QString channel = DaemonClient::shared().state().updateChannel;
    if (channel == m_daemonChannel)
        return;
    m_daemonChannel = channel;
    if (!m_showChannelConfirm)
        setPendingChannel(channel);
}

// Choosing a channel other than the daemon's asks for confirmation.
void UpdateChannelSection::setPendingChannel(const QString& channel) {
    if (channel == m_pendingChannel)
        return;
    m_pendingChannel = channel;
    if (channel != DaemonClient::shared().state().updateChannel)
        m_showChannelConfirm = true;
}

void UpdateChannelSection::cancelChannelSwitch() {
    setPendingChannel(DaemonClient::shared().state().updateChannel);
    m_showChannelConfirm = false;
    render();
}

void UpdateChannelSection::switchChannel() {
    m_showChannelConfirm = false;
    render();
    startWidgetTask(this, log::settingsView, QStringLiteral("Set update channel"),
                    [channel = m_pendingChannel](QPointer<UpdateChannelSection> section) {
                        return sendChannel(section, channel);
                    });
}

// On success the daemon's channel becomes the sent one, which the picker already shows; on
// failure the picker goes back to the daemon's channel.
QCoro::Task<void> UpdateChannelSection::sendChannel(QPointer<UpdateChannelSection> section,
                                                    QString channel) {
    try {
        co_await DaemonClient::shared().setUpdateChannel(channel);
    } catch (...) {
        if (section) {
            section->setPendingChannel(DaemonClient::shared().state().updateChannel);
            section->render();
        }
        throw;
    }
}

} // namespace kindrel

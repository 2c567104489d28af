/*
 * Keeps two channels apart: the pending one, which the picker shows, and the one the daemon
 * reports. A click goes through setPendingChannel(), which opens the confirmation when the two
 * differ. Cancel puts the pending channel back to the daemon's; Switch closes the question and
 * sends the pending channel in a coroutine, which puts it back if the call fails. These handlers
 * change only the view state and then have the window render, and render() carries that state into
 * the widgets.
 */
#include "ui/settings/UpdateChannelSection.h"

#include "daemon/DaemonClient.h"
#include "foundation/Log.h"
#include "ui/display/UpdateTexts.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/ProminentButton.h"
#include "ui/kit/RenderScheduler.h"
#include "ui/kit/SymbolLine.h"
#include "ui/kit/Theme.h"
#include "ui/kit/WidgetTask.h"
#include "ui/settings/BetaChannelUnlock.h"
#include "ui/settings/SectionParts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kindrel {

// The pending channel starts as stable whatever the daemon says, and showEvent() replaces it when
// the section comes on screen. The daemon's channel is recorded at once, so the first changed()
// signal counts as a channel change only if the channel really differs from the one at
// construction.
UpdateChannelSection::UpdateChannelSection(QWidget* parent)
    : QWidget(parent)
    , m_pendingChannel(UpdateChannel::stable)
    , m_daemonChannel(DaemonClient::shared().state().updateChannel)
    , m_channels(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("updateChannelSection"));
    setAccessibleName(QStringLiteral("Update Channel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_title =
        makeHeadline(QStringLiteral("Update Channel"), QStringLiteral("updateChannelTitle"), this);
    layout->addWidget(m_title);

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
        // The group makes the two options exclusive and gives both clicks one signal to connect
        // to.
        m_channels->addButton(option);
    }
    layout->addWidget(m_picker);

    m_confirmation = new QWidget(this);
    m_confirmation->setObjectName(QStringLiteral("channelConfirmation"));
    auto* confirmation = new QVBoxLayout(m_confirmation);
    confirmation->setContentsMargins(0, 0, 0, 0);
    confirmation->setSpacing(6);
    m_question = makeLabel(QStringLiteral("channelSwitchQuestion"), m_confirmation);
    m_question->setWordWrap(true);
    confirmation->addWidget(m_question);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_cancelButton = makeButton(QStringLiteral("Cancel"),
                                QStringLiteral("cancelChannelSwitchButton"), m_confirmation);
    m_switchButton = makeButton<ProminentButton>(
        QStringLiteral("Switch"), QStringLiteral("switchChannelButton"), m_confirmation);
    // Qt ties Return to a default button only inside a QDialog. SettingsWindow is a plain QWidget
    // that presses the focused button, so this flag does not make Return confirm the switch.
    m_switchButton->setDefault(true);
    for (QPushButton* button : {m_cancelButton, m_switchButton}) {
        styleSmall(button);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    confirmation->addLayout(buttons);
    layout->addWidget(m_confirmation);

    m_betaWarning = new SymbolLine(QStringLiteral("betaChannelWarning"), 6, this);
    layout->addWidget(m_betaWarning);

    // buttonClicked comes from clicks and not from setChecked(), so render() can set the options
    // without being taken for a choice of the user's.
    connect(m_channels, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* option) {
        setPendingChannel(option == m_betaOption ? UpdateChannel::beta : UpdateChannel::stable);
        renderWindowNow(this);
    });
    connect(m_cancelButton, &QPushButton::clicked, this,
            &UpdateChannelSection::cancelChannelSwitch);
    connect(m_switchButton, &QPushButton::clicked, this, &UpdateChannelSection::switchChannel);
    // This slot only updates the view state; the window, which observes the same client, does the
    // rendering.
    connect(&DaemonClient::shared(), &DaemonClient::changed, this,
            &UpdateChannelSection::followDaemonChannel);
}

bool UpdateChannelSection::isShown() {
    return isUpdateChannelSectionVisible(BetaChannelUnlock::shared().isUnlocked(),
                                         DaemonClient::shared().state().updateChannel);
}

// Until this is called render() leaves the section's visibility alone. The divider is held in a
// QPointer and tested before use, so it may be null or be destroyed before the section.
void UpdateChannelSection::bindVisibility(QWidget* divider) {
    m_divider = divider;
    m_isVisibilityBound = true;
    renderWindowNow(this);
}

// Each time the section comes on screen the picker starts from the daemon's channel, unless
// the user is in the middle of confirming a switch: their choice stays, as it does when the
// daemon's channel changes under an open confirmation.
void UpdateChannelSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_showChannelConfirm)
        setPendingChannel(DaemonClient::shared().state().updateChannel);
    renderWindowNow(this);
}

void UpdateChannelSection::render() {
    styleHeadline(m_title);
    applyTextStyle(m_question, TextStyle::caption);
    m_betaWarning->render(QStringLiteral("exclamationmark.triangle.fill"), ThemeColor::orange,
                          QStringLiteral("Beta channel \u2014 staff testing only"),
                          ThemeColor::orange);
    // Showing the section can run showEvent() at once, and that may change the pending channel.
    // The visibility is therefore settled before the lines below read that channel.
    if (m_isVisibilityBound) {
        const bool shown = isShown();
        setVisible(shown);
        if (m_divider)
            m_divider->setVisible(shown);
    }
    (m_pendingChannel == UpdateChannel::beta ? m_betaOption : m_stableOption)->setChecked(true);
    // The picker is locked while the question is open, so the channel named in the question cannot
    // be changed by a click; the way on is Cancel or Switch.
    m_picker->setEnabled(!DaemonClient::shared().state().isUpdating && !m_showChannelConfirm);
    m_confirmation->setVisible(m_showChannelConfirm);
    m_question->setText(channelSwitchQuestion(m_pendingChannel));
    m_question->setAccessibleName(m_question->text());
    // The warning follows the pending channel, not the daemon's: it appears as soon as Beta is
    // picked, before the switch is confirmed.
    m_betaWarning->setVisible(m_pendingChannel == UpdateChannel::beta);
}

// The picker follows the daemon's channel, except while the confirmation is open: then the
// user's choice stays. The render of the same change shows it.
void UpdateChannelSection::followDaemonChannel() {
    // changed() also reports changes that have nothing to do with the channel. Suppose Switch has
    // just sent beta while the daemon still reports stable: another change arrives, the channel
    // equals the last one seen, and the picker stays on Beta instead of jumping back to Stable.
    const QString channel = DaemonClient::shared().state().updateChannel;
    if (channel == m_daemonChannel)
        return;
    m_daemonChannel = channel;
    if (!m_showChannelConfirm)
        setPendingChannel(channel);
}

// Choosing a channel other than the daemon's asks for confirmation.
void UpdateChannelSection::setPendingChannel(const QString& channel) {
    // Clicking the option that is already chosen ends here and asks nothing.
    if (channel == m_pendingChannel)
        return;
    m_pendingChannel = channel;
    // This only ever opens the confirmation. With the daemon on stable, picking Beta opens it; a
    // caller that passes the daemon's own channel never does, and must clear the flag itself if it
    // wants the question closed.
    if (channel != DaemonClient::shared().state().updateChannel)
        m_showChannelConfirm = true;
}

// The flag is cleared here because setPendingChannel() does not close the confirmation.
void UpdateChannelSection::cancelChannelSwitch() {
    setPendingChannel(DaemonClient::shared().state().updateChannel);
    m_showChannelConfirm = false;
    renderWindowNow(this);
}

void UpdateChannelSection::switchChannel() {
    m_showChannelConfirm = false;
    renderWindowNow(this);
    // The channel is copied when the button is pressed, so a later change of the pending channel
    // does not alter what is sent. The lambda is no coroutine itself: it passes the copy to
    // sendChannel(), which keeps it by value across the wait.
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
        // The section may have been destroyed during the wait, which is why this function is
        // static and reaches it through a QPointer.
        if (section) {
            section->setPendingChannel(DaemonClient::shared().state().updateChannel);
            renderWindowNow(section);
        }
        // Thrown on so that the task started in switchChannel() ends as failed, even when there is
        // no section left to update.
        throw;
    }
}

} // namespace kindrel

/*
 * Shows the daemon's update state and turns clicks into daemon calls that run as coroutines.
 * render() rewrites every changing widget from the daemon's state plus two fields of its own:
 * whether a check is running and the last check's error. The install mode and "Install now" keep
 * nothing locally, so their effect appears once the daemon's state changes. A check does keep
 * local state: checkForUpdates() sets it and runCheck() carries it through the call, a pause and a
 * status refresh, rendering at each visible step.
 */
#include "ui/settings/UpdatesSection.h"

#include "daemon/DaemonClient.h"
#include "foundation/ErrorDescription.h"
#include "foundation/Log.h"
#include "foundation/TimeScale.h"
#include "ui/display/RelativeTime.h"
#include "ui/display/UpdateTexts.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Labels.h"
#include "ui/kit/ProminentButton.h"
#include "ui/kit/RenderScheduler.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SymbolLine.h"
#include "ui/kit/Theme.h"
#include "ui/kit/WidgetTask.h"
#include "ui/settings/SectionParts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

namespace kindrel {

namespace {

// The button ids in the install mode group, by which the click handler tells the options apart.
// They are given explicitly because the ids QButtonGroup assigns by itself are negative.
enum InstallMode { kAutomatic, kNotify };

} // namespace

UpdatesSection::UpdatesSection(QWidget* parent)
    : QWidget(parent)
    , m_installModes(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("updatesSection"));
    setAccessibleName(QStringLiteral("Updates"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_title = makeHeadline(QStringLiteral("Updates"), QStringLiteral("updatesTitle"), this);
    layout->addWidget(m_title);

    m_installModePicker = new QWidget(this);
    m_installModePicker->setObjectName(QStringLiteral("installModePicker"));
    m_installModePicker->setAccessibleName(QStringLiteral("Install Mode"));
    auto* picker = new QVBoxLayout(m_installModePicker);
    picker->setContentsMargins(0, 0, 0, 0);
    m_automaticOption = new QRadioButton(QStringLiteral("Auto-update"), m_installModePicker);
    m_automaticOption->setObjectName(QStringLiteral("automaticInstallOption"));
    m_notifyOption = new QRadioButton(QStringLiteral("Notify me"), m_installModePicker);
    m_notifyOption->setObjectName(QStringLiteral("notifyInstallOption"));
    for (QRadioButton* option : {m_automaticOption, m_notifyOption}) {
        option->setAccessibleName(option->text());
        picker->addWidget(option);
    }
    m_installModes->addButton(m_automaticOption, kAutomatic);
    m_installModes->addButton(m_notifyOption, kNotify);
    layout->addWidget(m_installModePicker);

    m_installModeNote = new SymbolLine(QStringLiteral("installModeNote"), 6, this);
    layout->addWidget(m_installModeNote);
    m_criticalLine = new SymbolLine(QStringLiteral("criticalUpdateLine"), 6, this);
    layout->addWidget(m_criticalLine);

    // These two rows and their labels are created once; render() only fills in the values.
    m_lastChecked = addRow(layout, QStringLiteral("Last checked"), QStringLiteral("lastChecked"));
    m_nextCheck = addRow(layout, QStringLiteral("Next check"), QStringLiteral("nextCheck"));

    m_releaseNotesBlock = new QWidget(this);
    m_releaseNotesBlock->setObjectName(QStringLiteral("releaseNotesBlock"));
    m_releaseNotesBlock->setAccessibleName(QStringLiteral("What's new"));
    auto* notes = new QVBoxLayout(m_releaseNotesBlock);
    notes->setContentsMargins(0, 4, 0, 0);
    notes->setSpacing(4);
    m_releaseNotesTitle = makeLabel(QStringLiteral("releaseNotesTitle"), m_releaseNotesBlock,
                                    QStringLiteral("What's new"));
    notes->addWidget(m_releaseNotesTitle);
    m_releaseNotes = makeLabel(QStringLiteral("releaseNotesText"), m_releaseNotesBlock);
    m_releaseNotes->setWordWrap(true);
    notes->addWidget(m_releaseNotes);
    layout->addWidget(m_releaseNotesBlock);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(8);
    m_checkButton = makeButton(QStringLiteral("Check for updates"),
                               QStringLiteral("checkForUpdatesButton"), this);
    styleSmall(m_checkButton);
    // Keeps its width while the busy indicator stands in for the text.
    m_checkButton->setMinimumWidth(m_checkButton->sizeHint().width());
    // While a check runs the button's label is a small busy indicator.
    auto* checkLabel = new QHBoxLayout(m_checkButton);
    // The layout sits inside the button itself, so the spinner is drawn over the button's face,
    // where render() has emptied the text.
    checkLabel->setContentsMargins(8, 0, 8, 0);
    m_checkProgress = new Spinner(m_checkButton, Spinner::kSmallDiameter);
    m_checkProgress->setObjectName(QStringLiteral("checkForUpdatesProgress"));
    m_checkProgress->setAccessibleName(QStringLiteral("Checking for updates"));
    checkLabel->addWidget(m_checkProgress, 0, Qt::AlignCenter);
    buttons->addWidget(m_checkButton);
    m_installNowButton = makeButton<ProminentButton>(QStringLiteral("Install now"),
                                                     QStringLiteral("installNowButton"), this);
    // As the settings window is not a QDialog, Qt does not tie Return to this default button.
    m_installNowButton->setDefault(true);
    styleSmall(m_installNowButton);
    buttons->addWidget(m_installNowButton);
    // One line; a long message ends in "…" at the section's edge instead of widening it.
    m_checkError = new ElidedLabel(this);
    m_checkError->setObjectName(QStringLiteral("checkErrorMessage"));
    // The stretch factor gives the message all the width the buttons leave. While it is hidden,
    // the stretch added next takes that space and keeps the buttons at the left.
    buttons->addWidget(m_checkError, 1);
    buttons->addStretch();
    layout->addLayout(buttons);

    // idClicked comes from clicks only. The setChecked() calls in render() and chooseInstallMode()
    // therefore do not send a mode back to the daemon.
    connect(m_installModes, &QButtonGroup::idClicked, this,
            [this](int id) { chooseInstallMode(id == kAutomatic); });
    connect(m_checkButton, &QPushButton::clicked, this, &UpdatesSection::checkForUpdates);
    connect(m_installNowButton, &QPushButton::clicked, this, &UpdatesSection::installNow);
}

// A row: the label, a flexible space, the value.
UpdatesSection::CaptionRow UpdatesSection::addRow(QVBoxLayout* layout, const QString& label,
                                                  const QString& name) {
    // The object names are built from the given one: "lastChecked" gives "lastCheckedLabel" and
    // "lastCheckedValue".
    const CaptionRow row{makeLabel(name + QStringLiteral("Label"), this, label),
                         makeLabel(name + QStringLiteral("Value"), this)};
    auto* line = new QHBoxLayout;
    line->addWidget(row.label);
    line->addStretch();
    line->addWidget(row.value);
    layout->addLayout(line);
    return row;
}

void UpdatesSection::renderRow(const CaptionRow& row, const QString& value) {
    applyTextStyle(row.label, TextStyle::caption);
    applyTextStyle(row.value, TextStyle::caption, ThemeColor::secondary);
    setText(row.value, value);
}

// Runs again on each render of the window, so each widget is set in both directions, shown or
// hidden, filled or emptied, and nothing is left over from an earlier state.
void UpdatesSection::render() {
    const DaemonState& daemon = DaemonClient::shared().state();
    styleHeadline(m_title);
    (daemon.autoInstall ? m_automaticOption : m_notifyOption)->setChecked(true);
    m_installModePicker->setEnabled(daemon.isConfigured);
    // The note matters only in "Notify me" mode, where the user might expect that nothing installs
    // unasked.
    m_installModeNote->setVisible(!daemon.autoInstall);
    m_installModeNote->render(QStringLiteral("info.circle"), ThemeColor::secondary,
                              QStringLiteral("Critical updates always install automatically."),
                              ThemeColor::secondary);

    // Without a critical update the line is hidden and its text emptied, so no old message stays
    // in it.
    const auto critical = criticalUpdateText(daemon.isUpdateMandatory, daemon.updateLifecycle);
    m_criticalLine->setVisible(critical.has_value());
    m_criticalLine->render(QStringLiteral("exclamationmark.triangle.fill"), ThemeColor::orange,
                           critical.value_or(QString()), ThemeColor::orange);

    renderRow(m_lastChecked, relativeTimeText(daemon.lastUpdateCheck));
    renderRow(m_nextCheck, relativeTimeText(daemon.nextUpdateCheck));

    const auto notes = shownReleaseNotes(daemon.updateLifecycle, daemon.updateReleaseNotes);
    m_releaseNotesBlock->setVisible(notes.has_value());
    applyTextStyle(m_releaseNotesTitle, TextStyle::caption);
    // Bold goes on top of the font the label has after the caption style, so this has to follow
    // applyTextStyle(). The font is changed in a copy and set back, since font() gives read-only
    // access.
    QFont titleFont = m_releaseNotesTitle->font();
    titleFont.setBold(true);
    m_releaseNotesTitle->setFont(titleFont);
    applyTextStyle(m_releaseNotes, TextStyle::caption, ThemeColor::secondary);
    setText(m_releaseNotes, notes.value_or(QString()));

    // The text and the spinner swap places on the same flag. The minimum width set in the
    // constructor keeps the button from shrinking while its text is empty.
    m_checkButton->setText(m_isCheckingForUpdate ? QString() : QStringLiteral("Check for updates"));
    m_checkProgress->setVisible(m_isCheckingForUpdate);
    // Disabled during a check, so a second click cannot start another one while the first is
    // running; the single flag and the single error message rely on that.
    m_checkButton->setEnabled(!m_isCheckingForUpdate && daemon.isConfigured);
    m_installNowButton->setVisible(daemon.updateLifecycle == UpdateLifecycle::readyToInstall);
    applyTextStyle(m_checkError, TextStyle::caption, ThemeColor::red);
    // The message of a failed check stays through later renders until the next check is started.
    m_checkError->setVisible(m_checkErrorMessage.has_value());
    m_checkError->setFullText(m_checkErrorMessage.value_or(QString()));
}

// Sets the accessible name along with the text, so assistive tools read the value shown now and
// not an earlier one.
void UpdatesSection::setText(QLabel* label, const QString& text) {
    label->setText(text);
    label->setAccessibleName(text);
}

void UpdatesSection::chooseInstallMode(bool automatic) {
    // The click has already moved the radio button; it goes back to the daemon's mode and
    // moves when the daemon has accepted the new one.
    (DaemonClient::shared().state().autoInstall ? m_automaticOption : m_notifyOption)
        ->setChecked(true);
    // Nothing has to be undone if the call fails, because the picker already shows the daemon's
    // mode. The choice travels in the lambda as a plain bool, so the request does not depend on
    // the section.
    startWidgetTask(this, log::settingsView, QStringLiteral("Set auto-install"),
                    [automatic] { return DaemonClient::shared().setAutoInstall(automatic); });
}

// The old error is cleared and the flag set before the first render, so the click shows at once:
// the message goes, the spinner appears and the button is disabled.
void UpdatesSection::checkForUpdates() {
    m_checkErrorMessage.reset();
    m_isCheckingForUpdate = true;
    renderWindowNow(this);
    startWidgetTask(this, log::settingsView, QStringLiteral("Check for updates"),
                    [](QPointer<UpdatesSection> section) { return runCheck(section); });
}

// The check's failure is shown and logged here and the status is asked for all the same, so
// nothing escapes to the task's own failure log.
QCoro::Task<void> UpdatesSection::runCheck(QPointer<UpdatesSection> section) {
    // The coroutine talks to the shared client and not through the section, so its remaining steps
    // do not need the section to exist.
    DaemonClient& daemon = DaemonClient::shared();
    // C++ does not allow co_await inside a catch block. The exception is kept here so that the
    // pause and the status refresh can follow the handler on both paths.
    std::exception_ptr failure;
    try {
        co_await daemon.checkUpdate();
    } catch (...) {
        failure = std::current_exception();
    }
    // The error is shown straight away, while the running flag stays set. For the length of the
    // pause and the refresh the message and the spinner are therefore on screen together.
    if (failure) {
        const QString description = errorDescription(failure);
        log::settingsView.error(QStringLiteral("Check for updates failed: %1").arg(description));
        if (section) {
            section->m_checkErrorMessage = description;
            renderWindowNow(section);
        }
    }
    // The pause is 1500 ms before scaled() is applied, and it is taken after a failed check too.
    co_await QCoro::sleepFor(scaled(kCheckSettleDelay));
    co_await daemon.refreshStatus();
    // Tested again because the section may have been destroyed during either of the two waits
    // above. The flag is cleared only after the refresh, so the button comes back together with
    // the new status.
    if (section) {
        section->m_isCheckingForUpdate = false;
        renderWindowNow(section);
    }
}

// Keeps no progress or error of its own. The button goes away when the daemon's lifecycle leaves
// readyToInstall, and a failure is left to the task, unlike that of a check, which is shown beside
// the buttons.
void UpdatesSection::installNow() {
    startWidgetTask(this, log::settingsView, QStringLiteral("Install update"),
                    [] { return DaemonClient::shared().installUpdate(); });
}

} // namespace kindrel

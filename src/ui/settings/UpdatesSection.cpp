#include "ui/settings/UpdatesSection.h"

#include "daemon/DaemonClient.h"
#include "foundation/ErrorDescription.h"
#include "foundation/Log.h"
#include "foundation/TimeScale.h"
#include "ui/kit/ButtonStyle.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/ProminentButton.h"
#include "ui/kit/RenderScheduler.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/WidgetTask.h"
#include "ui/display/RelativeTime.h"
#include "ui/display/UpdateTexts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

namespace kindrel {

namespace {

enum InstallMode { kAutomatic, kNotify };

} // namespace

UpdatesSection::UpdatesSection(QWidget* parent)
    : QWidget(parent)
    , m_renders(new RenderScheduler(this, [this] { render(); }))
    , m_installModes(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("updatesSection"));
    setAccessibleName(QStringLiteral("Updates"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(
        m_labels.text(QStringLiteral("Updates"), "updatesTitle", this, TextStyle::headline));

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

    m_installModeNote =
        makeSymbolLine(m_labels, this, "installModeNote", QStringLiteral("info.circle"),
                       QStringLiteral("Critical updates always install automatically."),
                       ThemeColor::secondary, ThemeColor::secondary)
            .line;
    layout->addWidget(m_installModeNote);
    const SymbolLine critical = makeSymbolLine(m_labels, this, "criticalUpdateLine",
                                               QStringLiteral("exclamationmark.triangle.fill"),
                                               QString(), ThemeColor::orange, ThemeColor::orange);
    m_criticalLine = critical.line;
    m_criticalText = critical.text;
    layout->addWidget(m_criticalLine);

    m_lastChecked = addRow(layout, QStringLiteral("Last checked"), "lastChecked");
    m_nextCheck = addRow(layout, QStringLiteral("Next check"), "nextCheck");

    m_releaseNotesBlock = new QWidget(this);
    m_releaseNotesBlock->setObjectName(QStringLiteral("releaseNotesBlock"));
    m_releaseNotesBlock->setAccessibleName(QStringLiteral("What's new"));
    auto* notes = new QVBoxLayout(m_releaseNotesBlock);
    notes->setContentsMargins(0, 4, 0, 0);
    notes->setSpacing(4);
    notes->addWidget(m_labels.text(QStringLiteral("What's new"), "releaseNotesTitle",
                                   m_releaseNotesBlock, TextStyle::caption, ThemeColor::primary,
                                   true));
    m_releaseNotes = m_labels.text(QString(), "releaseNotesText", m_releaseNotesBlock,
                                   TextStyle::caption, ThemeColor::secondary);
    m_releaseNotes->setWordWrap(true);
    notes->addWidget(m_releaseNotes);
    layout->addWidget(m_releaseNotesBlock);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(8);
    m_checkButton = new QPushButton(QStringLiteral("Check for updates"), this);
    m_checkButton->setObjectName(QStringLiteral("checkForUpdatesButton"));
    styleSmall(m_checkButton);
    // Keeps its width while the busy indicator stands in for the text.
    m_checkButton->setMinimumWidth(m_checkButton->sizeHint().width());
    m_checkButton->setAccessibleName(QStringLiteral("Check for updates"));
    // While a check runs the button's label is a small busy indicator.
    auto* checkLabel = new QHBoxLayout(m_checkButton);
    checkLabel->setContentsMargins(8, 0, 8, 0);
    m_checkProgress = new Spinner(m_checkButton, Spinner::kSmallDiameter);
    m_checkProgress->setObjectName(QStringLiteral("checkForUpdatesProgress"));
    m_checkProgress->setAccessibleName(QStringLiteral("Checking for updates"));
    checkLabel->addWidget(m_checkProgress, 0, Qt::AlignCenter);
    buttons->addWidget(m_checkButton);
    m_installNowButton = new ProminentButton(QStringLiteral("Install now"), this);
    m_installNowButton->setObjectName(QStringLiteral("installNowButton"));
    m_installNowButton->setAccessibleName(m_installNowButton->text());
    m_installNowButton->setDefault(true);
    styleSmall(m_installNowButton);
    buttons->addWidget(m_installNowButton);
    // One line; a long message ends in "…" at the section's edge instead of widening it.
    m_checkError = m_labels.text(new ElidedLabel(this), "checkErrorMessage", TextStyle::caption,
                                 ThemeColor::red);
    buttons->addWidget(m_checkError, 1);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(m_installModes, &QButtonGroup::idClicked, this,
            [this](int id) { chooseInstallMode(id == kAutomatic); });
    connect(m_checkButton, &QPushButton::clicked, this, &UpdatesSection::checkForUpdates);
    connect(m_installNowButton, &QPushButton::clicked, this, &UpdatesSection::installNow);
    m_renders->observe(&DaemonClient::shared(), &DaemonClient::changed);
    render();
}

// A row: the label, a flexible space, the value (returned); caption style.
QLabel* UpdatesSection::addRow(QVBoxLayout* layout, const QString& label, const char* name) {
    auto* row = new QHBoxLayout;
    const QByteArray prefix(name);
    row->addWidget(
        m_labels.text(label, QByteArray(prefix + "Label").constData(), this, TextStyle::caption));
    row->addStretch();
    QLabel* value = m_labels.text(QString(), QByteArray(prefix + "Value").constData(), this,
                                  TextStyle::caption, ThemeColor::secondary);
    row->addWidget(value);
    layout->addLayout(row);
    return value;
}

void UpdatesSection::render() {
    const DaemonState& daemon = DaemonClient::shared().state();
    m_labels.apply();
    (daemon.autoInstall ? m_automaticOption : m_notifyOption)->setChecked(true);
    m_installModePicker->setEnabled(daemon.isConfigured);
    m_installModeNote->setVisible(!daemon.autoInstall);

    const auto critical = criticalUpdateText(daemon.isUpdateMandatory, daemon.updateLifecycle);
    m_criticalLine->setVisible(critical.has_value());
    setText(m_criticalText, critical.value_or(QString()));

    setText(m_lastChecked, relativeTimeText(daemon.lastUpdateCheck));
    setText(m_nextCheck, relativeTimeText(daemon.nextUpdateCheck));

    const auto notes = shownReleaseNotes(daemon.updateLifecycle, daemon.updateReleaseNotes);
    m_releaseNotesBlock->setVisible(notes.has_value());
    setText(m_releaseNotes, notes.value_or(QString()));

    m_checkButton->setText(m_isCheckingForUpdate ? QString() : QStringLiteral("Check for updates"));
    m_checkProgress->setVisible(m_isCheckingForUpdate);
    m_checkButton->setEnabled(!m_isCheckingForUpdate && daemon.isConfigured);
    m_installNowButton->setVisible(daemon.updateLifecycle == UpdateLifecycle::readyToInstall);
    m_checkError->setVisible(m_checkErrorMessage.has_value());
    m_checkError->setFullText(m_checkErrorMessage.value_or(QString()));
}

void UpdatesSection::setText(QLabel* label, const QString& text) {
    label->setText(text);
    label->setAccessibleName(text);
}

void UpdatesSection::chooseInstallMode(bool automatic) {
    // The click has already moved the radio button; it goes back to the daemon's mode and
    // moves when the daemon has accepted the new one.
    render();
    startWidgetTask(this, log::settingsView, QStringLiteral("Set auto-install"),
                    [automatic] { return DaemonClient::shared().setAutoInstall(automatic); });
}

void UpdatesSection::checkForUpdates() {
    m_checkErrorMessage.reset();
    m_isCheckingForUpdate = true;
    render();
    startWidgetTask(this, log::settingsView, QStringLiteral("Check for updates"),
                    [](QPointer<UpdatesSection> section) { return runCheck(section); });
}

// The check's failure is shown and logged here and the status is asked for all the same, so
// nothing escapes to the task's own failure log.
QCoro::Task<void> UpdatesSection::runCheck(QPointer<UpdatesSection> section) {
    DaemonClient& daemon = DaemonClient::shared();
    std::exception_ptr failure;
    try {
        co_await daemon.checkUpdate();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString description = errorDescription(failure);
        log::settingsView.error(QStringLiteral("Check for updates failed: %1").arg(description));
        if (section) {
            section->m_checkErrorMessage = description;
            section->render();
        }
    }
    co_await QCoro::sleepFor(scaled(kCheckSettleDelay));
    co_await daemon.refreshStatus();
    if (section) {
        section->m_isCheckingForUpdate = false;
        section->render();
    }
}

void UpdatesSection::installNow() {
    startWidgetTask(this, log::settingsView, QStringLiteral("Install update"),
                    [] { return DaemonClient::shared().installUpdate(); });
}

} // namespace kindrel

#include "ui/settings/UpdatesSection.h"

#include "daemon/DaemonClient.h"
#include "platform/ErrorDescription.h"
#include "platform/Log.h"
#include "platform/TaskStarter.h"
#include "platform/TimeScale.h"
#include "ui/settings/RelativeTime.h"
#include "ui/settings/UpdateTexts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

namespace kindrel {

namespace {

enum InstallMode { kAutomatic, kNotify };

QLabel* makeLabel(const QString& text, const char* objectName, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    label->setAccessibleName(text);
    return label;
}

// A row: the label, a flexible space, the value (returned).
QLabel* addRow(QVBoxLayout* layout, const QString& label, const char* labelName,
               const char* valueName) {
    auto* row = new QHBoxLayout;
    row->addWidget(makeLabel(label, labelName, layout->parentWidget()));
    row->addStretch();
    QLabel* value = makeLabel(QString(), valueName, layout->parentWidget());
    row->addWidget(value);
    layout->addLayout(row);
    return value;
}

} // namespace

UpdatesSection::UpdatesSection(QWidget* parent)
    : QWidget(parent)
    , m_installModes(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("updatesSection"));
    setAccessibleName(QStringLiteral("Updates"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(makeLabel(QStringLiteral("Updates"), "updatesTitle", this));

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

    m_installModeNote = new QWidget(this);
    m_installModeNote->setObjectName(QStringLiteral("installModeNote"));
    auto* note = new QHBoxLayout(m_installModeNote);
    note->setContentsMargins(0, 0, 0, 0);
    note->setSpacing(6);
    note->addWidget(makeLabel(QStringLiteral("Critical updates always install automatically."),
                              "installModeNoteText", m_installModeNote));
    layout->addWidget(m_installModeNote);

    m_criticalLine = new QWidget(this);
    m_criticalLine->setObjectName(QStringLiteral("criticalUpdateLine"));
    auto* critical = new QHBoxLayout(m_criticalLine);
    critical->setContentsMargins(0, 0, 0, 0);
    critical->setSpacing(6);
    m_criticalText = makeLabel(QString(), "criticalUpdateText", m_criticalLine);
    m_criticalText->setWordWrap(true);
    critical->addWidget(m_criticalText, 1);
    layout->addWidget(m_criticalLine);

    m_lastChecked =
        addRow(layout, QStringLiteral("Last checked"), "lastCheckedLabel", "lastCheckedValue");
    m_nextCheck = addRow(layout, QStringLiteral("Next check"), "nextCheckLabel", "nextCheckValue");

    m_releaseNotesBlock = new QWidget(this);
    m_releaseNotesBlock->setObjectName(QStringLiteral("releaseNotesBlock"));
    auto* notes = new QVBoxLayout(m_releaseNotesBlock);
    notes->setContentsMargins(0, 4, 0, 0);
    notes->setSpacing(4);
    notes->addWidget(
        makeLabel(QStringLiteral("What's new"), "releaseNotesTitle", m_releaseNotesBlock));
    m_releaseNotes = makeLabel(QString(), "releaseNotesText", m_releaseNotesBlock);
    m_releaseNotes->setWordWrap(true);
    notes->addWidget(m_releaseNotes);
    layout->addWidget(m_releaseNotesBlock);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(8);
    m_checkButton = new QPushButton(this);
    m_checkButton->setObjectName(QStringLiteral("checkForUpdatesButton"));
    m_checkButton->setAccessibleName(QStringLiteral("Check for updates"));
    // While a check runs the button's label is a small busy indicator.
    auto* checkLabel = new QHBoxLayout(m_checkButton);
    checkLabel->setContentsMargins(8, 0, 8, 0);
    m_checkProgress = new QProgressBar(m_checkButton);
    m_checkProgress->setObjectName(QStringLiteral("checkForUpdatesProgress"));
    m_checkProgress->setAccessibleName(QStringLiteral("Checking for updates"));
    m_checkProgress->setRange(0, 0);
    m_checkProgress->setTextVisible(false);
    m_checkProgress->setFixedHeight(6);
    checkLabel->addWidget(m_checkProgress);
    buttons->addWidget(m_checkButton);
    m_installNowButton = new QPushButton(QStringLiteral("Install now"), this);
    m_installNowButton->setObjectName(QStringLiteral("installNowButton"));
    m_installNowButton->setAccessibleName(m_installNowButton->text());
    m_installNowButton->setDefault(true);
    buttons->addWidget(m_installNowButton);
    m_checkError = makeLabel(QString(), "checkErrorMessage", this);
    // One line; a long message is cut at the section's edge instead of widening it.
    m_checkError->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    buttons->addWidget(m_checkError, 1);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(m_installModes, &QButtonGroup::idClicked, this,
            [this](int id) { chooseInstallMode(id == kAutomatic); });
    connect(m_checkButton, &QPushButton::clicked, this, &UpdatesSection::checkForUpdates);
    connect(m_installNowButton, &QPushButton::clicked, this, &UpdatesSection::installNow);
    connect(&DaemonClient::shared(), &DaemonClient::changed, this, &UpdatesSection::render);
    render();
}

void UpdatesSection::render() {
    const DaemonClient& daemon = DaemonClient::shared();
    (daemon.autoInstall() ? m_automaticOption : m_notifyOption)->setChecked(true);
    m_installModePicker->setEnabled(daemon.isConfigured());
    m_installModeNote->setVisible(!daemon.autoInstall());

    const auto critical = criticalUpdateText(daemon.isUpdateMandatory(), daemon.updateLifecycle());
    m_criticalLine->setVisible(critical.has_value());
    m_criticalText->setText(critical.value_or(QString()));
    m_criticalText->setAccessibleName(m_criticalText->text());

    m_lastChecked->setText(relativeTimeText(daemon.lastUpdateCheck()));
    m_nextCheck->setText(relativeTimeText(daemon.nextUpdateCheck()));

    const auto notes = shownReleaseNotes(daemon.updateLifecycle(), daemon.updateReleaseNotes());
    m_releaseNotesBlock->setVisible(notes.has_value());
    m_releaseNotes->setText(notes.value_or(QString()));

    m_checkButton->setText(m_isCheckingForUpdate ? QString() : QStringLiteral("Check for updates"));
    m_checkProgress->setVisible(m_isCheckingForUpdate);
    m_checkButton->setEnabled(!m_isCheckingForUpdate && daemon.isConfigured());
    m_installNowButton->setVisible(daemon.updateLifecycle() == UpdateLifecycle::readyToInstall);
    m_checkError->setVisible(m_checkErrorMessage.has_value());
    m_checkError->setText(m_checkErrorMessage.value_or(QString()));
    m_checkError->setAccessibleName(m_checkError->text());
}

void UpdatesSection::chooseInstallMode(bool automatic) {
    // The click has already moved the radio button; it goes back to the daemon's mode and
    // moves when the daemon has accepted the new one.
    render();
    startTask(
        this, [automatic] { return DaemonClient::shared().setAutoInstall(automatic); },
        logFailure(log::settingsView, QStringLiteral("Set auto-install")));
}

void UpdatesSection::checkForUpdates() {
    m_checkErrorMessage.reset();
    m_isCheckingForUpdate = true;
    render();
    startTask(
        this, [this] { return runCheck(); },
        logFailure(log::settingsView, QStringLiteral("Check for updates")));
}

QCoro::Task<void> UpdatesSection::runCheck() {
    QPointer<UpdatesSection> self(this);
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
        if (self) {
            m_checkErrorMessage = description;
            render();
        }
    }
    co_await QCoro::sleepFor(scaled(kCheckSettleDelay));
    co_await daemon.refreshStatus();
    if (self) {
        m_isCheckingForUpdate = false;
        render();
    }
}

void UpdatesSection::installNow() {
    startTask(
        this, [] { return DaemonClient::shared().installUpdate(); },
        logFailure(log::settingsView, QStringLiteral("Install update")));
}

} // namespace kindrel

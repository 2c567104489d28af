#pragma once

#include "ui/kit/ThemedLabels.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace kindrel {

class ElidedLabel;
class RenderScheduler;
class Spinner;

// The settings window's Updates section: the install mode, the critical-update line, when the
// daemon last and next looks for updates, the release notes, "Check for updates" and
// "Install now". It shows the daemon's published state; the install mode moves only once the
// daemon has accepted a new one.
class UpdatesSection : public QWidget {
    Q_OBJECT
public:
    // After the daemon has answered a check, the section waits this long before asking for
    // the status, so the check's results are in it.
    static constexpr std::chrono::milliseconds kCheckSettleDelay{1500};

    explicit UpdatesSection(QWidget* parent = nullptr);

private:
    QLabel* addRow(QVBoxLayout* layout, const QString& label, const char* name);
    void render();
    static void setText(QLabel* label, const QString& text);
    void chooseInstallMode(bool automatic);
    void checkForUpdates();
    static QCoro::Task<void> runCheck(QPointer<UpdatesSection> section);
    void installNow();

    // View state.
    bool m_isCheckingForUpdate = false;
    std::optional<QString> m_checkErrorMessage;

    RenderScheduler* m_renders;
    ThemedLabels m_labels;
    QButtonGroup* m_installModes;
    QWidget* m_installModePicker;
    QRadioButton* m_automaticOption;
    QRadioButton* m_notifyOption;
    QWidget* m_installModeNote;
    QWidget* m_criticalLine;
    QLabel* m_criticalText;
    QLabel* m_lastChecked;
    QLabel* m_nextCheck;
    QWidget* m_releaseNotesBlock;
    QLabel* m_releaseNotes;
    QPushButton* m_checkButton;
    Spinner* m_checkProgress;
    QPushButton* m_installNowButton;
    ElidedLabel* m_checkError;
};

} // namespace kindrel

#pragma once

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
class Spinner;
class SymbolLine;

// The settings window's Updates section: the install mode, the critical-update line, when the
// daemon last and next looks for updates, the release notes, "Check for updates" and
// "Install now". It shows the daemon's published state; the install mode moves only once the
// daemon has accepted a new one. Rendered by its window, which observes the daemon client; a
// check the user starts marks the window dirty.
class UpdatesSection : public QWidget {
    Q_OBJECT
public:
    // After the daemon has answered a check, the section waits this long before asking for
    // the status, so the check's results are in it.
    static constexpr std::chrono::milliseconds kCheckSettleDelay{1500};

    explicit UpdatesSection(QWidget* parent = nullptr);

    void render();

private:
    struct CaptionRow {
        QLabel* label;
        QLabel* value;
    };
    CaptionRow addRow(QVBoxLayout* layout, const QString& label, const QString& name);
    static void renderRow(const CaptionRow& row, const QString& value);
    static void setText(QLabel* label, const QString& text);
    void chooseInstallMode(bool automatic);
    void checkForUpdates();
    static QCoro::Task<void> runCheck(QPointer<UpdatesSection> section);
    void installNow();

    // View state.
    bool m_isCheckingForUpdate = false;
    std::optional<QString> m_checkErrorMessage;

    QLabel* m_title;
    QButtonGroup* m_installModes;
    QWidget* m_installModePicker;
    QRadioButton* m_automaticOption;
    QRadioButton* m_notifyOption;
    SymbolLine* m_installModeNote;
    SymbolLine* m_criticalLine;
    CaptionRow m_lastChecked;
    CaptionRow m_nextCheck;
    QWidget* m_releaseNotesBlock;
    QLabel* m_releaseNotesTitle;
    QLabel* m_releaseNotes;
    QPushButton* m_checkButton;
    Spinner* m_checkProgress;
    QPushButton* m_installNowButton;
    ElidedLabel* m_checkError;
};

} // namespace kindrel

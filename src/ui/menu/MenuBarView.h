#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kindrel {

class ConfirmationPanel;
class RenderScheduler;
class Spinner;
class SymbolLine;
class ToggleSwitch;
class UpdateBanner;

// The menu window's content: the header (logo, title, status and profile lines, the protection
// switch or a spinner), the update banner, the captive-portal warning, the time-zone line, the
// pairing section and the actions, with the inline confirmations for restricted members.
// Everything shown is read from the daemon client, the pairing service and the screen-time
// service, and re-rendered once per burst of their changes.
class MenuBarView : public QWidget {
    Q_OBJECT
public:
    explicit MenuBarView(QWidget* parent = nullptr);

    // Whether the panel asking to confirm switching protection off is open.
    bool showsDisableConfirmation() const { return m_showDisableConfirmation; }

    // Quitting and re-pairing from outside the view (the tray's menu, a second invocation) go
    // the way its buttons go: a member whose type asks for confirmation gets the panel first.
    // The rules read only the services, so they are asked before any menu window exists.
    static bool asksBeforeQuitting();
    static bool asksBeforeRepairing();
    void askToQuit();
    void askToRepair();
    // Closes every confirmation panel: a panel answers a question asked while the window shows,
    // so one left open when the window went away is not there the next time it opens.
    void closeConfirmations();

signals:
    // Emitted after every render: the content's size may have changed.
    void rendered();

private:
    void buildHeader(QWidget* header);
    void buildPairingSection(QWidget* section);
    void buildActions(QWidget* actions);
    void render();
    void renderHeader(bool isPaired);
    void renderNotices();
    void renderSections(bool isPaired);

    static bool isRestrictedMember();
    void protectionSwitchClicked(bool on);
    void enableProtection();
    void disableProtection();
    void installUpdate();
    void repairClicked();
    void quitClicked();
    // Closes the menu window, then asks the window host to open one of its windows.
    void closeAndShowPairingWindow();
    void closeAndShowSettingsWindow();
    void setViewState(bool& state, bool value);

    RenderScheduler* m_renders;

    QLabel* m_logo;
    QLabel* m_title;
    QLabel* m_status;
    QLabel* m_profile;
    Spinner* m_protectionSpinner;
    ToggleSwitch* m_protectionSwitch;

    UpdateBanner* m_updateBanner;
    SymbolLine* m_captivePortal;
    SymbolLine* m_timeZone;

    QWidget* m_pairingDivider;
    QWidget* m_notPaired;
    QLabel* m_notPairedText;
    QPushButton* m_enterPairingCode;
    ConfirmationPanel* m_disablePanel;

    QWidget* m_actionList;
    QPushButton* m_repair;
    QPushButton* m_settings;
    QPushButton* m_quit;
    ConfirmationPanel* m_quitPanel;
    ConfirmationPanel* m_repairPanel;

    bool m_showDisableConfirmation = false;
    bool m_showQuitConfirmation = false;
    bool m_showRepairConfirmation = false;
};

} // namespace kindrel

/*
 * Builds the tray menu's content once and from then on only shows, hides and refills it. render()
 * reads the shared daemon, pairing and screen-time services together with three flags for the open
 * confirmations. A click either sends the daemon a request, opens another window, quits, or sets a
 * flag through setViewState(), which marks the view dirty. Results are not written into the
 * widgets by the click handlers: they come back as a changed service state and reach the screen
 * through render().
 */
#include "ui/menu/MenuBarView.h"

#include "daemon/DaemonClient.h"
#include "foundation/Log.h"
#include "pairing/PairingService.h"
#include "platform/Preferences.h"
#include "reporting/ScreenTimeService.h"
#include "ui/display/ConfirmationRules.h"
#include "ui/display/StatusLine.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Divider.h"
#include "ui/kit/Labels.h"
#include "ui/kit/PlainButton.h"
#include "ui/kit/ProminentButton.h"
#include "ui/kit/RenderScheduler.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SymbolLine.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ToggleSwitch.h"
#include "ui/kit/WidgetTask.h"
#include "ui/kit/WindowHost.h"
#include "ui/menu/ConfirmationPanel.h"
#include "ui/menu/UpdateBanner.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kindrel {

namespace {

constexpr int kMargin = 16;
constexpr int kMenuSpacing = 12;
constexpr int kLogoSize = 36;
// In design points, so themeFont() scales it: with a 10-point application font the title is 10 *
// 14 / 13, about 10.8 points.
constexpr double kTitlePoints = 14;

} // namespace

// The scheduler is handed render() as its callback before any child widget exists. The children
// have to be in place before that callback runs, since it uses them without a null check.
MenuBarView::MenuBarView(QWidget* parent)
    : QWidget(parent)
    , m_renders(new RenderScheduler(this, [this] { render(); })) {
    setObjectName(QStringLiteral("menuBarView"));

    auto* header = new QWidget(this);
    buildHeader(header);

    m_updateBanner = new UpdateBanner(this);

    // Both notice lines are built empty; renderNotices() gives them a symbol and a text when there
    // is something to tell.
    m_captivePortal = new SymbolLine(QStringLiteral("captivePortalWarning"), 8, this);
    m_captivePortal->setContentsMargins(4, 0, 4, 0);
    // A long zone name in a large font breaks after one of its slashes rather than spilling
    // out of the window.
    m_timeZone = new SymbolLine(QStringLiteral("timeZoneLine"), 6, this);

    m_pairingDivider = new Divider(QStringLiteral("pairingDivider"), this);
    m_notPaired = new QWidget(this);
    buildPairingSection(m_notPaired);
    m_disablePanel = new ConfirmationPanel(QStringLiteral("disableConfirmation"),
                                           QStringLiteral("Disable Protection?"),
                                           QStringLiteral("Disable"), this);

    auto* actionsDivider = new Divider(QStringLiteral("actionsDivider"), this);
    m_quitPanel =
        new ConfirmationPanel(QStringLiteral("quitConfirmation"), QStringLiteral("Quit Kindrel?"),
                              QStringLiteral("Quit"), this);
    m_repairPanel =
        new ConfirmationPanel(QStringLiteral("repairConfirmation"),
                              QStringLiteral("Re-pair Device?"), QStringLiteral("Re-pair"), this);
    m_actionList = new QWidget(this);
    buildActions(m_actionList);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    stack->setSpacing(kMenuSpacing);
    // The order of this list is the order on screen. All the parts stay in the layout for good;
    // hidden ones take up neither height nor spacing, so render() only has to switch their
    // visibility.
    for (QWidget* child : std::initializer_list<QWidget*>{
             header, m_updateBanner, m_captivePortal, m_timeZone, m_pairingDivider, m_notPaired,
             m_disablePanel, actionsDivider, m_quitPanel, m_repairPanel, m_actionList})
        stack->addWidget(child);

    connect(m_disablePanel, &ConfirmationPanel::cancelled, this,
            [this] { setViewState(m_showDisableConfirmation, false); });
    // Closes the panel first and then sends the request. The switch keeps showing the daemon's
    // state in the meantime.
    connect(m_disablePanel, &ConfirmationPanel::confirmed, this, [this] {
        setViewState(m_showDisableConfirmation, false);
        disableProtection();
    });
    connect(m_quitPanel, &ConfirmationPanel::cancelled, this,
            [this] { setViewState(m_showQuitConfirmation, false); });
    connect(m_quitPanel, &ConfirmationPanel::confirmed, this, [] { QCoreApplication::quit(); });
    connect(m_repairPanel, &ConfirmationPanel::cancelled, this,
            [this] { setViewState(m_showRepairConfirmation, false); });
    // The flag is cleared before the window closes, so the question is not still open when the
    // menu is shown again.
    connect(m_repairPanel, &ConfirmationPanel::confirmed, this, [this] {
        setViewState(m_showRepairConfirmation, false);
        closeAndShowPairingWindow();
    });
    connect(m_updateBanner, &UpdateBanner::installRequested, this, &MenuBarView::installUpdate);

    m_renders->observe(&DaemonClient::shared(), &DaemonClient::changed);
    m_renders->observe(&PairingService::shared(), &PairingService::changed);
    m_renders->observe(&ScreenTimeService::shared(), &ScreenTimeService::changed);
    // The first render is made directly, so the view is filled before any service reports a
    // change. It has to stay last, after the child widgets are built.
    render();
}

void MenuBarView::buildHeader(QWidget* header) {
    header->setObjectName(QStringLiteral("menuHeader"));
    m_logo = makeLabel(QStringLiteral("appLogo"), header);
    m_logo->setAccessibleName(QStringLiteral("Kindrel logo"));
    m_logo->setFixedSize(kLogoSize, kLogoSize);
    m_logo->setAlignment(Qt::AlignCenter);
    m_title = makeLabel(QStringLiteral("titleLabel"), header);
    m_title->setText(QStringLiteral("Kindrel"));
    m_status = makeLabel(QStringLiteral("statusLabel"), header);
    m_profile = makeLabel(QStringLiteral("profileLabel"), header);
    // A long member or family name, or a status with several conditions, continues on the next
    // line rather than pushing the switch out of the window.
    m_status->setWordWrap(true);
    m_profile->setWordWrap(true);
    m_protectionSpinner = new Spinner(header);
    m_protectionSpinner->setObjectName(QStringLiteral("protectionSpinner"));
    m_protectionSwitch = new ToggleSwitch(header);
    m_protectionSwitch->setObjectName(QStringLiteral("protectionSwitch"));
    m_protectionSwitch->setAccessibleName(QStringLiteral("Protection"));
    // clicked, not toggled: setChecked() does not emit clicked, so the calls that set the switch
    // to the daemon's state do not come back here as requests.
    connect(m_protectionSwitch, &ToggleSwitch::clicked, this,
            &MenuBarView::protectionSwitchClicked);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_status);
    texts->addWidget(m_profile);

    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kMenuSpacing);
    row->addWidget(m_logo, 0, Qt::AlignTop);
    // The texts have the only stretch in the row, which holds the spinner and the switch against
    // the right edge.
    row->addLayout(texts, 1);
    // The spinner and the switch share this place: renderHeader() shows at most one of them.
    row->addWidget(m_protectionSpinner, 0, Qt::AlignTop);
    row->addWidget(m_protectionSwitch, 0, Qt::AlignTop);
}

void MenuBarView::buildPairingSection(QWidget* section) {
    section->setObjectName(QStringLiteral("notPairedSection"));
    m_notPairedText = makeLabel(QStringLiteral("notPairedLabel"), section);
    m_notPairedText->setText(QStringLiteral("Device not paired"));
    m_enterPairingCode = makeButton<ProminentButton>(
        QStringLiteral("Enter Pairing Code"), QStringLiteral("enterPairingCodeButton"), section);
    connect(m_enterPairingCode, &QPushButton::clicked, this,
            &MenuBarView::closeAndShowPairingWindow);

    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(8);
    column->addWidget(m_notPairedText, 0, Qt::AlignHCenter);
    column->addWidget(m_enterPairingCode, 0, Qt::AlignHCenter);
}

void MenuBarView::buildActions(QWidget* actions) {
    actions->setObjectName(QStringLiteral("actionList"));
    // These three are laid out in one column, but only this one depends on the pairing;
    // renderSections() hides it while the device is not paired.
    m_repair = makeButton<PlainButton>(QStringLiteral("Re-pair Device..."),
                                       QStringLiteral("repairButton"), actions);
    m_settings = makeButton<PlainButton>(QStringLiteral("Settings..."),
                                         QStringLiteral("settingsButton"), actions);
    m_quit = makeButton<PlainButton>(QStringLiteral("Quit Kindrel"), QStringLiteral("quitButton"),
                                     actions);
    connect(m_repair, &QPushButton::clicked, this, &MenuBarView::repairClicked);
    connect(m_settings, &QPushButton::clicked, this, &MenuBarView::closeAndShowSettingsWindow);
    connect(m_quit, &QPushButton::clicked, this, &MenuBarView::quitClicked);

    auto* column = new QVBoxLayout(actions);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_repair, 0, Qt::AlignHCenter);
    column->addWidget(m_settings, 0, Qt::AlignHCenter);
    column->addWidget(new Divider(QStringLiteral("quitDivider"), actions));
    column->addWidget(m_quit, 0, Qt::AlignHCenter);
}

bool MenuBarView::isRestrictedMember() {
    // The qualification is needed: inside the class the plain name would find this method, which
    // hides the free function. The rule gets both the type the daemon reports and the one stored
    // in the preferences.
    return kindrel::isRestrictedMember(DaemonClient::shared().state().memberType,
                                       Preferences::stored(PreferenceKeys::memberType));
}

void MenuBarView::render() {
    // Read once and passed on, so that the header and the sections agree within one render.
    const bool isPaired = PairingService::shared().isPaired();
    renderHeader(isPaired);
    renderNotices();
    renderSections(isPaired);
    // Emitted last, when the texts and the visibility of all the parts are up to date.
    emit rendered();
}

void MenuBarView::renderHeader(bool isPaired) {
    const DaemonState& daemon = DaemonClient::shared().state();
    const PairingService& pairing = PairingService::shared();
    // Drawn again at every render because the device pixel ratio can change when the window moves
    // to another screen. At a ratio of 1.5 the side of 36 becomes 54 pixels.
    m_logo->setPixmap(appLogoPixmap(kLogoSize, devicePixelRatioF()));
    applyTextStyle(m_title, TextStyle::body);
    // Must follow applyTextStyle(), which is called here for its colour and would otherwise put
    // the body font back.
    m_title->setFont(themeFont(kTitlePoints, QFont::Medium));
    m_status->setText(currentStatusText());
    applyTextStyle(m_status, TextStyle::caption, ThemeColor::secondary);
    const auto profile =
        profileLine({isPaired, Preferences::stored(PreferenceKeys::memberFirstName),
                     pairing.familyName(), daemon.profileName, pairing.profileName()});
    // Without a profile line the label is emptied as well as hidden, so no old name stays in it.
    m_profile->setText(profile.value_or(QString()));
    m_profile->setVisible(profile.has_value());
    applyTextStyle(m_profile, TextStyle::caption, ThemeColor::secondary);
    // While paired, exactly one of the two is visible: the spinner while the daemon state is
    // loading, the switch otherwise. While not paired, both are hidden.
    m_protectionSpinner->setVisible(isPaired && daemon.isLoading);
    m_protectionSwitch->setVisible(isPaired && !daemon.isLoading);
    m_protectionSwitch->setChecked(daemon.isEnabled);
}

// The update banner, the captive-portal warning and the time-zone line.
void MenuBarView::renderNotices() {
    const DaemonState& daemon = DaemonClient::shared().state();
    // The values are matched by position, and several are plain flags, so two swapped ones could
    // still compile. Keep the order in step with the struct.
    const UpdateInputs update{daemon.updateAvailable, daemon.updateProgress, daemon.isUpdating,
                              daemon.updateLifecycle == UpdateLifecycle::readyToInstall,
                              daemon.isUpdateMandatory};
    m_updateBanner->setVisible(isUpdateBannerShown(update));
    // Unlike the two lines below, the banner is refilled even while it is hidden.
    m_updateBanner->render(updateBannerContent(update));

    // A line is drawn only while it shows: its symbol is drawn from SVG, which a menu without
    // notices, as it mostly opens, need not load.
    const bool showsCaptivePortal = daemon.isCaptivePortal && daemon.isTailscaleBlockingCaptive;
    m_captivePortal->setVisible(showsCaptivePortal);
    if (showsCaptivePortal)
        m_captivePortal->render(
            QStringLiteral("exclamationmark.triangle.fill"), ThemeColor::orange,
            QStringLiteral(
                "Captive portal detected. Disconnect Tailscale to sign in to this Wi-Fi network."),
            ThemeColor::orange);

    const auto& screenTime = ScreenTimeService::shared().screenTimeStatus();
    // Two things can be absent, the status and the zone within it. The test goes from the outer to
    // the inner one, and the dereferences below rely on it.
    const bool hasTimeZone = screenTime && screenTime->detectedTimezone;
    m_timeZone->setVisible(hasTimeZone);
    if (hasTimeZone)
        m_timeZone->render(QStringLiteral("globe.americas"), ThemeColor::secondary,
                           *screenTime->detectedTimezone, ThemeColor::secondary);
}

// The pairing section and the actions, with whichever confirmation panels are open.
void MenuBarView::renderSections(bool isPaired) {
    // The flag alone is not enough: a panel left open disappears when the device stops being
    // paired.
    const bool showsDisablePanel = isPaired && m_showDisableConfirmation;
    // The divider stands above whichever of the two follows, the pairing section or the disable
    // panel, and goes when neither shows.
    m_pairingDivider->setVisible(!isPaired || showsDisablePanel);
    m_notPaired->setVisible(!isPaired);
    applyTextStyle(m_notPairedText, TextStyle::subheadline, ThemeColor::secondary);
    m_disablePanel->setVisible(showsDisablePanel);

    const bool showsFamilyNote = PairingService::shared().isChildOrTeen();
    // All three are refreshed, hidden or not, so a panel already has the current theme and family
    // note when it opens.
    for (ConfirmationPanel* panel : {m_disablePanel, m_quitPanel, m_repairPanel})
        panel->render(showsFamilyNote);
    // The quit panel, the re-pair panel and the action list exclude one another, with quitting
    // first. With both flags set only the quit panel shows; cancelling it clears its flag, and the
    // next render brings up the re-pair panel. The action list returns when both flags are clear.
    m_quitPanel->setVisible(m_showQuitConfirmation);
    m_repairPanel->setVisible(!m_showQuitConfirmation && m_showRepairConfirmation);
    m_actionList->setVisible(!m_showQuitConfirmation && !m_showRepairConfirmation);
    m_repair->setVisible(isPaired);
}

// `state` refers to one of the confirmation flags, so the caller's member itself is changed.
// Changing a flag without markDirty() would leave the screen as it was until something else caused
// a render.
void MenuBarView::setViewState(bool& state, bool value) {
    state = value;
    m_renders->markDirty();
}

// `on` is the state after the click, because the button has already toggled itself. With
// protection on, a click arrives with `on` false and the switch is at once set back to on; a
// restricted member then gets the question, anyone else sends the request. The switch moves when a
// render finds the daemon's state changed.
void MenuBarView::protectionSwitchClicked(bool on) {
    // The switch shows the daemon's state; what the action achieves arrives through it.
    m_protectionSwitch->setChecked(DaemonClient::shared().state().isEnabled);
    if (on)
        enableProtection();
    else if (isRestrictedMember())
        setViewState(m_showDisableConfirmation, true);
    else
        disableProtection();
}

// The body takes no arguments and does not touch this view, so it needs no guard for the widget. A
// failure is logged as "Enable failed: ..." and changes nothing on screen here.
void MenuBarView::enableProtection() {
    startWidgetTask(this, log::menuBarView, QStringLiteral("Enable"),
                    [] { return DaemonClient::shared().enable(); });
}

// Asks nothing itself. A restricted member gets here through the panel's confirmed(), others
// straight from the switch.
void MenuBarView::disableProtection() {
    startWidgetTask(this, log::menuBarView, QStringLiteral("Disable"),
                    [] { return DaemonClient::shared().disable(); });
}

void MenuBarView::installUpdate() {
    startWidgetTask(this, log::menuBarView, QStringLiteral("Install update"),
                    [] { return DaemonClient::shared().installUpdate(); });
}

// Depends on the member alone, not on the pairing, unlike asksBeforeRepairing().
bool MenuBarView::asksBeforeQuitting() {
    return isRestrictedMember();
}

// Pairing a computer that is not paired yet is no re-pairing: nothing to confirm.
bool MenuBarView::asksBeforeRepairing() {
    return PairingService::shared().isPaired() && isRestrictedMember();
}

// Opens the panel only; the application quits when the panel's confirmed() arrives.
void MenuBarView::askToQuit() {
    setViewState(m_showQuitConfirmation, true);
}

void MenuBarView::askToRepair() {
    setViewState(m_showRepairConfirmation, true);
}

// Sets the flags directly and marks the view dirty once for all three. No action is carried out:
// an open question is dropped as if it had been cancelled.
void MenuBarView::closeConfirmations() {
    m_showDisableConfirmation = false;
    m_showQuitConfirmation = false;
    m_showRepairConfirmation = false;
    m_renders->markDirty();
}

// Either way the path ends in closeAndShowPairingWindow(); for a restricted member on a paired
// device it first goes through the re-pair panel.
void MenuBarView::repairClicked() {
    if (asksBeforeRepairing())
        askToRepair();
    else
        closeAndShowPairingWindow();
}

void MenuBarView::quitClicked() {
    if (asksBeforeQuitting())
        askToQuit();
    else
        QCoreApplication::quit();
}

// The menu window is the key window when one of its buttons was pressed.
void MenuBarView::closeAndShowPairingWindow() {
    // window() is the top-level window this view sits in, so the whole menu closes and not just
    // the view. It closes before the host is looked up: with no host installed the menu still goes
    // away and nothing opens.
    window()->close();
    if (WindowHost* host = WindowHost::shared())
        host->showPairingWindow();
}

void MenuBarView::closeAndShowSettingsWindow() {
    // The same order as for pairing, the menu first. No member is asked for confirmation before
    // the settings open.
    window()->close();
    if (WindowHost* host = WindowHost::shared())
        host->showSettingsWindow();
}

} // namespace kindrel

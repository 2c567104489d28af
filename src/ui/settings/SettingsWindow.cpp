/*
 * Puts the three settings tabs in one fixed-size window and keeps them current. A change in any
 * observed service goes to the render scheduler, which calls render(), and that redraws the tab
 * icons and every tab, not only the one in front. The tabs read the services themselves, so no
 * data is passed along and the window need not know what changed.
 */
#include "ui/settings/SettingsWindow.h"

#include "daemon/DaemonClient.h"
#include "pairing/PairingService.h"
#include "reporting/AppHeartbeatService.h"
#include "reporting/ScreenTimeService.h"
#include "ui/kit/AccessibleRole.h"
#include "ui/kit/KeyboardActivation.h"
#include "ui/kit/RenderScheduler.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Theme.h"
#include "ui/settings/AboutTab.h"
#include "ui/settings/BetaChannelUnlock.h"
#include "ui/settings/DiagnosticsTab.h"
#include "ui/settings/GeneralTab.h"
#include "ui/settings/VersionLabel.h"

#include <QCloseEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kindrel {

namespace {

constexpr QSize kWindowSize{450, 420};
// The tabs are 30 lower than the window and centred in it, which leaves 15 above and 15 below.
constexpr QSize kTabsSize{450, 390};
constexpr int kTabIconSize = 16;

// The tabs' symbols, in tab order.
constexpr const char* kTabSymbols[] = {"gearshape", "stethoscope", "info.circle"};

// The tab's page in a frameless scroll area that scrolls only when the page is taller than the
// window allows, as with a large text size: the fixed-size window then squeezes no row.
QScrollArea* scrollingWhenTooTall(QWidget* page) {
    // Created without a parent: addTab() hands it to the tab widget, and setWidget() below makes
    // the page its child, so both are deleted with the window.
    auto* area = new QScrollArea;
    area->setObjectName(page->objectName() + QStringLiteral("Scroll"));
    area->setAccessibleName(page->accessibleName());
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidget(page);
    return area;
}

} // namespace

// The pages start without a parent and get one when they are added to the tabs. The scheduler's
// callback uses all of them, so it must not run before they exist; the sources are connected only
// at the end of the constructor.
SettingsWindow::SettingsWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
    , m_tabs(new QTabWidget(this))
    , m_general(new GeneralTab)
    , m_diagnostics(new DiagnosticsTab)
    , m_about(new AboutTab)
    , m_renders(new RenderScheduler(this, [this] { render(); })) {
    setAccessibleRole(this, QAccessible::Window);
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Kindrel Settings"));
    setAccessibleName(windowTitle());
    setFixedSize(kWindowSize);

    m_tabs->setObjectName(QStringLiteral("settingsTabs"));
    m_tabs->setAccessibleName(QStringLiteral("Settings"));
    m_tabs->setFixedSize(kTabsSize);
    m_tabs->setDocumentMode(true);
    // Goes in directly because it is a scroll area already. The order of the addTab() calls must
    // match kTabSymbols, since render() pairs them by index.
    m_tabs->addTab(m_general, QStringLiteral("General"));
    m_tabs->addTab(scrollingWhenTooTall(m_diagnostics), QStringLiteral("Diagnostics"));
    m_tabs->addTab(m_about, QStringLiteral("About"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs, 0, Qt::AlignCenter);

    // Ctrl+W and Escape close the window, as they do other settings windows.
    for (const QKeySequence& key :
         {QKeySequence(QKeySequence::Close), QKeySequence(Qt::Key_Escape)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);

    // Each service whose state a tab shows has to be observed here; without its line, a tab would
    // keep the old values until another source caused a render.
    m_renders->observe(&DaemonClient::shared(), &DaemonClient::changed);
    m_renders->observe(&PairingService::shared(), &PairingService::changed);
    m_renders->observe(&AppHeartbeatService::shared(), &AppHeartbeatService::changed);
    m_renders->observe(&ScreenTimeService::shared(), &ScreenTimeService::changed);
    m_renders->observe(&BetaChannelUnlock::shared(), &BetaChannelUnlock::changed);
    // Fills the tabs directly, as their rows and styles are set only in render() and no service
    // need publish a change before the window is first shown.
    render();
}

// Reached by the close button and by the shortcuts alike, since both go through close(), so
// closing() is emitted either way.
void SettingsWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closing();
}

// The focused button gets the key first; only a key it does not use goes on to the default
// handling, so one press does not act twice.
void SettingsWindow::keyPressEvent(QKeyEvent* event) {
    if (!pressFocusedButton(this, event))
        QWidget::keyPressEvent(event);
}

void SettingsWindow::render() {
    // The loop runs over the tabs, not the symbols, so a new tab needs an entry in kTabSymbols
    // too, or the index would run past the array. The icons are drawn anew each time because the
    // theme colour and the screen's pixel ratio are baked into the pixmap.
    for (int index = 0; index < m_tabs->count(); ++index)
        m_tabs->setTabIcon(index, QIcon(symbolPixmap(QString::fromUtf8(kTabSymbols[index]),
                                                     themeColor(ThemeColor::primary), kTabIconSize,
                                                     devicePixelRatioF())));
    m_general->render();
    m_diagnostics->render();
    m_about->render();
}

} // namespace kindrel

#pragma once

#include <QFont>
#include <QObject>
#include <QPalette>

#include <functional>

namespace kindrel {

// Coalesces a view's re-renders: a service applying one daemon status may publish changes of
// several services in one burst, and the palette or font may change under the view. Every such
// change only marks the view dirty; the view renders once, when the event loop next runs the
// queue. A view makes one scheduler with its render function, renders once itself when built,
// and observes the services it shows:
//
//     m_renders.observe(&DaemonClient::shared(), &DaemonClient::changed);
//
// The scheduler also marks the view dirty when the application palette or font changes, so
// colours and fonts taken from the theme follow a switch between light and dark. A view that is
// not a widget (the tray icon) hears of those changes from the application object.
class RenderScheduler : public QObject {
    Q_OBJECT
public:
    RenderScheduler(QObject* view, std::function<void()> render);

    template <typename Sender, typename Signal> void observe(const Sender* sender, Signal signal) {
        connect(sender, signal, this, &RenderScheduler::markDirty);
    }

    // Queues one render unless one is already queued.
    void markDirty();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void renderNow();

    std::function<void()> m_render;
    bool m_isDirty = false;
    // The application's palette and font of the last render.
    QPalette m_renderedPalette;
    QFont m_renderedFont;
};

} // namespace kindrel

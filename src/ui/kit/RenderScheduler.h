#pragma once

#include <QFont>
#include <QObject>
#include <QPalette>

class QWidget;

#include <functional>

namespace kindrel {

// Coalesces a window's re-renders: a service applying one daemon status may publish changes of
// several services in one burst, and the palette or font may change under the window. Every
// such change only marks the window dirty; the window renders once, when the event loop next
// runs the queue. Each window (and the tray icon) makes one scheduler with its render function,
// which renders every part of the window, renders once itself when built, and observes the
// services it shows:
//
//     m_renders->observe(&DaemonClient::shared(), &DaemonClient::changed);
//
// A part of the window whose own state changes (a timer, a task's end) marks the window dirty
// with markWindowDirty(this); one that answers the user's input calls renderWindowNow(this), so
// the control shows the answer before the input's handler returns. Nothing else calls a render.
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
    // Renders at once (a queued render still runs, and finds nothing new).
    void renderNow();

    // The scheduler of the window `view` is in: owned by the view or its nearest ancestor that
    // owns one. Null when there is none.
    static RenderScheduler* of(const QWidget* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_render;
    bool m_isDirty = false;
    // The application's palette and font of the last render.
    QPalette m_renderedPalette;
    QFont m_renderedFont;
};

// Marks the render scheduler of the window `view` is in dirty (RenderScheduler::of); does
// nothing for a view outside any rendered window.
void markWindowDirty(const QWidget* view);
// Renders the window `view` is in at once (RenderScheduler::of); does nothing for a view outside
// any rendered window.
void renderWindowNow(const QWidget* view);

} // namespace kindrel

#include "ui/RenderScheduler.h"

#include <QEvent>
#include <QWidget>

namespace kindrel {

RenderScheduler::RenderScheduler(QWidget* view, std::function<void()> render)
    : QObject(view)
    , m_render(std::move(render)) {
    view->installEventFilter(this);
}

void RenderScheduler::markDirty() {
    if (m_isDirty)
        return;
    m_isDirty = true;
    QMetaObject::invokeMethod(this, &RenderScheduler::renderNow, Qt::QueuedConnection);
}

void RenderScheduler::renderNow() {
    m_isDirty = false;
    m_render();
}

bool RenderScheduler::eventFilter(QObject* watched, QEvent* event) {
    // A window gets the application-wide events; a view inside a window only its own palette
    // or font change, propagated from the window.
    switch (event->type()) {
    case QEvent::ApplicationPaletteChange:
    case QEvent::ApplicationFontChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
        markDirty();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kindrel

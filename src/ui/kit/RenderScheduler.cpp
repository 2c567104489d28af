#include "ui/kit/RenderScheduler.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace kindrel {

RenderScheduler::RenderScheduler(QObject* view, std::function<void()> render)
    : QObject(view)
    , m_render(std::move(render))
    , m_renderedPalette(QApplication::palette()) // the view renders itself when built
    , m_renderedFont(QApplication::font()) {
    (view->isWidgetType() ? view : qApp)->installEventFilter(this);
}

void RenderScheduler::markDirty() {
    if (m_isDirty)
        return;
    m_isDirty = true;
    QMetaObject::invokeMethod(this, &RenderScheduler::renderNow, Qt::QueuedConnection);
}

void RenderScheduler::renderNow() {
    m_isDirty = false;
    m_renderedPalette = QApplication::palette();
    m_renderedFont = QApplication::font();
    m_render();
}

RenderScheduler* RenderScheduler::of(const QWidget* view) {
    for (const QObject* owner = view; owner; owner = owner->parent())
        if (auto* scheduler =
                owner->findChild<RenderScheduler*>(QString(), Qt::FindDirectChildrenOnly))
            return scheduler;
    return nullptr;
}

void markWindowDirty(const QWidget* view) {
    if (RenderScheduler* scheduler = RenderScheduler::of(view))
        scheduler->markDirty();
}

void renderWindowNow(const QWidget* view) {
    if (RenderScheduler* scheduler = RenderScheduler::of(view))
        scheduler->renderNow();
}

bool RenderScheduler::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    // Sent to windows only.
    case QEvent::ApplicationPaletteChange:
    case QEvent::ApplicationFontChange:
        markDirty();
        break;
    // A view inside a window hears of a new application palette or font only as a change of
    // its own, which its render may cause too: only a change of the application's counts.
    case QEvent::PaletteChange:
    case QEvent::FontChange:
        if (QApplication::palette() != m_renderedPalette || QApplication::font() != m_renderedFont)
            markDirty();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kindrel

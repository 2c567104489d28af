/*
 * Walks the widgets of a window and turns broken layout rules into sentences in one shared list,
 * so an empty list means the checks passed. The window's own size comes first, then the size, text
 * and position of its visible descendants, and at last the window's height against its content.
 * The helpers append and go on, so one widget can appear in several faults. The window must
 * already be shown, since hidden children are skipped.
 */
#include "support/LayoutCheck.h"

#include "ui/kit/ContentHeight.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QLayout>
#include <QWidget>

namespace kindrel::test {

namespace {

// Climbs through unnamed parents until one has an object name: a plain QLabel in a plain QFrame in
// "card" reads "QLabel in QFrame in card".
QString nameOf(const QWidget* widget) {
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    const QWidget* parent = widget->parentWidget();
    return QStringLiteral("%1 in %2")
        .arg(QLatin1String(widget->metaObject()->className()),
             parent ? nameOf(parent) : QStringLiteral("no parent"));
}

QString sizeText(QSize size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// The least size a layout gives the widget (as QLayout computes it): the minimum size hint,
// or the size hint where the policy cannot shrink, capped by the maximum size; an explicit
// minimum size instead of either; nothing in a direction whose policy is Ignored.
QSize promisedMinimum(const QWidget* widget) {
    const QSize hint = widget->sizeHint();
    const QSize minimumHint = widget->minimumSizeHint();
    const QSizePolicy policy = widget->sizePolicy();
    const auto least = [](QSizePolicy::Policy direction, int hinted, int minimumHinted) {
        // Ignored contains the shrink flag too, so it has to be ruled out before that flag is
        // tested.
        if (direction == QSizePolicy::Ignored)
            return 0;
        // With a hint of 80 and a minimum hint of 50, Preferred can shrink and gives 50, while
        // Fixed gives 80.
        return (direction & QSizePolicy::ShrinkFlag) ? minimumHinted
                                                     : std::max(hinted, minimumHinted);
    };
    QSize least2D(least(policy.horizontalPolicy(), hint.width(), minimumHint.width()),
                  least(policy.verticalPolicy(), hint.height(), minimumHint.height()));
    least2D = least2D.boundedTo(widget->maximumSize());
    if (widget->minimumWidth() > 0)
        least2D.setWidth(widget->minimumWidth());
    if (widget->minimumHeight() > 0)
        least2D.setHeight(widget->minimumHeight());
    // A plain widget without a layout reports -1 for both hints; that counts as no demand.
    return least2D.expandedTo(QSize(0, 0));
}

void checkSize(const QWidget* widget, QStringList& faults) {
    const QSize least = promisedMinimum(widget);
    if (widget->width() < least.width() || widget->height() < least.height())
        faults << QStringLiteral("%1 is %2, less than its minimum %3")
                      .arg(nameOf(widget), sizeText(widget->size()), sizeText(least));
    if (widget->hasHeightForWidth()) {
        const int needed = widget->heightForWidth(widget->width());
        if (widget->height() < needed)
            faults << QStringLiteral("%1 is %2 high, its text needs %3 at that width")
                          .arg(nameOf(widget))
                          .arg(widget->height())
                          .arg(needed);
    }
}

// Plain text on one line (or on its own explicit lines) must fit the label's contents.
void checkSingleLineText(const QWidget* widget, QStringList& faults) {
    const auto* label = qobject_cast<const QLabel*>(widget);
    if (!label || label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull() ||
        label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
        return;
    // The margin lies on both sides and the indent on one; a negative indent, Qt's default, counts
    // as zero. A margin of 4 and an indent of 10 take 18 off the width.
    const int inset = 2 * label->margin() + std::max(0, label->indent());
    const QSize room = label->contentsRect().size() - QSize(inset, 0);
    // Without flags, line breaks in the text count, so the height covers the explicit lines.
    const QSize needed = label->fontMetrics().size(0, label->text());
    if (label->text().contains(QChar(0x2026)))
        return; // elided to fit
    if (needed.width() > room.width() || needed.height() > room.height())
        faults << QStringLiteral("%1 cuts its text \"%2\": it needs %3, has %4")
                      .arg(nameOf(widget), label->text(), sizeText(needed), sizeText(room));
}

bool isScrolledContent(const QWidget* widget) {
    const QWidget* parent = widget->parentWidget();
    const auto* area =
        parent ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
    // Scroll bars can have the area as grandparent too, so only the comparison with the viewport
    // tells the content apart.
    return area && area->viewport() == parent;
}

// Geometry is in the parent's coordinates, so it is compared with the parent's rect, which starts
// at (0,0). In a parent 200 wide, a widget at x 190 that is 20 wide is reported.
void checkInsideParent(const QWidget* widget, QStringList& faults) {
    const QWidget* parent = widget->parentWidget();
    if (!parent || isScrolledContent(widget) || parent->rect().contains(widget->geometry()))
        return;
    const QRect box = widget->geometry();
    faults << QStringLiteral("%1 at (%2,%3) %4 reaches outside %5 (%6)")
                  .arg(nameOf(widget))
                  .arg(box.x())
                  .arg(box.y())
                  .arg(sizeText(box.size()), nameOf(parent), sizeText(parent->size()));
}

} // namespace

QStringList layoutFaults(QWidget* window, bool heightFollowsContent) {
    QStringList faults;
    checkSize(window, faults);
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Dialogs and popups parented to the window are windows of their own, placed on the screen
        // and not inside the parent.
        if (!widget->isVisible() || widget->isWindow())
            continue;
        checkSize(widget, faults);
        checkSingleLineText(widget, faults);
        checkInsideParent(widget, faults);
    }
    // Measured last: bringing every layout up to date may move the widgets checked above.
    if (heightFollowsContent) {
        // A scaled screen rounds each widget to whole device pixels: a point of slack.
        constexpr int kRounding = 1;
        const int content = contentHeightForWidth(window, window->width());
        // With content of 300, a window 301 high passes and one of 302 is reported.
        if (window->height() > content + kRounding)
            faults << QStringLiteral("%1 is %2 high, its content needs %3")
                          .arg(nameOf(window))
                          .arg(window->height())
                          .arg(content);
    }
    return faults;
}

} // namespace kindrel::test

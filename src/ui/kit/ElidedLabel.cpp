/*
 * Keeps the full text apart from the shown one and cuts it afresh whenever the text, width or font
 * changes, so widening the label brings words back.
 */
#include "ui/kit/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

namespace kindrel {

ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent) {
    setWordWrap(false);
    // Otherwise QLabel could take text with tags for rich text, and eliding would cut through the
    // markup.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    m_fullText = text;
    setToolTip(text);
    setAccessibleName(text);
    showElided();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    showElided();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        showElided();
}

void ElidedLabel::showElided() {
    QString line = m_fullText;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    setText(fontMetrics().elidedText(line, Qt::ElideRight, contentsRect().width()));
}

} // namespace kindrel

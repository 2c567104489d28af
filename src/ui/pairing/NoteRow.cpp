/*
 * Lays out an icon and a wrapping text as a centred row that stays hidden until render is given a
 * text. Each such render takes symbol, style and text afresh and then works out the text's minimum
 * width; a resize repeats only that last step.
 */
#include "ui/pairing/NoteRow.h"

#include "ui/kit/AccessibleRole.h"
#include "ui/kit/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace kindrel {

namespace {
// Serves as the icon's fixed size, the size of the drawn symbol and a term in fitTextWidth, which
// have to agree.
constexpr int kNoteSymbolSize = 14;
} // namespace

NoteRow::NoteRow(QString symbol, ThemeColor symbolColor, ThemeColor textColor,
                 QAccessible::Role role, QWidget* parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_symbolColor(symbolColor)
    , m_textColor(textColor)
    , m_icon(new QLabel(this))
    , m_text(new QLabel(this)) {
    setAccessibleRole(this, role);
    m_icon->setFixedSize(kNoteSymbolSize, kNoteSymbolSize);
    m_text->setWordWrap(true);
    m_text->setObjectName(QStringLiteral("noteText"));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Centred as a whole; a long text wraps within the row.
    layout->addStretch();
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 0, Qt::AlignVCenter);
    layout->addStretch();
    // Hidden explicitly, so showing the page does not bring up an empty row.
    hide();
}

void NoteRow::render(const std::optional<QString>& text) {
    if (!text) {
        hide();
        return;
    }
    setSymbol(m_icon, m_symbol, themeColor(m_symbolColor), kNoteSymbolSize);
    applyTextStyle(m_text, TextStyle::caption, m_textColor);
    m_text->setText(*text);
    m_text->setAccessibleName(*text);
    // Named before it shows: a screen reader reads the row when told it appeared.
    setAccessibleName(*text);
    // Comes after the style and the text, since the width is measured from both.
    fitTextWidth();
    show();
}

void NoteRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitTextWidth();
}

void NoteRow::fitTextWidth() {
    // In a row 336 wide with a spacing of 6 and no margins, 316 is available: a text of 200 gets
    // 201 and stays on one line, one of 500 gets 316 and wraps. A row narrower than its icon and
    // gap gives a negative number, which becomes 0.
    const int natural = m_text->fontMetrics().horizontalAdvance(m_text->text()) + 1;
    const int available = contentsRect().width() - kNoteSymbolSize - layout()->spacing() -
                          layout()->contentsMargins().left() - layout()->contentsMargins().right();
    m_text->setMinimumWidth(std::max(0, std::min(natural, available)));
}

} // namespace kindrel

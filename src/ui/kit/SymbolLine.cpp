/*
 * Builds a row of two labels, a symbol and a wrapping text, and fills both in render(). The
 * constructor only names and lays out the parts, so the row is empty until the first render(), and
 * a change of theme shows after the next one.
 */
#include "ui/kit/SymbolLine.h"

#include "ui/kit/Symbols.h"
#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kindrel {

SymbolLine::SymbolLine(const QString& name, int spacing, QWidget* parent)
    : QWidget(parent)
    , m_symbol(new QLabel(this))
    , m_text(new QLabel(this)) {
    setObjectName(name);
    m_symbol->setObjectName(name + QStringLiteral("Symbol"));
    m_symbol->setAlignment(Qt::AlignTop);
    m_text->setObjectName(name + QStringLiteral("Text"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Stretch 0 here and 1 for the text: the text takes the spare width.
    layout->addWidget(m_symbol, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
}

void SymbolLine::render(const QString& symbol, ThemeColor symbolColor, const QString& text,
                        ThemeColor textColor) {
    setSymbol(m_symbol, symbol, themeColor(symbolColor), captionIconSize());
    applyTextStyle(m_text, TextStyle::caption, textColor);
    m_text->setText(text);
    m_text->setAccessibleName(text);
    setAccessibleName(text);
}

} // namespace kindrel

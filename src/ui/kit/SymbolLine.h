#pragma once

#include "ui/kit/ThemeNames.h"

#include <QWidget>

class QLabel;

namespace kindrel {

// A symbol followed by a caption-sized text that wraps onto further lines when it must, as the
// windows' notes and warnings are drawn: the symbol, as high as a caption line, stands at the
// top beside the first line. The line's objectName is `name`; its parts are `name` + "Symbol"
// and `name` + "Text". Screen readers read the line, and its text, by the text.
class SymbolLine : public QWidget {
    Q_OBJECT
public:
    // spacing: between the symbol and the text.
    SymbolLine(const QString& name, int spacing, QWidget* parent = nullptr);

    // Shows the symbol and the text in their colours, taken from the theme now.
    void render(const QString& symbol, ThemeColor symbolColor, const QString& text,
                ThemeColor textColor);

private:
    QLabel* m_symbol;
    QLabel* m_text;
};

} // namespace kindrel

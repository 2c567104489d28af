#pragma once

#include "ui/kit/Theme.h"

#include <QList>
#include <QPointer>
#include <QString>

class QLabel;
class QWidget;

namespace kindrel {

// The labels of a settings section whose font, colour or symbol come from the theme. The
// section calls apply() at every render, so a switch between light and dark is followed.
class ThemedLabels {
public:
    // A text label with its object and accessible names, in the style and colour.
    QLabel* text(const QString& text, const char* objectName, QWidget* parent, TextStyle style,
                 ThemeColor color = ThemeColor::primary, bool bold = false);
    // The same for a label of another kind, made by the caller; returns it.
    template <typename Label>
    Label* text(Label* label, const char* objectName, TextStyle style,
                ThemeColor color = ThemeColor::primary) {
        add(label, objectName, style, color, false);
        return label;
    }
    // A symbol in the colour, as high as the style's text.
    QLabel* symbol(const QString& name, const char* objectName, QWidget* parent, TextStyle style,
                   ThemeColor color);

    void apply() const;

private:
    void add(QLabel* label, const char* objectName, TextStyle style, ThemeColor color, bool bold);

    struct Entry {
        QPointer<QLabel> label;
        TextStyle style;
        ThemeColor color;
        bool bold;
        QString symbol; // empty for a text label
    };
    QList<Entry> m_entries;
};

// A horizontal line of a symbol and a text (spacing 6), as the sections' notes and warnings
// are drawn. The text wraps onto further lines when it must.
struct SymbolLine {
    QWidget* line;
    QLabel* text;
};
SymbolLine makeSymbolLine(ThemedLabels& labels, QWidget* parent, const char* objectName,
                          const QString& symbol, const QString& text, ThemeColor symbolColor,
                          ThemeColor textColor);

} // namespace kindrel

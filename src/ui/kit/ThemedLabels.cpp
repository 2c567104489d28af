/*
 * Keeps a list of labels with the style, colour and symbol each should have, and gives them their
 * looks in one pass. text() and symbol() register a label without styling it; apply() walks the
 * list and reads the theme anew, so it has to run once after building and again after a theme
 * change.
 */
#include "ui/kit/ThemedLabels.h"

#include "ui/kit/Symbols.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

namespace kindrel {

QLabel* ThemedLabels::text(const QString& text, const char* objectName, QWidget* parent,
                           TextStyle style, ThemeColor color, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setAccessibleName(text);
    add(label, objectName, style, color, bold);
    return label;
}

void ThemedLabels::add(QLabel* label, const char* objectName, TextStyle style, ThemeColor color,
                       bool bold) {
    label->setObjectName(QLatin1String(objectName));
    m_entries.append({label, style, color, bold, QString()});
}

// The label has no pixmap until apply(). The stored name also marks the entry as a symbol: with an
// empty name it would be styled as text.
QLabel* ThemedLabels::symbol(const QString& name, const char* objectName, QWidget* parent,
                             TextStyle style, ThemeColor color) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    label->setAlignment(Qt::AlignTop);
    m_entries.append({label, style, color, false, name});
    return label;
}

void ThemedLabels::apply() const {
    for (const Entry& entry : m_entries) {
        // The list does not own the labels: the QPointer is null once a label is deleted, and its
        // entry is passed over.
        if (!entry.label)
            continue;
        if (!entry.symbol.isEmpty()) {
            const int size = QFontMetrics(themeFont(entry.style)).height();
            setSymbol(entry.label, entry.symbol, themeColor(entry.color), size);
            continue;
        }
        applyTextStyle(entry.label, entry.style, entry.color);
        // applyTextStyle() has just replaced the font, so bold is put back at every pass.
        if (entry.bold) {
            QFont font = entry.label->font();
            font.setBold(true);
            entry.label->setFont(font);
        }
    }
}

SymbolLine makeSymbolLine(ThemedLabels& labels, QWidget* parent, const char* objectName,
                          const QString& symbol, const QString& text, ThemeColor symbolColor,
                          ThemeColor textColor) {
    auto* line = new QWidget(parent);
    line->setObjectName(QLatin1String(objectName));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const QByteArray name(objectName);
    // The temporary byte array lives until the end of the whole call, long enough for the name to
    // be copied into the label.
    layout->addWidget(labels.symbol(symbol, QByteArray(name + "Symbol").constData(), line,
                                    TextStyle::caption, symbolColor),
                      0, Qt::AlignTop);
    QLabel* label = labels.text(text, QByteArray(name + "Text").constData(), line,
                                TextStyle::caption, textColor);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(label, 1);
    line->setAccessibleName(text);
    return {line, label};
}

} // namespace kindrel

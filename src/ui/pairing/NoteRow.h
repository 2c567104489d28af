#pragma once

#include "ui/kit/Theme.h"

#include <QAccessible>
#include <QWidget>

#include <optional>

class QLabel;

namespace kindrel {

// A symbol followed by a short caption-sized text that wraps: the red error row under the code
// cells or the confirmation details, and the protection note on the success page. Screen readers
// read the row by its text, in the given role: an error row is an alert
// (QAccessible::AlertMessage), which they announce when it appears; a note is a plain group
// (QAccessible::Client).
class NoteRow : public QWidget {
    Q_OBJECT
public:
    NoteRow(QString symbol, ThemeColor symbolColor, ThemeColor textColor, QAccessible::Role role,
            QWidget* parent = nullptr);

    // Shown with the text when there is one, hidden when it is absent.
    void render(const std::optional<QString>& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // A wrapping label asks for a narrow width of its own; the text gets its natural width
    // instead, so it wraps only when the row is too narrow for it.
    void fitTextWidth();

    QString m_symbol;
    ThemeColor m_symbolColor;
    ThemeColor m_textColor;
    QLabel* m_icon;
    QLabel* m_text;
};

} // namespace kindrel

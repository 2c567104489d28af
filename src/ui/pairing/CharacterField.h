#pragma once

#include <QLineEdit>

namespace kindrel {

// One cell of the pairing code: a small centred field showing one capital in a large
// monospaced font. It reports every edit (typing, pasting, deleting) with its index; what the
// cell then holds and where the focus goes is the view model's decision.
class CharacterField : public QLineEdit {
    Q_OBJECT
public:
    CharacterField(int index, QWidget* parent = nullptr);

    int index() const { return m_index; }

    // Shows the view model's character; the field's text is replaced only when it differs, so
    // an unchanged cell keeps its cursor.
    void showCharacter(const QString& character);
    // Takes the font of the current theme (after a font change too).
    void applyStyle();

signals:
    void cellTextEdited(int index, const QString& text);
    // The first time the cell is shown (the first cell then takes the focus if nobody has it).
    void firstShown(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    int m_index;
    bool m_wasShown = false;
};

} // namespace kindrel

/*
 * A one-character cell of the pairing code that reports the user's edits and its first appearance
 * with its index, and shows whatever character it is given.
 */
#include "ui/pairing/CharacterField.h"

#include "ui/kit/Theme.h"

namespace kindrel {

namespace {
constexpr int kCellWidth = 48;
constexpr int kCellHeight = 56;
constexpr double kCellFontPoints = 24;
} // namespace

CharacterField::CharacterField(int index, QWidget* parent)
    : QLineEdit(parent)
    , m_index(index) {
    setObjectName(QStringLiteral("codeCell%1").arg(index));
    setAccessibleName(QStringLiteral("Code character %1 of 4").arg(index + 1));
    setFixedSize(kCellWidth, kCellHeight);
    setAlignment(Qt::AlignCenter);
    // No length limit: typing into a filled cell must reach the view model, which keeps the
    // newest permitted character.
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString& text) { emit cellTextEdited(m_index, text); });
    applyStyle();
}

// Skipping equal text keeps the cursor and selection, which setText would reset. setText does not
// emit textEdited, so writing here never reports back as typing.
void CharacterField::showCharacter(const QString& character) {
    if (text() != character)
        setText(character);
}

void CharacterField::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    if (m_wasShown)
        return;
    m_wasShown = true;
    emit firstShown(m_index);
}

// The capitalization changes only how letters are drawn; text() still returns them as typed.
void CharacterField::applyStyle() {
    QFont font = monospacedThemeFont(kCellFontPoints, QFont::Medium);
    font.setCapitalization(QFont::AllUppercase);
    setFont(font);
}

} // namespace kindrel

/*
 * Decides, without keeping state, what typed text does to a code cell and to the focus, and when
 * the cells form a code.
 */
#include "pairing/CodeEntryRules.h"

#include <algorithm>

namespace kindrel {

const QSet<QChar>& pairingCodeAlphabet() {
    static const QSet<QChar> alphabet = [] {
        QSet<QChar> characters;
        for (const QChar character : QStringLiteral("ABCDEFGHJKMNPQRSTUVWXYZ23456789"))
            characters.insert(character);
        return characters;
    }();
    return alphabet;
}

CellInput applyCellInput(int index, const QString& newText) {
    const QString upper = newText.toUpper();
    const auto& alphabet = pairingCodeAlphabet();
    // Searches from the end, so the newest permitted character wins over the one already there:
    // "k7o" becomes "K7O", O is not permitted, and the cell keeps "7".
    const auto last = std::find_if(upper.crbegin(), upper.crend(),
                                   [&alphabet](QChar c) { return alphabet.contains(c); });
    if (last == upper.crend())
        return CellInput{QString(), std::nullopt};
    // With four cells, indexes 0 to 2 pass the focus on and index 3 does not.
    const bool isLastCell = index >= kPairingCodeLength - 1;
    return CellInput{QString(*last), isLastCell ? std::nullopt : std::optional<int>(index + 1)};
}

bool isCellFocused(int index, std::optional<int> focusedIndex) {
    return focusedIndex == index;
}

std::optional<int> focusedIndexOnFirstShow(int index, std::optional<int> focusedIndex) {
    if (index == 0 && !focusedIndex)
        return 0;
    return focusedIndex;
}

bool isPairingCodeComplete(const PairingCodeCells& cells) {
    // Checks length only; the alphabet is enforced earlier, by applyCellInput.
    return std::all_of(cells.cbegin(), cells.cend(),
                       [](const QString& cell) { return cell.size() == 1; });
}

QString pairingCode(const PairingCodeCells& cells) {
    QString code;
    for (const QString& cell : cells)
        code += cell;
    return code.toUpper();
}

} // namespace kindrel

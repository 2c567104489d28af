#pragma once

#include <QChar>
#include <QSet>
#include <QString>

#include <array>
#include <optional>

namespace kindrel {

// The pairing code as the user types it: four cells of one character each, from an alphabet
// without the look-alikes I, L, O, 0 and 1. The cells of the pairing window apply these rules;
// the view model receives what they decide.

inline constexpr int kPairingCodeLength = 4;
using PairingCodeCells = std::array<QString, kPairingCodeLength>;

// The 31 permitted characters, built once on first use for membership tests.
const QSet<QChar>& pairingCodeAlphabet();

// What a cell does with its new text (typed, pasted or deleted).
struct CellInput {
    QString character;                   // the cell's text afterwards: one character or empty
    std::optional<int> nextFocusedIndex; // where the focus moves; absent: it stays
    bool operator==(const CellInput&) const = default;
};

// Upper-cases the new text and keeps its last permitted character. A cell that keeps one
// hands the focus to the next cell (the last cell keeps it); a cell left empty does not move
// the focus, so deleting never steps back and a rejected character changes nothing.
CellInput applyCellInput(int index, const QString& newText);

// A cell holds the keyboard focus exactly when focusedIndex names it.
bool isCellFocused(int index, std::optional<int> focusedIndex);

// The focusedIndex after a cell is first shown: the first cell takes the focus when nobody
// has it yet; every other case leaves it as it is.
std::optional<int> focusedIndexOnFirstShow(int index, std::optional<int> focusedIndex);

// Complete when every cell holds exactly one character.
bool isPairingCodeComplete(const PairingCodeCells& cells);

// The cells joined and upper-cased: the code sent to the backend.
QString pairingCode(const PairingCodeCells& cells);

} // namespace kindrel

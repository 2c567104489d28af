#pragma once

#include "pairing/CodeEntryRules.h"

#include <QWidget>

#include <array>

class QPushButton;

namespace kindrel {

class CharacterField;
class NoteRow;
class PageHeader;
class PairingViewModel;
class ProgressLine;

// The pairing window's first page: the four code cells, the error of a failed preview,
// "Cancel" (Escape) and "Continue" (Return), and "Validating..." while the preview runs.
class CodeEntryPage : public QWidget {
    Q_OBJECT
public:
    explicit CodeEntryPage(QWidget* parent = nullptr);

    void render(const PairingViewModel& model);
    // One cell shows its character at once, before the next render (an edit never leaves a
    // rejected or second character standing).
    void showCell(int index, const QString& character);
    void focusCell(int index);

signals:
    void cellTextEdited(int index, const QString& text);
    void cellFirstShown(int index);
    void continueClicked();
    void cancelClicked();

private:
    PageHeader* m_header;
    std::array<CharacterField*, kPairingCodeLength> m_cells;
    NoteRow* m_error;
    QPushButton* m_cancel;
    QPushButton* m_continue;
    ProgressLine* m_progress;
};

} // namespace kindrel

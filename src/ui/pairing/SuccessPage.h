#pragma once

#include <QWidget>

class QPushButton;

namespace kindrel {

class NoteRow;
class PageHeader;
class PairingViewModel;

// The pairing window's last page: whom the device was paired to, the note about protection
// when there is one, and "Done" (Return), which closes the window.
class SuccessPage : public QWidget {
    Q_OBJECT
public:
    explicit SuccessPage(QWidget* parent = nullptr);

    void render(const PairingViewModel& model);

signals:
    void doneClicked();

private:
    PageHeader* m_header;
    NoteRow* m_protectionNote;
    QPushButton* m_done;
};

} // namespace kindrel

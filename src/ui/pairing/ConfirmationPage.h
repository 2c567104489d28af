#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kindrel {

class Divider;
class NoteRow;
class PageHeader;
class PairingViewModel;
class ProgressLine;

// The pairing window's second page: the member the code belongs to, the editable device name,
// the error of a failed pairing, "Back" (Escape) and "Connect" (Return), and "Pairing..." while
// the pairing runs.
class ConfirmationPage : public QWidget {
    Q_OBJECT
public:
    explicit ConfirmationPage(QWidget* parent = nullptr);

    void render(const PairingViewModel& model);

signals:
    void deviceNameEdited(const QString& name);
    void backClicked();
    void connectClicked();

private:
    PageHeader* m_header;
    QLabel* m_memberCaption;
    QLabel* m_memberName;
    Divider* m_divider;
    QLabel* m_deviceNameCaption;
    QLineEdit* m_deviceName;
    NoteRow* m_error;
    QPushButton* m_back;
    QPushButton* m_connect;
    ProgressLine* m_progress;
};

} // namespace kindrel

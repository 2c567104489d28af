#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kindrel {

// An inline confirmation: a title, for children and teens a note that the family sees the
// change, and the buttons "Cancel" and the confirming one (its label red). The panel's
// objectName is `name`; its buttons are `name` + "CancelButton" and `name` + "ConfirmButton".
class ConfirmationPanel : public QWidget {
    Q_OBJECT
public:
    ConfirmationPanel(const QString& name, const QString& title, const QString& confirmLabel,
                      QWidget* parent = nullptr);

    // Shows or hides the family note and takes the theme's fonts and colours.
    void render(bool showsFamilyNote);

signals:
    void cancelled();
    void confirmed();

private:
    QLabel* m_title;
    QLabel* m_familyNote;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

} // namespace kindrel

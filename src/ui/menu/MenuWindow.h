#pragma once

#include <QWidget>

class QLabel;

namespace kindrel {

// The small window that opens from the tray icon. As a popup it is frameless and hides when
// the app loses focus (a Qt::Popup grab is unreliable on Wayland); without a tray it is an
// ordinary window so the app stays usable.
class MenuWindow : public QWidget {
    Q_OBJECT
public:
    explicit MenuWindow(QWidget* parent = nullptr);

    // Shows the window next to the anchor, clamped inside that screen's available area.
    void popUpNear(QPoint anchor);
    // Shows the window as a normal framed window (no system tray).
    void showAsWindow();

private:
    void render();

    QLabel* m_statusLabel;
    bool m_isPopup = true;
};

} // namespace kindrel

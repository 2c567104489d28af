#pragma once

#include <QWidget>

namespace kindrel {

class MenuBarView;

// The small window that opens from the tray icon and holds the menu bar view. As a popup it
// is frameless and hides when the app loses focus (a Qt::Popup grab is unreliable on Wayland);
// without a tray it is an ordinary window so the app stays usable. Its width is fixed; its
// height follows the content.
class MenuWindow : public QWidget {
    Q_OBJECT
public:
    // The window's fixed width in device-independent pixels.
    static constexpr int kWidth = 280;

    explicit MenuWindow(QWidget* parent = nullptr);

    // Shows the window next to the anchor, clamped inside that screen's available area.
    void popUpNear(QPoint anchor);
    // Shows the window as a normal framed window (no system tray).
    void showAsWindow();

    MenuBarView* view() const { return m_view; }

protected:
    bool event(QEvent* event) override;
    // Escape closes the window, as it closes any popup; Return presses the focused button.
    void keyPressEvent(QKeyEvent* event) override;
    // Whatever hid the window (Escape, a click elsewhere, one of its buttons), it opens next
    // time with no confirmation panel left over.
    void hideEvent(QHideEvent* event) override;

private:
    void fitContent();
    void placeBesideAnchor();

    MenuBarView* m_view;
    bool m_isPopup = true;
    QPoint m_anchor; // where the popup last opened
};

} // namespace kindrel

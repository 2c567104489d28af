#pragma once

#include <QTimer>
#include <QWidget>

namespace kindrel {

// A small indeterminate progress indicator: a ring of fading ticks that turns while the
// spinner is visible (no timer runs while it is hidden). Drawn in the palette's text colour,
// so it suits dark and light themes. Screen readers are told it is an animation, named by
// its accessible name ("In progress" unless given another).
class Spinner : public QWidget {
    Q_OBJECT
public:
    // The size of a "small" spinner: the one that stands beside or in place of caption text.
    static constexpr int kSmallDiameter = 14;

    explicit Spinner(QWidget* parent = nullptr, int diameter = 16);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    int m_step = 0;
    QTimer m_timer;
};

} // namespace kindrel

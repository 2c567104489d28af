#pragma once

#include <QPushButton>

namespace kindrel {

// A borderless button whose label alone shows, as in a list of actions. Having no border of
// its own, it shows the keyboard focus as a ring in the accent colour.
class PlainButton : public QPushButton {
    Q_OBJECT
public:
    explicit PlainButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kindrel

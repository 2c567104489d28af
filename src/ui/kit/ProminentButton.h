#pragma once

#include <QPushButton>

namespace kindrel {

// A push button filled with the accent colour, for the one action a view leads to ("Continue",
// "Enter Pairing Code"). The colours come from the palette at every paint, so the button follows
// a switch between light and dark; a disabled button looks like any disabled button. The keyboard
// focus shows as a ring in the label's colour inside the fill.
class ProminentButton : public QPushButton {
    Q_OBJECT
public:
    explicit ProminentButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kindrel

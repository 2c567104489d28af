#pragma once

#include <QAbstractButton>

namespace kindrel {

// An on/off switch: a checkable button drawn as a pill with a round knob, the pill filled with
// the accent colour when on. Takes the keyboard focus (Tab, click) and toggles with Space, like
// a check box, which is also what screen readers are told it is. Give it an objectName and an
// accessible name like every other control.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kindrel

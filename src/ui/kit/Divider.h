#pragma once

#include <QFrame>

namespace kindrel {

// The horizontal rule between two parts of a window: a hairline across the middle of a
// three-pixel high frame, in a faint shade of the secondary colour, which separates without
// weight on light and dark windows alike. The colour is taken from the palette at every paint,
// so it follows a switch between light and dark. Screen readers are told it is a separator.
class Divider : public QFrame {
    Q_OBJECT
public:
    explicit Divider(const QString& objectName, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kindrel

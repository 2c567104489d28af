#include "ui/kit/Labels.h"

#include <QLabel>

namespace kindrel {

// The parent, when given, owns the label and deletes it with its other children.
QLabel* makeLabel(const QString& objectName, QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    return label;
}

} // namespace kindrel

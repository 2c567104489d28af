#include "ui/settings/SectionParts.h"

#include "ui/kit/AccessibleRole.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>

namespace kindrel {

QFrame* makeDivider(QWidget* parent) {
    auto* divider = new QFrame(parent);
    setAccessibleRole(divider, QAccessible::Separator);
    divider->setObjectName(QStringLiteral("divider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    return divider;
}

QLabel* makeHeadline(const QString& text, const QString& objectName, QWidget* parent) {
    auto* headline = new QLabel(text, parent);
    headline->setObjectName(objectName);
    headline->setAccessibleName(text);
    styleHeadline(headline);
    return headline;
}

void styleHeadline(QLabel* headline) {
    applyTextStyle(headline, TextStyle::headline, ThemeColor::primary);
}

void setButtonTextColor(QAbstractButton* button, ThemeColor color) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, themeColor(color));
    button->setPalette(palette);
}

} // namespace kindrel

/*
 * Gives the settings sections one common title style; makeHeadline() applies it at creation
 * through styleHeadline(), which callers repeat at each render to pick up style changes.
 */
#include "ui/settings/SectionParts.h"

#include "ui/kit/Theme.h"

#include <QLabel>

namespace kindrel {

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

} // namespace kindrel

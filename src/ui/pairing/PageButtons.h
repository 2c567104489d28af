#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace kindrel {

// The buttons of the pairing pages. Keys work while the button is shown and enabled, so each
// page's keys are live only while that page is the one shown, and a disabled "Continue" ignores
// Return.
enum class PageButtonRole {
    defaultAction, // prominent; Return and Enter press it
    cancelAction,  // plain; Escape presses it
};

QPushButton* makePageButton(const QString& text, const QString& objectName, PageButtonRole role,
                            QWidget* parent);

} // namespace kindrel

#pragma once

class QLabel;
class QString;
class QWidget;

namespace kindrel {

// A settings section's title ("Pairing", "Actions", ...); its style is applied by
// styleHeadline(), at every render.
QLabel* makeHeadline(const QString& text, const QString& objectName, QWidget* parent);
void styleHeadline(QLabel* headline);

} // namespace kindrel

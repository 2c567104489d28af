#pragma once

#include "platform/AppConfig.h"
#include "ui/Theme.h"

#include <QPushButton>

namespace kindrel {

// A link to one of the product's web pages, opened in the user's default browser. Disabled
// when its setting is not a valid https URL. Drawn as text, with a ring while it has the
// keyboard focus.
class WebLinkButton : public QPushButton {
    Q_OBJECT
public:
    WebLinkButton(WebLink link, const QString& text, TextStyle style, QWidget* parent = nullptr);

    // Applies the text style and the link colour (at every render: the palette may change).
    void render();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextStyle m_style;
};

} // namespace kindrel

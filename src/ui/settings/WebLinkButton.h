#pragma once

#include "foundation/AppConfig.h"
#include "ui/kit/PlainButton.h"
#include "ui/kit/Theme.h"

namespace kindrel {

// A link to one of the product's web pages, opened in the user's default browser. Disabled
// when its setting is not a valid https URL. A borderless button drawn as text, so it has the
// ring of one while it has the keyboard focus.
class WebLinkButton : public PlainButton {
    Q_OBJECT
public:
    WebLinkButton(WebLink link, const QString& text, TextStyle style, QWidget* parent = nullptr);

    // Applies the text style and the link colour (at every render: the palette may change).
    void render();

private:
    TextStyle m_style;
};

} // namespace kindrel

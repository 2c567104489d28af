#pragma once

namespace kindrel {

// The named text styles the windows use. Sizes follow the usual desktop ratios to the body
// text, which is the application font.
enum class TextStyle { title, title2, headline, subheadline, body, caption, caption2 };

// The named colours. Derived from the palette, so a dark theme gets light text and vice versa;
// every colour keeps a contrast of at least kMinimumTextContrast (ui/kit/Theme.h) to the
// palette's window colour.
enum class ThemeColor { primary, secondary, accent, green, red, orange, blue };

} // namespace kindrel

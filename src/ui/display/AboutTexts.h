#pragma once

#include <QString>

namespace kindrel {

// The About tab's one-line rights notice under the links.
QString rightsNotice(int year);

} // namespace kindrel

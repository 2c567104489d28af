/*
 * Turns a captured exception into display text by rethrowing and catching it; a null pointer gives
 * an empty string.
 */
#include "foundation/ErrorDescription.h"

namespace kindrel {

QString errorDescription(const std::exception_ptr& error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& known) {
        return QString::fromUtf8(known.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace kindrel

/*
 * Records a variable's current state before each change and replays those records backwards on
 * destruction. The app configuration is reloaded after each change and once more after the replay.
 */
#include "support/EnvironmentScope.h"

#include "foundation/AppConfig.h"

#include <QtGlobal>

namespace kindrel::test {

EnvironmentScope::~EnvironmentScope() {
    // Latest first, so a variable set twice ends with the value it had before the first.
    for (auto it = m_earlier.crbegin(); it != m_earlier.crend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
    AppConfig::reload();
}

EnvironmentScope& EnvironmentScope::set(const char* name, const QByteArray& value) {
    remember(name);
    qputenv(name, value);
    AppConfig::reload();
    return *this;
}

EnvironmentScope& EnvironmentScope::unset(const char* name) {
    remember(name);
    qunsetenv(name);
    AppConfig::reload();
    return *this;
}

void EnvironmentScope::remember(const char* name) {
    // An unset variable is stored as nullopt and one set to an empty value as an empty array, so
    // the destructor can tell removing from restoring.
    m_earlier.append({QByteArray(name), qEnvironmentVariableIsSet(name)
                                            ? std::optional(qgetenv(name))
                                            : std::nullopt});
}

} // namespace kindrel::test

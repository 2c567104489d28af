#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

namespace kindrel::test {

// Sets environment variables for as long as it lives and gives each one back its earlier
// value, or its absence, when it goes: also when a check fails and the test function returns
// early, so no setting leaks into the next case. The app's configuration is read from the
// environment, so it is reloaded after every change.
class EnvironmentScope {
public:
    EnvironmentScope() = default;
    EnvironmentScope(const char* name, const QByteArray& value) { set(name, value); }
    ~EnvironmentScope();
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

    EnvironmentScope& set(const char* name, const QByteArray& value);
    EnvironmentScope& unset(const char* name);

private:
    void remember(const char* name);

    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_earlier;
};

} // namespace kindrel::test

#pragma once

namespace kindrel::test {

// Puts a test double in place of a platform interface's shared() instance for one scope:
// ScopedSharedOverride<PushRegistration> guard(fakePush);
template <typename Interface> class ScopedSharedOverride {
public:
    explicit ScopedSharedOverride(Interface& replacement) {
        Interface::overrideSharedForTesting(&replacement);
    }
    ~ScopedSharedOverride() { Interface::overrideSharedForTesting(nullptr); }
    ScopedSharedOverride(const ScopedSharedOverride&) = delete;
    ScopedSharedOverride& operator=(const ScopedSharedOverride&) = delete;
};

} // namespace kindrel::test

#pragma once

namespace kindrel {

// The application delegate as the views reach it: it owns and opens the pairing and settings
// windows. The launch sequence installs the delegate here; until then there is none and the
// views open nothing.
class WindowHost {
public:
    virtual ~WindowHost() = default;

    virtual void showPairingWindow() = 0;
    virtual void showSettingsWindow() = 0;

    // The installed host, null before the launch sequence has stored the delegate.
    static WindowHost* shared();
    static void setShared(WindowHost* host);
};

} // namespace kindrel

#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>

namespace kindrel::test {

// For its lifetime, the calling thread obeys file permissions as an ordinary user does, even
// when the test runs as root (CI does): root's power to write into read-only directories and to
// pass any permission check is set aside, so a refusal the app must handle really happens.
// Capabilities belong to a thread, so the code under test must run on this one. Without root
// there is nothing to set aside.
class FilePermissionsEnforced {
public:
    FilePermissionsEnforced() {
        if (::geteuid() != 0 || ::syscall(SYS_capget, &m_header, m_saved.data()) != 0)
            return;
        std::array<__user_cap_data_struct, 2> lowered = m_saved;
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            lowered[capability / 32].effective &= ~(1u << (capability % 32));
        m_lowered = ::syscall(SYS_capset, &m_header, lowered.data()) == 0;
    }
    ~FilePermissionsEnforced() {
        // Still permitted, so they can be raised again.
        if (m_lowered)
            ::syscall(SYS_capset, &m_header, m_saved.data());
    }
    FilePermissionsEnforced(const FilePermissionsEnforced&) = delete;
    FilePermissionsEnforced& operator=(const FilePermissionsEnforced&) = delete;

    // False only when root's overrides were there and could not be set aside.
    bool holds() const { return ::geteuid() != 0 || m_lowered; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, 2> m_saved{};
    bool m_lowered = false;
};

} // namespace kindrel::test

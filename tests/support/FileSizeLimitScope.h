#pragma once

#include <csignal>

#include <sys/resource.h>

namespace kindrel::test {

// For its lifetime, files of this process cannot grow beyond `bytes`: a write past it fails
// with EFBIG, as on a full disk, instead of raising SIGXFSZ. Binds root as well.
class FileSizeLimitScope {
public:
    explicit FileSizeLimitScope(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimitScope() {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimitScope(const FileSizeLimitScope&) = delete;
    FileSizeLimitScope& operator=(const FileSizeLimitScope&) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

} // namespace kindrel::test

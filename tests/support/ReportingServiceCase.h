#pragma once

#include "foundation/LogCapture.h"
#include "foundation/TimeScale.h"
#include "support/RecordingBackend.h"
#include "support/TestEnvironment.h"

#include <memory>

namespace kindrel::test {

// What each case of a reporting service starts from: clean stores, a test-owned backend, a
// fresh instance of the service of its own, this computer paired with the test device, and
// the log from then on. No 60-second timer fires while a case runs. A test class derives from
// it and calls startCase() in init() and endCase() in cleanup().
template <typename Service> class ReportingServiceCase {
protected:
    void startCase() {
        setTimeScaleForTesting(1);
        resetStores();
        m_backend = std::make_unique<RecordingBackend>();
        m_service = std::make_unique<Service>();
        pairWithTestDevice();
        m_log = std::make_unique<LogCapture>();
    }
    void endCase() {
        m_service.reset();
        m_backend.reset();
        m_log.reset();
        setTimeScaleForTesting(0);
    }

    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<RecordingBackend> m_backend;
    std::unique_ptr<Service> m_service;
};

} // namespace kindrel::test

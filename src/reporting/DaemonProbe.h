#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace kindrel {

// Whether the daemon accepts connections on its socket: connects (peer checked) and closes
// at once, exchanging nothing. The blocking connect runs on the shared thread pool; the
// task resumes on the caller's thread.
QCoro::Task<bool> probeDaemonSocket(QString socketPath);

} // namespace kindrel

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace kindrel {

// Replaces the file at `path` with `contents`, so that a reader sees either the old file or
// the complete new one. The new content goes to a temporary file in the same directory that
// carries `mode` before its first byte is written, is flushed to disk and then renamed over
// the old file. On failure the old file is left as it was and the temporary file is removed.
// Returns a description of the failure, or nothing on success.
std::optional<QString> replaceFileAtomically(const QString& path, const QByteArray& contents,
                                             mode_t mode);

} // namespace kindrel

// The credentials file as found on disk, whatever it holds: reading fails only with
// JsonReadError or "not an object of strings", and credentials that read are written back
// in a form that reads the same.

#include "FuzzCheck.h"

#include "credentials/CredentialsFile.h"
#include "foundation/JsonReadError.h"

using namespace kindrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::optional<QMap<QString, QString>> credentials;
    try {
        credentials = decodeCredentials(bytes);
    } catch (const JsonReadError&) {
        return 0;
    }
    if (!credentials)
        return 0;
    const std::optional<QByteArray> written = encodeCredentials(*credentials);
    FUZZ_CHECK(written.has_value()); // what was read can always be stored again
    FUZZ_CHECK(written->endsWith('\n'));
    FUZZ_CHECK(decodeCredentials(*written) == credentials);
    return 0;
}

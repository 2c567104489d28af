#pragma once

#include <QString>

#include <optional>

namespace kindrel::test {

// A throw-away certificate authority and a server certificate it signed for 127.0.0.1 and
// localhost, made with the openssl command at test time. All files are PEM.
struct TestCertificates {
    QString caCertificatePath;
    QString serverCertificatePath;
    QString serverKeyPath;
};

// Writes the files into the directory; nullopt (with a warning) if openssl fails.
std::optional<TestCertificates> makeTestCertificates(const QString& directory);

} // namespace kindrel::test

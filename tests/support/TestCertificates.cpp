/*
 * Builds a small certificate chain by running openssl three times: a self-signed authority, a
 * server key with its signing request, then the certificate signed from that request. The steps
 * depend on each other's files, and the first failure stops the chain.
 */
#include "support/TestCertificates.h"

#include "support/TestTimeouts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtDebug>

namespace kindrel::test {

namespace {

// Blocks until openssl ends or kWaitMs passes; a program that cannot be started fails the same
// check. Merged channels put its error output into the warning.
bool openssl(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(kWaitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning().noquote() << "openssl" << arguments.join(QLatin1Char(' '))
                             << "failed:" << process.readAll();
        return false;
    }
    return true;
}

} // namespace

std::optional<TestCertificates> makeTestCertificates(const QString& directory) {
    const QDir dir(directory);
    const auto file = [&dir](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    // -nodes leaves the key unencrypted, so openssl does not stop to ask for a passphrase.
    const QStringList ecKey = {
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

    QFile extensions(file("server.ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        return std::nullopt;
    // Clients match the host against subjectAltName, so both the address and the name are listed.
    extensions.write("basicConstraints=CA:FALSE\n"
                     "keyUsage=critical,digitalSignature\n"
                     "extendedKeyUsage=serverAuth\n"
                     "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    // Flushes the buffered text to disk before openssl reads the file.
    extensions.close();

    TestCertificates result{file("ca.pem"), file("server.pem"), file("server.key")};
    const bool made =
        openssl(QStringList{"req", "-x509", "-days", "2", "-subj", "/CN=Kindrel Test CA", "-addext",
                            "basicConstraints=critical,CA:TRUE", "-addext",
                            "keyUsage=critical,keyCertSign,cRLSign", "-keyout", file("ca.key"),
                            "-out", result.caCertificatePath} +
                ecKey) &&
        openssl(QStringList{"req", "-subj", "/CN=127.0.0.1", "-keyout", result.serverKeyPath,
                            "-out", file("server.csr")} +
                ecKey) &&
        openssl({"x509", "-req", "-days", "2", "-in", file("server.csr"), "-CA",
                 result.caCertificatePath, "-CAkey", file("ca.key"), "-CAcreateserial", "-extfile",
                 file("server.ext"), "-out", result.serverCertificatePath});
    if (!made)
        return std::nullopt;
    return result;
}

} // namespace kindrel::test

#include "backend/HttpClient.h"

#include "foundation/AppConfig.h"
#include "foundation/Log.h"
#include "foundation/TimeScale.h"

#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <array>

namespace kindrel {

namespace {

using Code = HttpTransportError::Code;

// The CAs of KINDREL_EXTRA_CA_CERTS, read once per configured path.
const QList<QSslCertificate>& extraCaCertificates() {
    static std::optional<QString> loadedPath;
    static QList<QSslCertificate> certificates;
    const QString& path = AppConfig::current().extraCaCertsPath;
    if (loadedPath != path) {
        loadedPath = path;
        certificates = path.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(path);
        if (!path.isEmpty() && certificates.isEmpty())
            log::app.error(
                QStringLiteral("No certificate could be read from KINDREL_EXTRA_CA_CERTS "
                               "(%1)")
                    .arg(path));
    }
    return certificates;
}

// The system's trusted CAs plus the extra ones; the peer is always verified.
QSslConfiguration verifyingTlsConfiguration() {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(extraCaCertificates());
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

Code transportCode(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::TimeoutError:
        return Code::timedOut;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return Code::notConnectedToInternet;
    case QNetworkReply::HostNotFoundError:
        return Code::cannotFindHost;
    case QNetworkReply::ConnectionRefusedError:
        return Code::cannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
        return Code::networkConnectionLost;
    default:
        return Code::other;
    }
}

// Network-layer and proxy failures; the higher codes only name an HTTP status.
bool isTransportFailure(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// Follows one reply until it finishes: gathers its body up to the size limit and aborts it
// when the deadline passes or the body grows too large. Releases the reply when destroyed.
class ReplyWatch {
public:
    ReplyWatch(QNetworkReply* reply, std::chrono::milliseconds timeout)
        : m_reply(reply) {
        m_connections = {
            QObject::connect(reply, &QNetworkReply::metaDataChanged, [this] { checkLength(); }),
            QObject::connect(reply, &QIODevice::readyRead, [this] { take(); }),
            QObject::connect(&m_deadline, &QTimer::timeout, [this] { giveUp(m_timedOut); }),
        };
        m_deadline.setSingleShot(true);
        m_deadline.start(timeout);
    }
    ~ReplyWatch() {
        for (const auto& connection : m_connections)
            QObject::disconnect(connection);
        m_reply->deleteLater();
    }
    ReplyWatch(const ReplyWatch&) = delete;
    ReplyWatch& operator=(const ReplyWatch&) = delete;

    // Called once the reply has finished: the rest of the body.
    void finish() {
        m_deadline.stop();
        take();
    }
    bool timedOut() const { return m_timedOut; }
    bool tooLarge() const { return m_tooLarge; }
    const QByteArray& body() const { return m_body; }

private:
    void checkLength() {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > HttpClient::kMaxBodyBytes)
            giveUp(m_tooLarge);
    }
    void take() {
        if (m_timedOut || m_tooLarge)
            return;
        m_body += m_reply->read(HttpClient::kMaxBodyBytes + 1 - m_body.size());
        if (m_body.size() > HttpClient::kMaxBodyBytes) {
            m_body.clear();
            giveUp(m_tooLarge);
        }
    }
    // The abort is queued: it finishes the reply, which resumes the awaiting coroutine and
    // ends this watch, and that must not happen inside one of the watch's own handlers.
    void giveUp(bool& reason) {
        if (!m_reply->isRunning() || m_timedOut || m_tooLarge)
            return;
        reason = true;
        QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }

    QNetworkReply* m_reply;
    QTimer m_deadline;
    QByteArray m_body;
    bool m_timedOut = false;
    bool m_tooLarge = false;
    std::array<QMetaObject::Connection, 3> m_connections;
};

// The connection manager of the clients alive now, made by the first and gone with the last.
std::shared_ptr<QNetworkAccessManager> sharedManager() {
    static std::weak_ptr<QNetworkAccessManager> shared;
    if (std::shared_ptr<QNetworkAccessManager> manager = shared.lock())
        return manager;
    auto manager = std::make_shared<QNetworkAccessManager>();
    // A redirect is followed only within the same scheme, host and port, so it can neither
    // leave https nor carry the bearer token to another host.
    manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    shared = manager;
    return manager;
}

} // namespace

HttpClient::HttpClient(std::chrono::milliseconds perRequestTimeout)
    : m_perRequestTimeout(perRequestTimeout)
    , m_manager(sharedManager()) {}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    if (const QString problem = AppConfig::checkBackendUrl(request.url.toString());
        !problem.isEmpty())
        throw HttpTransportError(Code::other, problem);

    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    if (request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        networkRequest.setSslConfiguration(verifyingTlsConfiguration());

    QNetworkReply* reply = nullptr;
    if (request.jsonBody) {
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader,
                                 QByteArrayLiteral("application/json"));
        const QByteArray body = QByteArray::fromStdString(request.jsonBody->dump());
        reply = m_manager->sendCustomRequest(networkRequest, request.method, body);
    } else {
        reply = m_manager->sendCustomRequest(networkRequest, request.method);
    }

    ReplyWatch watch(reply, scaled(std::min(request.timeout, m_perRequestTimeout)));
    co_await reply;
    watch.finish();

    if (watch.timedOut())
        throw HttpTransportError(Code::timedOut, QStringLiteral("The request timed out."));
    if (watch.tooLarge())
        throw HttpTransportError(
            Code::other,
            QStringLiteral("The server's answer is larger than %1 bytes.").arg(kMaxBodyBytes));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportFailure(reply->error()) ||
        (reply->error() != QNetworkReply::NoError && !status.isValid()))
        throw HttpTransportError(transportCode(reply->error()), reply->errorString());
    co_return HttpResponse{status.isValid() ? status.toInt() : 0, watch.body()};
}

} // namespace kindrel

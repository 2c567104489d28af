/*
 * Sends the device's push token to the backend and withdraws it again, with one send per call and
 * no retry loop of its own. A token counts as pending while it differs from the last acknowledged
 * one, so success is recorded by storing the sent value, and a failure leaves the two unequal for
 * a later call. Both coroutines read the credentials afresh, build a request, suspend on the
 * network, and touch members afterwards only if the service still exists.
 */
#include "reporting/PushTokenService.h"

#include "foundation/Log.h"
#include "backend/DeviceRequest.h"

#include <QPointer>

namespace kindrel {

PushTokenService& PushTokenService::shared() {
    static PushTokenService* instance = new PushTokenService; // lives as long as the process
    return *instance;
}

PushTokenService::PushTokenService()
    : m_http(std::make_shared<HttpClient>(kDeviceClientTimeout)) {}

void PushTokenService::setLocalToken(std::optional<QString> token) {
    m_localToken = std::move(token);
    emit changed();
}

void PushTokenService::setLastUploadedToken(std::optional<QString> token) {
    m_lastUploadedToken = std::move(token);
    emit changed();
}

void PushTokenService::setEnabled(bool enabled) {
    m_isEnabled = enabled;
    emit changed();
}

bool PushTokenService::hasPendingToken() const {
    // Comparing the optionals also covers the first upload: a local token against an empty
    // uploaded one is unequal, hence pending. Without a local token the result is false, even if
    // an uploaded one is remembered.
    return m_localToken && m_localToken != m_lastUploadedToken;
}

QCoro::Task<void> PushTokenService::uploadTokenIfNeeded() {
    if (!m_isEnabled || !hasPendingToken())
        co_return;
    // The token this upload sends; a token delivered meanwhile is the next upload's.
    const QString token = *m_localToken;
    const std::optional<DeviceCredentials> credentials = DeviceCredentials::read();
    if (!credentials) {
        log::pushToken.info(QStringLiteral("Not paired yet, deferring push token upload"));
        co_return;
    }
    std::optional<HttpRequest> request =
        deviceRequest(BackendEndpoint::uploadPushToken(credentials->deviceId), *credentials,
                      nlohmann::json{{"push_token", token.toStdString()}});
    if (!request)
        co_return;

    // The service may be destroyed while this coroutine is suspended; the QPointer then reads
    // null, and no member may be used after the wait without checking it.
    const QPointer<PushTokenService> self(this);
    const std::optional<HttpResponse> response = co_await sendDeviceRequest(
        m_http, std::move(*request),
        {log::pushToken, LogLevel::Error, QStringLiteral("Push token upload error")});
    // A status of 0 is handled like a missing response: nothing more is logged here and the token
    // stays pending.
    if (!response || !self || response->statusCode == 0)
        co_return;

    switch (response->statusCode) {
    case 200:
        // Stores the value that was sent, not m_localToken. If A was sent and B arrived during the
        // wait, A is recorded, B differs from it, and B is still pending.
        setLastUploadedToken(token);
        log::pushToken.info(QStringLiteral("Push token uploaded successfully"));
        break;
    case 401:
    case 404:
        log::pushToken.error(
            QStringLiteral("Push token upload rejected (HTTP %1)").arg(response->statusCode));
        break;
    case 409:
        log::pushToken.error(QStringLiteral("Push token upload: platform mismatch (HTTP 409)"));
        break;
    default:
        log::pushToken.error(
            QStringLiteral("Push token upload failed (HTTP %1)").arg(response->statusCode));
        break;
    }
}

QCoro::Task<void> PushTokenService::deleteToken() {
    // Comes before the first suspension, so an uploadTokenIfNeeded() call made while the delete is
    // under way returns at its first check.
    setEnabled(false);
    const std::optional<DeviceCredentials> credentials = DeviceCredentials::read();
    if (!credentials)
        co_return;
    std::optional<HttpRequest> request =
        deviceRequest(BackendEndpoint::deletePushToken(credentials->deviceId), *credentials);
    if (!request)
        co_return;

    const QPointer<PushTokenService> self(this);
    const std::optional<HttpResponse> response = co_await sendDeviceRequest(
        m_http, std::move(*request),
        {log::pushToken, LogLevel::Error, QStringLiteral("Push token delete error")});
    if (response && response->statusCode != 0)
        log::pushToken.info(
            QStringLiteral("Push token deleted (HTTP %1)").arg(response->statusCode));
    if (!self)
        co_return;
    // Whatever the backend said, the attempt is over: the next upload needs a new delivery.
    setLocalToken(std::nullopt);
    // Cleared second because each setter emits changed(). With the local token already gone,
    // hasPendingToken() is false at both signals; in the reverse order an observer could briefly
    // see the old token as pending again.
    setLastUploadedToken(std::nullopt);
}

} // namespace kindrel

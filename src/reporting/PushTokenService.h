#pragma once

#include "backend/HttpClient.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kindrel {

// Keeps the push token the platform delivered, uploads it for the paired device until the
// backend has accepted it, and deletes it from the backend on unpairing or revocation. Lives
// on the main thread; every assignment to a property emits changed().
class PushTokenService : public QObject {
    Q_OBJECT
public:
    static PushTokenService& shared();

    // A fresh service (tests); the app uses shared().
    PushTokenService();

    // The current token as lower-case hex text; set when the platform delivers one.
    std::optional<QString> localToken() const { return m_localToken; }
    void setLocalToken(std::optional<QString> token);
    // The token the backend last accepted with HTTP 200.
    std::optional<QString> lastUploadedToken() const { return m_lastUploadedToken; }
    // Uploads are permitted; deleteToken() turns them off until a pairing turns them on.
    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled);
    // A token is present that the backend has not accepted yet.
    bool hasPendingToken() const;
    // A new pairing replaced the device the backend accepted the token for: the token is
    // pending again, so the new device gets it with the next upload.
    void forgetUploadedToken() { setLastUploadedToken(std::nullopt); }

    // Uploads a pending token once, if uploads are on and the device is paired. Handles and
    // logs its own failures; the token stays pending unless the backend answered 200.
    QCoro::Task<void> uploadTokenIfNeeded();
    // Turns uploads off and, when paired, deletes the token from the backend; after any
    // answer or failure it forgets both tokens. Never throws.
    QCoro::Task<void> deleteToken();

signals:
    void changed();

private:
    void setLastUploadedToken(std::optional<QString> token);

    std::shared_ptr<HttpClient> m_http;
    std::optional<QString> m_localToken;
    std::optional<QString> m_lastUploadedToken;
    bool m_isEnabled = true;
};

} // namespace kindrel

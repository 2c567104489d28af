/*
 * Gives pairing failures one throwable type. The static makers wrap a case in the variant, and a
 * catcher can ask is<T>() which case it holds or show the text. Three cases carry data, two of
 * them a message and one a status number, while the other five say everything by their type.
 */
#pragma once

#include <QString>

#include <exception>
#include <string>
#include <variant>

namespace kindrel {

// The texts that travel inside networkError and storageError.
namespace PairingMessage {
// Thrown by answerOrThrow when a request ends with neither a response nor a transport error.
inline const QString invalidUrl = QStringLiteral("Invalid URL");
inline const QString invalidResponse = QStringLiteral("Invalid response");
inline const QString tooManyAttempts =
    QStringLiteral("Too many attempts. Please wait and try again.");
inline const QString invalidRequestFormat = QStringLiteral("Invalid request format");
inline const QString failedToStoreDeviceToken = QStringLiteral("Failed to store device token");
// Thrown by saveCredentials after it has removed the token and device id that pairDevice stored.
inline const QString failedToStoreConfigCode = QStringLiteral("Failed to store config code");
// The system's secure random source failed, so no device token could be made; travels in a
// networkError, whose description is the message itself.
inline const QString secureRandomUnavailable =
    QStringLiteral("Could not create a secure device token. Please try again.");
} // namespace PairingMessage

// Every pairing failure the pairing window shows. A tagged variant; what() and description()
// are the user-facing text.
class PairingError : public std::exception {
public:
    struct NetworkError {
        QString message;
        bool operator==(const NetworkError&) const = default;
    };
    struct ServerError {
        int status = 0;
        bool operator==(const ServerError&) const = default;
    };
    struct StorageError {
        QString message;
        bool operator==(const StorageError&) const = default;
    };
    struct InvalidCode {
        bool operator==(const InvalidCode&) const = default;
    };
    struct CodeExpired {
        bool operator==(const CodeExpired&) const = default;
    };
    struct CodeAlreadyUsed {
        bool operator==(const CodeAlreadyUsed&) const = default;
    };
    struct DeviceLimitReached {
        bool operator==(const DeviceLimitReached&) const = default;
    };
    struct DeviceRevoked {
        bool operator==(const DeviceRevoked&) const = default;
    };
    using Case = std::variant<NetworkError, ServerError, StorageError, InvalidCode, CodeExpired,
                              CodeAlreadyUsed, DeviceLimitReached, DeviceRevoked>;

    explicit PairingError(Case value);

    static PairingError networkError(const QString& message) {
        return PairingError(NetworkError{message});
    }
    static PairingError serverError(int status) { return PairingError(ServerError{status}); }
    static PairingError storageError(const QString& message) {
        return PairingError(StorageError{message});
    }
    static PairingError invalidCode() { return PairingError(InvalidCode{}); }
    static PairingError codeExpired() { return PairingError(CodeExpired{}); }
    static PairingError codeAlreadyUsed() { return PairingError(CodeAlreadyUsed{}); }
    static PairingError deviceLimitReached() { return PairingError(DeviceLimitReached{}); }
    static PairingError deviceRevoked() { return PairingError(DeviceRevoked{}); }

    const Case& value() const { return m_value; }
    // T must be one of the eight alternatives of Case, or the call does not compile.
    template <typename T> bool is() const { return std::holds_alternative<T>(m_value); }

    QString description() const { return QString::fromStdString(m_description); }
    // The pointer belongs to this object, so it is valid only while the error lives and is not
    // assigned a new value.
    const char* what() const noexcept override { return m_description.c_str(); }

    // Compares the case and its payload, not the text: serverError(500) equals another
    // serverError(500) but differs from serverError(503), and two invalidCode() values are equal.
    bool operator==(const PairingError& other) const { return m_value == other.m_value; }

private:
    Case m_value;
    // Kept as a member so that what() can return a pointer without building a string; an
    // allocation failure there would end the program, because what() is noexcept.
    std::string m_description;
};

} // namespace kindrel

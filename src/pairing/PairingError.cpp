/*
 * Turns each kind of pairing error into the text a user reads. The text is built once, when the
 * error is constructed, and stored beside the value as a UTF-8 std::string.
 */
#include "pairing/PairingError.h"

namespace kindrel {

namespace {

// Joins the lambdas' call operators into one overload set, from which std::visit picks by the type
// of the case held. A new case without a handler fails to compile.
template <typename... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };
// Spelled out for compilers without aggregate deduction (clang before 17).
template <typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

QString describe(const PairingError::Case& value) {
    using E = PairingError;
    // std::visit needs the same return type from each handler, here QString.
    return std::visit(
        Overloaded{
            [](const E::NetworkError& e) { return e.message; },
            [](const E::ServerError& e) {
                return QStringLiteral("Server error (code %1). Please try again later.")
                    .arg(e.status);
            },
            [](const E::StorageError& e) { return QStringLiteral("Storage error: ") + e.message; },
            [](const E::InvalidCode&) {
                return QStringLiteral("Invalid code. Please check and try again.");
            },
            [](const E::CodeExpired&) {
                return QStringLiteral("This code has expired. Request a new one.");
            },
            [](const E::CodeAlreadyUsed&) {
                return QStringLiteral("This code has already been used. Request a new one.");
            },
            [](const E::DeviceLimitReached&) {
                return QStringLiteral("Device limit reached for this profile.");
            },
            [](const E::DeviceRevoked&) {
                return QStringLiteral("Device was revoked by an admin. Contact them to re-pair.");
            },
        },
        value);
}

} // namespace

// The text is made from m_value because value has been moved from by then. Members are initialised
// in the order the class declares them, so m_value must stay declared ahead of m_description.
PairingError::PairingError(Case value)
    : m_value(std::move(value))
    , m_description(describe(m_value).toStdString()) {}

} // namespace kindrel

#pragma once

#include <QString>

#include <stdexcept>

namespace kindrel {

// A backend request that got no usable HTTP answer. The code tells apart the conditions the
// app words differently to the user; what() / description() is the network layer's own text.
class HttpTransportError : public std::runtime_error {
public:
    enum class Code {
        timedOut,
        notConnectedToInternet,
        cannotFindHost, // host not found or the DNS lookup failed
        cannotConnectToHost,
        networkConnectionLost,
        other,
    };

    HttpTransportError(Code code, const QString& description)
        : std::runtime_error(description.toStdString())
        , m_code(code) {}

    Code code() const { return m_code; }
    QString description() const { return QString::fromUtf8(what()); }

private:
    Code m_code;
};

} // namespace kindrel

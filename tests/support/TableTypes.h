#pragma once

// The types that the data tables of several tests hold, declared once: Qt Test's columns need a
// declared meta-type, and a declaration may appear only once in a unit, which a unity build
// shares between tests.

#include "HttpServer.h"
#include "backend/HttpTransportError.h"
#include "daemon/DaemonProtocol.h"

#include <QMetaType>
#include <QString>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(kindrel::HttpServer::Reply)
Q_DECLARE_METATYPE(kindrel::HttpTransportError::Code)
Q_DECLARE_METATYPE(kindrel::UpdateLifecycle)

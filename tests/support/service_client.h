#pragma once

// A service client of a service a test started: its origin for the calls made before an
// account exists and for the connectivity check, its CA trusted. For suites that link the
// service client.

#include "api/api.h"

#include <QString>

namespace tamrik::test {

inline Api clientOf(const QString& origin, const QString& caFile) {
    return Api(origin, origin + QStringLiteral("/generate_204"), caFile);
}

} // namespace tamrik::test

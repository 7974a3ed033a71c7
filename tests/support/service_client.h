#pragma once

// Points the app's service client at a service a test started: its origin for every
// account operation and the connectivity check, and its CA as trusted. For suites that
// link the service client.

#include "api/api.h"

#include <QString>

namespace tamrik::test {

inline void useService(const QString& origin, const QString& caFile) {
    Api::addTrustedCa(caFile);
    Api::setServiceUrl(origin);
    Api::setCheckUrl(origin + QStringLiteral("/generate_204"));
}

} // namespace tamrik::test

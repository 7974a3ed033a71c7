#pragma once

#include "base/error.h"

namespace tamrik {

// A refusal of the service: the text to show and the HTTP status (0 when a success
// reply was unusable). Its text form is the message alone.
class ApiError : public AppError {
public:
    ApiError(QString message, int status) : AppError(std::move(message)), httpStatus(status) {}
    int status() const noexcept { return httpStatus; }

private:
    int httpStatus;
};

// No usable reply: no connection, a failed TLS check, or no whole reply in time. Its text
// is our own and never carries the request's address (which carries the account token).
class NetworkError : public AppError {
public:
    NetworkError(QString message, bool timedOut) : AppError(std::move(message)), outOfTime(timedOut) {}
    bool timedOut() const noexcept { return outOfTime; }

private:
    bool outOfTime;
};

} // namespace tamrik

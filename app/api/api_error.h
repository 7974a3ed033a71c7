#pragma once

#include "base/error.h"

namespace tamrik {

// A refusal of the service: the text to show and the HTTP status (0 when a success
// reply was unusable). Its text form is the message alone.
class ApiError : public AppError {
public:
    ApiError(QString message, int status) : AppError(std::move(message)), code(status) {}
    int status() const noexcept { return code; }

private:
    int code;
};

} // namespace tamrik

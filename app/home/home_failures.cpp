#include "home_failures.h"

#include "api/api_error.h"
#include "base/error.h"

namespace tamrik::homeFailure {

int apiStatus(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const ApiError& api) {
        return api.status();
    } catch (...) {
        return -1;
    }
}

QString serviceMessage(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const ApiError& api) {
        return api.message();
    } catch (...) {
        return errorMessage(e);
    }
}

bool isTypeError(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const TypeError&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString textForm(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const AppError& app) {
        return app.message();
    } catch (...) {
        return errorMessage(e); // a library's words are never shown
    }
}

} // namespace tamrik::homeFailure

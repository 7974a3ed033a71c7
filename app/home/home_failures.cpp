/*
 * Sorts a caught failure by rethrowing it into typed catch clauses; the pointer must hold an
 * exception, since rethrowing a null one is undefined.
 */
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

bool isTypeError(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const TypeError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace tamrik::homeFailure

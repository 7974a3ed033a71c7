#pragma once

#include <QString>
#include <exception>

// How the home controller reads a failure it caught.
namespace tamrik::homeFailure {

// The status of a service refusal, or -1 for any other failure.
int apiStatus(std::exception_ptr e);
// What the service said, as it said it: a refusal's message is shown whole (only the
// error text of a failed connect drops a leading "Exception: "). Anything else gives its
// error text.
QString serviceMessage(std::exception_ptr e);
// Whether the failure is an answer that could not be read.
bool isTypeError(std::exception_ptr e);
// A failure's text form as it is, with no marker removed.
QString textForm(std::exception_ptr e);

} // namespace tamrik::homeFailure

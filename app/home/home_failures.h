#pragma once

#include <QString>
#include <exception>

// How the home controller reads a failure it caught.
namespace tamrik::homeFailure {

// The status of a service refusal, or -1 for any other failure.
int apiStatus(std::exception_ptr e);
// Whether the failure is an answer that could not be read.
bool isTypeError(std::exception_ptr e);

} // namespace tamrik::homeFailure

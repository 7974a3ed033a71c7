#pragma once

#include <QCoroTask>

namespace tamrik {

// Lets a routine run on by itself once its caller returns. Every routine started this way
// holds a QPointer to the object it belongs to and checks it after each wait, so it may
// outlive that object safely.
inline void detach(QCoro::Task<> task) {
    (void)task;
}

} // namespace tamrik

// The machine GUID read from reg's output, whatever reg printed: an answer is one word
// found in the output after the value's name and type.
#include "fuzz_check.h"

#include "device/device.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString out = QString::fromLocal8Bit(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString guid = tamrik::Device::guidIn(out);
    if (guid.isEmpty())
        return 0;
    FUZZ_CHECK(out.contains(guid));
    FUZZ_CHECK(out.contains(QStringLiteral("REG_SZ")));
    // The pattern's \S is the ASCII sense of white space: a no-break space may stay inside.
    for (const QChar c : guid)
        FUZZ_CHECK(!QStringLiteral(" \t\r\n\f\v").contains(c));
    return 0;
}

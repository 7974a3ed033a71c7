#pragma once

// What the whole-file writer asks of Windows so that a file reaches the disk before it
// takes the old one's place, apart from Qt so that the host's checks can run it under Wine.
#include <string>

namespace tamrik {

// Flushes the file open under the C runtime descriptor to the disk (FlushFileBuffers).
bool flushToDisk(int fd);

// Renames from over to (replacing it), the rename itself written through to the disk.
bool replaceWrittenThrough(const std::wstring& from, const std::wstring& to);

// The text of the calling thread's last system error.
std::wstring lastSystemError();

} // namespace tamrik

#pragma once

// The engine's processes as Windows itself knows them: by the full path of each one's
// executable, which the console tools cannot tell. Apart from Qt, so that the host's
// checks can run it under Wine.
#include <string>

namespace tamrik {

// Whether two paths name the same file the way Windows compares them: whole, without
// regard to case, either separator, with or without the "\\?\" prefix.
bool samePath(const std::wstring& a, const std::wstring& b);

// A process opened to be asked for its executable and ended; closed when this goes.
// The open handle also keeps Windows from giving its id to another process meanwhile.
class ProcessHandle {
public:
    explicit ProcessHandle(unsigned long pid);
    ~ProcessHandle();
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    // Whether the process could be opened at all (it exists and we may end it).
    bool open() const { return handle != nullptr; }
    // Whether it still runs from that executable.
    bool runsFrom(const std::wstring& exe) const;
    // Ends it by force; Windows finishes that on its own a moment later.
    void terminate();
    // Whether it is gone, waiting up to waitMs for that.
    bool gone(unsigned waitMs) const;

private:
    void* handle = nullptr;
};

// Ends every process running from exe (the image name first, then the whole path),
// never the calling one, and waits up to waitMs in all for them to be gone. Answers how
// many were ended and gone.
int endRunningFrom(const std::wstring& exe, unsigned waitMs);

} // namespace tamrik

#pragma once

// windows.h goes first: the other system headers need it.
#include <windows.h>

// One run per user session: the first run holds a named mutex; a later start finds the
// first run's window, asks it to come forward and ends, so two runs never watch the same
// engine and files.
class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this is the first run; otherwise the first run's window was asked to come
    // forward (when it could be found within a few seconds).
    bool claim();

    // The message a later start posts to the first run's window.
    static UINT bringForwardMessage();

private:
    HANDLE mutex = nullptr;
};

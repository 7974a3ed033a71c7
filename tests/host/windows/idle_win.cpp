// A program that only waits (two minutes at most), started under other names by the
// host's checks as a process to be ended or left alone.
#include <windows.h>

int wmain() {
    ::Sleep(120000);
    return 0;
}

#pragma once

#include <string>
#include <vector>

// Opens a console of the process's own and points the standard streams at it (when run
// under a debugger without a console to attach to).
void attachDebugConsole();

// The process's command-line arguments without the program path, as UTF-8; empty when
// the command line cannot be split.
std::vector<std::string> commandLineArguments();

// UTF-8 of a UTF-16 text; empty for no text and for text that is not valid UTF-16.
std::string utf8FromWide(const wchar_t* utf16);

// tamrik.exe: prepares the process, opens the main window with the engine in it and runs
// the message loop until the window is closed.
#include "engine_project.h"
#include "engine_window.h"
#include "module_interface.h"
#include "single_instance.h"
#include "utils.h"

#include <algorithm>
#include <cstdlib>
// clang-format off
// windows.h goes first: the other system headers need it.
#include <windows.h>
#include <objbase.h>
// clang-format on

int APIENTRY wWinMain(_In_ HINSTANCE, _In_opt_ HINSTANCE, _In_ wchar_t*, _In_ int) {
    // A console when started from one, or a new one under a debugger.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent())
        attachDebugConsole();

    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // A start while a run is under way brings that run's window forward and ends.
    SingleInstance instance;
    if (!instance.claim()) {
        ::CoUninitialize();
        return EXIT_SUCCESS;
    }

    EngineProject project(L"data");
    const auto arguments = commandLineArguments();
    project.setEntryArguments(arguments);

    EngineWindow window(project);
    window.setStartHidden(std::find(arguments.begin(), arguments.end(),
                                    std::string(TAMRIK_START_HIDDEN_ARG)) != arguments.end());
    const Win32Window::Point origin{10, 10};
    const Win32Window::Size size{460, 820};
    window.setSmallestContent({360, 560});
    if (!window.open(L"Тамрик", origin, size))
        return EXIT_FAILURE;
    window.setQuitWhenClosed(true);

    MSG message;
    // GetMessageW gives -1 on failure: that ends the loop too rather than spinning.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }

    ::CoUninitialize();
    return EXIT_SUCCESS;
}

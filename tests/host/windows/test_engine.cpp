// A stand-in for the engine layer on Windows, with the same exports: it records what the
// host gives it, makes a child window for the view, and after a short while calls the
// next-frame callback, noting whether the main window was visible before and after.
// Then it closes the main window, so a run ends by itself.
#include "engine_api.h"
#include "record.h"

#include <map>
// clang-format off
// windows.h goes first: the other system headers need it.
#include <windows.h>
#include <shellscalingapi.h>
// clang-format on
#include <string>
#include <vector>

// A null handler marks a name that was asked for but not set up; TamrikEngineCallPlugin treats it
// like an unknown name. userData goes back to the handler as its first argument.
struct TamrikRegistrar_ {
    TamrikPluginHandler handler = nullptr;
    void* userData = nullptr;
};

// Belongs to the caller until TamrikViewControllerCreate takes it over. plugins is a std::map
// because its entries stay put when others are added, so registrar pointers already handed out
// remain valid.
struct TamrikEngine_ {
    std::wstring module;
    std::vector<std::pair<TamrikFrameCallback, void*>> callbacks;
    std::map<std::string, TamrikRegistrar_> plugins;
};

// Owns the engine and both windows. view starts as a child of holder; code that needs the main
// window asks for the view's root ancestor, so it follows the view into whatever window it is put.
struct TamrikViewController_ {
    TamrikEngine_* engine = nullptr;
    HWND holder = nullptr;
    HWND view = nullptr;
};

namespace {

constexpr UINT_PTR frameTimer = 1;
constexpr UINT_PTR forwardTimer = 2;
// The latest controller made, cleared when that one is destroyed. It lets drawFrame and callWindow
// reach the engine, since a window procedure is handed no controller.
TamrikViewController_* current = nullptr;

std::wstring executableFolder() {
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/"));
}

// The length from the first call counts the ending null: "abc" gives n = 4 and a string of 3, and
// the second call writes its null over the string's own terminator. A failed conversion gives an
// empty string.
std::wstring wide(const char* utf8) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring out(size_t(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
    return out;
}

// Building a std::string from a null pointer is undefined, so null fields are recorded as a word
// instead.
std::string str(const char* s) {
    return s ? s : "(null)";
}

void recordPlacement(const std::string& prefix, HWND top, HWND view) {
    RECT r{};
    ::GetWindowRect(top, &r);
    RECT client{};
    ::GetClientRect(top, &client);
    RECT own{};
    ::GetWindowRect(view, &own);
    recordLine(prefix + "window " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
               std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top));
    // Compares sizes, not positions: a client rectangle starts at 0,0, so its right and bottom are
    // already width and height, while the view's rectangle is in screen coordinates.
    recordLine(prefix + "content fills client " +
               ((own.right - own.left == client.right && own.bottom - own.top == client.bottom)
                    ? "yes"
                    : "no"));
}

// What a running window gets from the system: a font change, a theme change, a move to a
// monitor of another scale.
void sendSystemMessages(HWND top, HWND view) {
    ::SendMessageW(top, WM_FONTCHANGE, 0, 0);
    ::SendMessageW(top, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    // 144 dpi is 1.5 times 96, so 690x1230 is a 460x820 window scaled up. A local is enough here
    // because SendMessageW returns after the window has handled the message, which also lets the
    // next record show the result.
    RECT suggested{100, 50, 100 + 690, 50 + 1230};
    ::SendMessageW(top, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    recordPlacement("after dpi change ", top, view);
}

// Runs once per expired frame timer. The state is recorded before the callbacks, since they may
// change the window's visibility, and again after. WM_CLOSE is posted, not sent, so closing starts
// after this function has left the view's procedure.
void drawFrame(HWND view) {
    HWND top = ::GetAncestor(view, GA_ROOT);
    RECT r{};
    ::GetWindowRect(top, &r);
    wchar_t title[64] = {};
    ::GetWindowTextW(top, title, 64);
    wchar_t cls[64] = {};
    ::GetClassNameW(top, cls, 64);
    RECT client{};
    ::GetClientRect(top, &client);
    RECT own{};
    ::GetWindowRect(view, &own);
    recordLine("window " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
               std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top));
    recordLine("title " + utf8Of(title) + " class " + utf8Of(cls));
    recordLine(std::string("content fills client ") +
               ((own.right - own.left == client.right && own.bottom - own.top == client.bottom)
                    ? "yes"
                    : "no"));
    recordLine(std::string("frame drawn, window visible ") +
               (::IsWindowVisible(top) ? "yes" : "no"));
    if (current) {
        // The list is taken out before it is run, so a callback that registers another one adds to
        // the engine's emptied list, not to the one being walked; the new one waits for the next
        // frame.
        auto callbacks = std::move(current->engine->callbacks);
        current->engine->callbacks.clear();
        for (auto& [fn, data] : callbacks)
            fn(data);
    }
    recordLine(std::string("after callback, window visible ") +
               (::IsWindowVisible(top) ? "yes" : "no") + (::IsZoomed(top) ? " maximized" : "") +
               (::IsIconic(top) ? " minimized" : ""));
    sendSystemMessages(top, view);
    ::PostMessageW(top, WM_CLOSE, 0, 0);
}

std::string closeMode() {
    wchar_t mode[32] = {};
    const DWORD n = ::GetEnvironmentVariableW(L"TAMRIK_TEST_CLOSE", mode, 32);
    // The call returns 0 for an unset variable and the needed size, 32 or more, for a value that
    // does not fit; both read as no mode.
    return n > 0 && n < 32 ? utf8Of(mode) : std::string();
}

// False when there is no controller, no handler for "window", or the handler itself refuses.
bool callWindow(const char* method) {
    return current && TamrikEngineCallPlugin(current->engine, "window", method, "");
}

// Serves holder and view alike, as they share a class, but both timers are set on the view.
// Killing the frame timer first makes it fire once per SetTimer.
LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_TIMER && wparam == frameTimer) {
        ::KillTimer(window, frameTimer);
        drawFrame(window);
        return 0;
    }
    // Waits, hidden, for a later start to bring the window forward; then quits.
    if (message == WM_TIMER && wparam == forwardTimer) {
        // While the window is hidden the timer is left running, so this check repeats every 100
        // ms. It is killed before quitting so the line is recorded once.
        HWND top = ::GetAncestor(window, GA_ROOT);
        if (::IsWindowVisible(top)) {
            ::KillTimer(window, forwardTimer);
            recordLine("brought forward, window visible yes");
            callWindow("quit");
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

} // namespace

extern "C" {

unsigned TamrikEngineGetDpiForMonitor(TamrikMonitor monitor) {
    UINT x = 96, y = 96;
    // A failed call falls back to 96, the unscaled dpi, whatever it may have left in x.
    if (FAILED(::GetDpiForMonitor(reinterpret_cast<HMONITOR>(monitor), MDT_EFFECTIVE_DPI, &x, &y)))
        x = 96;
    recordLine("dpi " + std::to_string(x));
    return x;
}

void TamrikEngineInitPlatform(void) {}

TamrikEngineRef TamrikEngineCreate(const TamrikEngineProject* project) {
    // The size is checked before any other field is read, so a project with a shorter layout is
    // refused without reading past its end.
    if (!project || project->struct_size < sizeof(TamrikEngineProject))
        return nullptr;
    recordLine("assets " + str(project->assets_path));
    recordLine("icu " + str(project->icu_data_path));
    recordLine("module " + str(project->module_path));
    // Brackets here and around the arguments make empty strings and outer spaces visible in the
    // record.
    recordLine("entry [" + str(project->entry_name) + "]");
    recordLine("argc " + std::to_string(project->entry_argc));
    for (int i = 0; i < project->entry_argc; ++i)
        recordLine("arg [" + str(project->entry_argv[i]) + "]");
    auto* engine = new TamrikEngine_;
    engine->module = wide(project->module_path);
    return engine;
}

void TamrikEngineDestroy(TamrikEngineRef engine) {
    delete engine;
}

// Takes over the engine: it is deleted here if the module file is missing, otherwise with the
// controller, so the caller must not destroy it after passing it in. A module such as
// "C:\app\x.dll" has its colon at index 1 and is used as it is; "data\x.dll" gets the executable's
// folder in front.
TamrikViewControllerRef TamrikViewControllerCreate(int width, int height, TamrikEngineRef engine) {
    recordLine("controller " + std::to_string(width) + "x" + std::to_string(height));
    if (!engine)
        return nullptr;
    // Relative paths from the executable's folder, as the real engine takes them.
    const std::wstring module = engine->module.size() > 1 && engine->module[1] == L':'
                                    ? engine->module
                                    : executableFolder() + L"\\" + engine->module;
    if (::GetFileAttributesW(module.c_str()) == INVALID_FILE_ATTRIBUTES) {
        recordLine("no module");
        delete engine;
        return nullptr;
    }
    // Registering the class again for a second controller fails harmlessly; the windows then use
    // the class already registered.
    WNDCLASSW cls{};
    cls.lpfnWndProc = viewProc;
    cls.hInstance = ::GetModuleHandleW(nullptr);
    cls.lpszClassName = L"TamrikTestView";
    ::RegisterClassW(&cls);
    auto* controller = new TamrikViewController_;
    controller->engine = engine;
    // A child window needs a parent from the start. This one lacks WS_VISIBLE, so the view stays
    // unseen while it is inside it, despite its own WS_VISIBLE.
    controller->holder = ::CreateWindowExW(0, L"TamrikTestView", L"", WS_POPUP, 0, 0, width, height,
                                           nullptr, nullptr, cls.hInstance, nullptr);
    controller->view =
        ::CreateWindowExW(0, L"TamrikTestView", L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                          controller->holder, nullptr, cls.hInstance, nullptr);
    current = controller;
    return controller;
}

void TamrikViewControllerDestroy(TamrikViewControllerRef controller) {
    if (!controller)
        return;
    // The view is destroyed by itself because it may no longer be a child of holder. The windows
    // go before the engine, which their timers' work uses.
    recordLine("controller destroyed");
    ::DestroyWindow(controller->view);
    ::DestroyWindow(controller->holder);
    if (current == controller)
        current = nullptr;
    delete controller->engine;
    delete controller;
}

TamrikEngineRef TamrikViewControllerGetEngine(TamrikViewControllerRef controller) {
    return controller ? controller->engine : nullptr;
}

// The view handle is the controller's own pointer under another type; TamrikViewGetNativeWindow
// casts it back, so it is valid as long as the controller.
TamrikViewRef TamrikViewControllerGetView(TamrikViewControllerRef controller) {
    return controller ? reinterpret_cast<TamrikViewRef>(controller) : nullptr;
}

void TamrikViewControllerForceRedraw(TamrikViewControllerRef controller) {
    recordLine("redraw");
    // Calling again before the 300 ms are over restarts the same timer, giving one frame, not two.
    if (controller)
        ::SetTimer(controller->view, frameTimer, 300, nullptr);
}

bool TamrikViewControllerHandleTopLevelWindowProc(TamrikViewControllerRef, TamrikNativeWindow,
                                                  unsigned, uintptr_t, intptr_t, intptr_t*) {
    return false;
}

// TAMRIK_TEST_CLOSE names what a module would do: unset, close as usual; "hide-quit",
// hide the window, then quit from the tray; "hide", hide it and wait for a later start.
bool TamrikViewControllerCloseRequested(TamrikViewControllerRef controller) {
    recordLine("close requested");
    const std::string mode = closeMode();
    if (!controller || mode.empty())
        return false;
    // Hiding goes through the "window" plug-in, not ShowWindow; if it is refused, the result is
    // false, as for a usual close.
    if (!callWindow("hide"))
        return false;
    HWND top = ::GetAncestor(controller->view, GA_ROOT);
    recordLine(std::string("close kept, window visible ") + (::IsWindowVisible(top) ? "yes" : "no"));
    // Any mode other than "hide-quit" ends up waiting here, with viewProc polling for the window
    // to be shown.
    if (mode == "hide-quit")
        callWindow("quit");
    else
        ::SetTimer(controller->view, forwardTimer, 100, nullptr);
    return true;
}

TamrikNativeWindow TamrikViewGetNativeWindow(TamrikViewRef view) {
    auto* controller = reinterpret_cast<TamrikViewController_*>(view);
    return controller ? reinterpret_cast<TamrikNativeWindow>(controller->view) : 0;
}

void TamrikEngineSetNextFrameCallback(TamrikEngineRef engine, TamrikFrameCallback callback,
                                      void* userData) {
    recordLine("next-frame callback");
    if (engine && callback)
        engine->callbacks.emplace_back(callback, userData);
}

void TamrikEngineReloadSystemFonts(TamrikEngineRef) {
    recordLine("fonts reloaded");
}

void TamrikEngineResyncOutputStreams(void) {
    recordLine("streams resynced");
}

TamrikRegistrarRef TamrikEngineGetRegistrarForPlugin(TamrikEngineRef engine, const char* name) {
    recordLine("registrar " + str(name));
    // Indexing creates an empty entry on first request; the same name later yields the same
    // pointer, valid until the engine is deleted.
    return engine && name ? &engine->plugins[name] : nullptr;
}

void TamrikRegistrarSetHandler(TamrikRegistrarRef registrar, TamrikPluginHandler handler,
                               void* userData) {
    recordLine(std::string("plug-in handler ") + (handler ? "set" : "cleared"));
    if (registrar)
        *registrar = TamrikRegistrar_{handler, userData};
}

bool TamrikEngineCallPlugin(TamrikEngineRef engine, const char* name, const char* method,
                            const char* argument) {
    if (!engine || !name)
        return false;
    // Uses find, so asking for an unknown plug-in adds no entry.
    const auto it = engine->plugins.find(name);
    return it != engine->plugins.end() && it->second.handler &&
           it->second.handler(it->second.userData, method, argument);
}

} // extern "C"

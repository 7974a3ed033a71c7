/*
 * Runs a top-level Win32 window that hosts one child window and keeps its size, scale and title
 * bar in step with the system. Opening registers a shared window class and creates the window with
 * the object's pointer as creation parameter; the window procedure stores that pointer in the
 * handle's user data and sends later messages to the object's virtual handler. A count of live
 * objects, shared by all of them, decides when the class is unregistered. It is plain static state
 * without locking, so windows belong on one thread.
 */
#include "win32_window.h"

#include "engine_api.h"
#include "resource.h"

// clang-format off
// windows.h goes first: the other system headers need it.
#include <windows.h>
#include <dwmapi.h>
// clang-format on

namespace {

constexpr const wchar_t windowClassName[] = L"RUNNER_WIN32_WINDOW";

// DWMWA_USE_IMMERSIVE_DARK_MODE, missing from older SDK headers.
constexpr DWORD darkModeAttribute = 20;

constexpr const wchar_t themeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t lightThemeValue[] = L"AppsUseLightTheme";

// Counts Win32Window objects, not open handles: an object that was never opened, or is already
// closed, still keeps the class registered.
int liveWindows = 0;
bool classRegistered = false;

// The fraction is cut off, not rounded: 101 at scale 1.25 is 126.25 and gives 126.
int scaled(unsigned int source, double scale) {
    return static_cast<int>(source * scale);
}

// Scales the caption and frame with the monitor's DPI on systems that need asking.
void enableFullDpiSupportIfAvailable(HWND window) {
    HMODULE user32 = ::LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScaling = BOOL WINAPI(HWND);
    // Looked up at run time because older Windows versions don't export it; a direct import would
    // keep the program from starting there.
    auto* enable = reinterpret_cast<EnableNonClientDpiScaling*>(
        reinterpret_cast<void*>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable != nullptr)
        enable(window);
    ::FreeLibrary(user32);
}

} // namespace

class WindowClassRegistrar {
public:
    static const wchar_t* registerClass() {
        if (!classRegistered) {
            WNDCLASSW windowClass{};
            windowClass.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
            windowClass.lpszClassName = windowClassName;
            windowClass.style = CS_HREDRAW | CS_VREDRAW;
            windowClass.cbClsExtra = 0;
            windowClass.cbWndExtra = 0;
            windowClass.hInstance = ::GetModuleHandleW(nullptr);
            windowClass.hIcon = ::LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
            // Without a background brush the system doesn't erase the client area, so what shows
            // there is up to the content.
            windowClass.hbrBackground = nullptr;
            windowClass.lpszMenuName = nullptr;
            windowClass.lpfnWndProc = Win32Window::windowProc;
            ::RegisterClassW(&windowClass);
            classRegistered = true;
        }
        return windowClassName;
    }
    static void unregisterClass() {
        ::UnregisterClassW(windowClassName, nullptr);
        classRegistered = false;
    }
};

Win32Window::Win32Window() {
    ++liveWindows;
}

Win32Window::~Win32Window() {
    // Lowered before close(), so that when the last object goes, close() sees zero and unregisters
    // the class. Virtual calls made from here reach this class's own versions, as the derived part
    // is already gone; a derived class has to release its content in its own destructor.
    --liveWindows;
    close();
}

bool Win32Window::open(const std::wstring& title, const Point& origin, const Size& size) {
    // Reopening drops the earlier window first. The class survives this, since this object itself
    // keeps the count above zero.
    close();
    const wchar_t* className = WindowClassRegistrar::registerClass();

    const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    HMONITOR monitor = ::MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const UINT dpi = TamrikEngineGetDpiForMonitor(reinterpret_cast<TamrikMonitor>(monitor));
    // At 144 DPI the scale is 1.5, so a logical width of 800 becomes 1200 physical pixels.
    const double scale = dpi / 96.0;

    HWND window = ::CreateWindowExW(0, className, title.c_str(), WS_OVERLAPPEDWINDOW,
                                    scaled(origin.x, scale), scaled(origin.y, scale),
                                    scaled(size.width, scale), scaled(size.height, scale), nullptr,
                                    nullptr, ::GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    updateTitleBarTheme(window);
    // windowHandle is already set here: WM_NCCREATE arrives while CreateWindowExW is still
    // running, so the hook can use handle() and clientArea().
    return afterCreate();
}

LRESULT CALLBACK Win32Window::windowProc(HWND window, UINT message, WPARAM wparam,
                                      LPARAM lparam) noexcept {
    // Messages that come before this one find no stored pointer and get default handling. This one
    // goes on to DefWindowProcW as well, whose result lets the creation continue.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        auto* that = static_cast<Win32Window*>(create->lpCreateParams);
        enableFullDpiSupportIfAvailable(window);
        that->windowHandle = window;
    } else if (Win32Window* that = fromHandle(window)) {
        return that->handleWindowMessage(window, message, wparam, lparam);
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::handleWindowMessage(HWND window, UINT message, WPARAM wparam,
                                         LPARAM lparam) noexcept {
    switch (message) {
    case WM_DESTROY:
        // Cleared before the hook, so handle() is null inside beforeDestroy() on this path, and
        // close() won't destroy the window again.
        windowHandle = nullptr;
        beforeDestroy();
        if (liveWindows == 0)
            WindowClassRegistrar::unregisterClass();
        if (quitWhenClosed)
            ::PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // Windows suggests a rectangle for the new DPI. Taking it changes the size, which brings
        // WM_SIZE and so refits the content.
        auto* suggested = reinterpret_cast<RECT*>(lparam);
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                       suggested->right - suggested->left, suggested->bottom - suggested->top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_GETMINMAXINFO: {
        // A width of zero means no limit was set; the height alone doesn't count.
        if (smallestContent.width == 0)
            break;
        HMONITOR monitor = ::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
        const double scale =
            TamrikEngineGetDpiForMonitor(reinterpret_cast<TamrikMonitor>(monitor)) / 96.0;
        // The frame and caption come on top of the client area.
        RECT outer{}, inner{};
        ::GetWindowRect(window, &outer);
        ::GetClientRect(window, &inner);
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        // With a smallest width of 400 at scale 1.5, an outer width of 1016 and a client width of
        // 1000, the limit is 600 + 16 = 616.
        limits->ptMinTrackSize.x = scaled(smallestContent.width, scale) +
                                   (outer.right - outer.left) - (inner.right - inner.left);
        limits->ptMinTrackSize.y = scaled(smallestContent.height, scale) +
                                   (outer.bottom - outer.top) - (inner.bottom - inner.top);
        return 0;
    }
    case WM_SIZE: {
        // Sizes reported during creation come before setContent() has given a child.
        if (childContent != nullptr) {
            const RECT area = clientArea();
            ::MoveWindow(childContent, area.left, area.top, area.right - area.left,
                         area.bottom - area.top, TRUE);
        }
        return 0;
    }
    case WM_ACTIVATE:
        if (childContent != nullptr)
            ::SetFocus(childContent);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        updateTitleBarTheme(window);
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

void Win32Window::close() {
    // Runs even when no window is open, and while one is open handle() is still valid here.
    // DestroyWindow then sends WM_DESTROY before it returns, which calls the hook a second time.
    beforeDestroy();
    if (windowHandle) {
        ::DestroyWindow(windowHandle);
        windowHandle = nullptr;
    }
    // A class can't be unregistered while a window of it exists, so this comes after
    // DestroyWindow.
    if (liveWindows == 0)
        WindowClassRegistrar::unregisterClass();
}

Win32Window* Win32Window::fromHandle(HWND window) noexcept {
    return reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

void Win32Window::reveal() {
    ::ShowWindow(windowHandle, SW_SHOWNORMAL);
}

void Win32Window::setContent(HWND child) {
    childContent = child;
    ::SetParent(child, windowHandle);
    const RECT area = clientArea();
    ::MoveWindow(child, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    ::SetFocus(childContent);
}

RECT Win32Window::clientArea() {
    RECT area{};
    ::GetClientRect(windowHandle, &area);
    return area;
}

void Win32Window::setQuitWhenClosed(bool quit) {
    quitWhenClosed = quit;
}

bool Win32Window::afterCreate() {
    return true;
}

// An override must bear repeated calls, and calls before any window was made: open() starts with
// close(), and closing an open window reaches the hook twice.
void Win32Window::beforeDestroy() {}

void updateTitleBarTheme(HWND window) {
    DWORD light = 0;
    DWORD size = sizeof(light);
    const LSTATUS read = ::RegGetValueW(HKEY_CURRENT_USER, themeKey, lightThemeValue,
                                        RRF_RT_REG_DWORD, nullptr, &light, &size);
    // Leaving here keeps the initial zero in light from being taken for the dark setting.
    if (read != ERROR_SUCCESS)
        return;
    const BOOL dark = light == 0;
    ::DwmSetWindowAttribute(window, darkModeAttribute, &dark, sizeof(dark));
}

#pragma once

#include <string>
#include <windows.h>

// A plain top-level window with DPI and title-bar theme handling. Derived classes put
// their content in through the three hooks.
class Win32Window {
public:
    struct Point {
        unsigned int x;
        unsigned int y;
    };
    struct Size {
        unsigned int width;
        unsigned int height;
    };

    Win32Window();
    virtual ~Win32Window();

    // Creates the window hidden; origin and size are logical pixels (96 per inch), scaled
    // by the DPI of the monitor at the origin. True when the window exists and AfterCreate
    // succeeded.
    bool open(const std::wstring& title, const Point& origin, const Size& size);
    void reveal();
    // Makes child the content, filling the client area.
    void setContent(HWND child);
    RECT clientArea();
    void setQuitWhenClosed(bool quit);
    // The smallest client area the user may size the window to, in logical pixels (scaled
    // by the monitor's DPI): below it the screens would be cut.
    void setSmallestContent(const Size& size) { smallestContent = size; }
    void close();
    HWND handle() const { return windowHandle; }

protected:
    virtual LRESULT handleWindowMessage(HWND window, UINT message, WPARAM wparam,
                                        LPARAM lparam) noexcept;
    virtual bool afterCreate();
    virtual void beforeDestroy();

private:
    friend class WindowClassRegistrar;
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) noexcept;
    static Win32Window* fromHandle(HWND window) noexcept;

    bool quitWhenClosed = false;
    Size smallestContent{0, 0};
    HWND windowHandle = nullptr;
    HWND childContent = nullptr;
};

// Dark title bar exactly when Windows apps are set to dark; left alone when the setting
// cannot be read.
void updateTitleBarTheme(HWND window);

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
    bool Open(const std::wstring& title, const Point& origin, const Size& size);
    void Reveal();
    // Makes child the content, filling the client area.
    void SetContent(HWND child);
    RECT ClientArea();
    void SetQuitWhenClosed(bool quit);
    void Close();
    HWND GetHandle() const { return windowHandle; }

protected:
    virtual LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam,
                                        LPARAM lparam) noexcept;
    virtual bool AfterCreate();
    virtual void BeforeDestroy();

private:
    friend class WindowClassRegistrar;
    static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) noexcept;
    static Win32Window* GetThisFromHandle(HWND window) noexcept;

    bool quitWhenClosed = false;
    HWND windowHandle = nullptr;
    HWND childContent = nullptr;
};

// Dark title bar exactly when Windows apps are set to dark; left alone when the setting
// cannot be read.
void UpdateTitleBarTheme(HWND window);

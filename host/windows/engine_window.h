#pragma once

#include "engine_api.h"
#include "engine_project.h"
#include "win32_window.h"

// The main window: a Win32Window that embeds the engine's view.
class EngineWindow : public Win32Window {
public:
    explicit EngineWindow(const EngineProject& project);
    ~EngineWindow() override;
    // A start for the tray: the window stays hidden until the user opens it.
    void setStartHidden(bool hidden) { startHidden = hidden; }
    // Shown, restored and brought to the foreground.
    void bringForward();

protected:
    bool afterCreate() override;
    void beforeDestroy() override;
    LRESULT handleWindowMessage(HWND window, UINT message, WPARAM wparam,
                                LPARAM lparam) noexcept override;

private:
    void destroyController();
    // The engine's view, the window's one child.
    HWND content() const;
    static bool windowCall(void* self, const char* method, const char* argument);

    EngineProject project;
    bool startHidden = false;
    TamrikViewControllerRef controller = nullptr;
};

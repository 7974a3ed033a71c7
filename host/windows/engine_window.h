#pragma once

#include "engine_api.h"
#include "engine_project.h"
#include "win32_window.h"

// The main window: a Win32Window that embeds the engine's view.
class EngineWindow : public Win32Window {
public:
    explicit EngineWindow(const EngineProject& project);
    ~EngineWindow() override;

protected:
    bool AfterCreate() override;
    void BeforeDestroy() override;
    LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam,
                                LPARAM lparam) noexcept override;

private:
    void DestroyController();

    EngineProject project;
    TamrikViewControllerRef controller = nullptr;
};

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
    bool afterCreate() override;
    void beforeDestroy() override;
    LRESULT handleWindowMessage(HWND window, UINT message, WPARAM wparam,
                                LPARAM lparam) noexcept override;

private:
    void destroyController();

    EngineProject project;
    TamrikViewControllerRef controller = nullptr;
};

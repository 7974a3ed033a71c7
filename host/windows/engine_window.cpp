#include "engine_window.h"

#include "module_interface.h"
#include "single_instance.h"
#include "url_launcher_plugin.h"
#include "utils.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The module's "quit": the window goes after the call that asked for it has returned.
constexpr UINT quitMessage = WM_APP + 1;

// The native plug-ins the module relies on, each through the registrar of its name.
void registerPlugins(TamrikEngineRef engine) {
    TamrikUrlLauncherRegisterWithRegistrar(
        TamrikEngineGetRegistrarForPlugin(engine, TAMRIK_URL_LAUNCHER_PLUGIN));
}

} // namespace

EngineWindow::EngineWindow(const EngineProject& p) : project(p) {}

EngineWindow::~EngineWindow() {
    destroyController();
}

bool EngineWindow::afterCreate() {
    if (!Win32Window::afterCreate())
        return false;
    const RECT frame = clientArea();

    const std::string assets = utf8FromWide(project.assetsPath().c_str());
    const std::string icuData = utf8FromWide(project.icuDataPath().c_str());
    const std::string module = utf8FromWide(project.modulePath().c_str());
    std::vector<const char*> argv;
    for (const std::string& argument : project.entryArguments())
        argv.push_back(argument.c_str());
    TamrikEngineProject desc{};
    desc.struct_size = sizeof(desc);
    desc.assets_path = assets.c_str();
    desc.icu_data_path = icuData.c_str();
    desc.module_path = module.c_str();
    desc.entry_name = project.entryName().c_str();
    desc.entry_argc = static_cast<int>(argv.size());
    desc.entry_argv = argv.data();

    TamrikEngineRef engine = TamrikEngineCreate(&desc);
    // The controller takes the engine over, also when it fails.
    controller =
        TamrikViewControllerCreate(frame.right - frame.left, frame.bottom - frame.top, engine);
    TamrikViewRef view = nullptr;
    if (controller == nullptr)
        std::fputs("Failed to create view controller.\n", stderr);
    else
        view = TamrikViewControllerGetView(controller);
    if (engine == nullptr || view == nullptr)
        return false;

    TamrikEngineRef running = TamrikViewControllerGetEngine(controller);
    registerPlugins(running);
    TamrikRegistrarSetHandler(TamrikEngineGetRegistrarForPlugin(running, TAMRIK_WINDOW_PLUGIN),
                              &EngineWindow::windowCall, this);
    setContent(reinterpret_cast<HWND>(TamrikViewGetNativeWindow(view)));
    if (!startHidden)
        TamrikEngineSetNextFrameCallback(
            running, [](void* self) { static_cast<EngineWindow*>(self)->reveal(); }, this);
    // A frame is pending even if the first one was drawn before the callback was set.
    TamrikViewControllerForceRedraw(controller);
    return true;
}

void EngineWindow::bringForward() {
    HWND window = handle();
    if (!window)
        return;
    // The view is shown again with the window: to it that is a new exposure, so it draws
    // all of itself, not only what changed (what it drew before the hide may be gone).
    if (HWND view = content())
        ::ShowWindow(view, SW_SHOW);
    ::ShowWindow(window, ::IsIconic(window) ? SW_RESTORE : SW_SHOW);
    ::SetForegroundWindow(window);
}

HWND EngineWindow::content() const {
    return controller ? reinterpret_cast<HWND>(TamrikViewGetNativeWindow(
                            TamrikViewControllerGetView(controller)))
                      : nullptr;
}

bool EngineWindow::windowCall(void* self, const char* method, const char*) {
    auto* that = static_cast<EngineWindow*>(self);
    HWND window = that->handle();
    if (!window || !method)
        return false;
    const std::string m(method);
    if (m == TAMRIK_WINDOW_SHOW)
        that->bringForward();
    else if (m == TAMRIK_WINDOW_HIDE) {
        // The view is told it is hidden too (a parent's hide does not reach it), so that
        // its next showing draws it whole.
        if (HWND view = that->content())
            ::ShowWindow(view, SW_HIDE);
        ::ShowWindow(window, SW_HIDE);
    } else if (m == TAMRIK_WINDOW_MINIMIZE)
        ::ShowWindow(window, SW_MINIMIZE);
    else if (m == TAMRIK_WINDOW_QUIT)
        ::PostMessageW(window, quitMessage, 0, 0);
    else
        return false;
    return true;
}

void EngineWindow::destroyController() {
    if (controller) {
        TamrikViewControllerDestroy(controller);
        controller = nullptr;
    }
}

void EngineWindow::beforeDestroy() {
    destroyController();
    Win32Window::beforeDestroy();
}

LRESULT EngineWindow::handleWindowMessage(HWND window, UINT message, WPARAM wparam,
                                          LPARAM lparam) noexcept {
    // The engine sees every top-level message first.
    if (controller) {
        intptr_t result = 0;
        if (TamrikViewControllerHandleTopLevelWindowProc(
                controller, reinterpret_cast<TamrikNativeWindow>(window), message, wparam, lparam,
                &result))
            return result;
    }
    if (message == WM_FONTCHANGE && controller)
        TamrikEngineReloadSystemFonts(TamrikViewControllerGetEngine(controller));
    // The caption's close button: the module may keep running with the window hidden.
    if (message == WM_CLOSE && controller && TamrikViewControllerCloseRequested(controller))
        return 0;
    if (message == quitMessage) {
        ::DestroyWindow(window);
        return 0;
    }
    if (message == SingleInstance::bringForwardMessage()) {
        bringForward();
        return 0;
    }
    return Win32Window::handleWindowMessage(window, message, wparam, lparam);
}

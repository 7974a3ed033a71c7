/* What the engine hands the application module, and the two entries the module exports.
 * This is the only part of the engine layer the module sees. */
#ifndef TAMRIK_MODULE_INTERFACE_H
#define TAMRIK_MODULE_INTERFACE_H

#include <stdbool.h>
#include <stddef.h>

#if defined(_WIN32)
#define TAMRIK_MODULE_EXPORT __declspec(dllexport)
#else
#define TAMRIK_MODULE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    size_t struct_size;  /* sizeof(TamrikModuleContext) */
    /* The view the root is shown in (a Qt Quick view), valid while the engine runs. */
    void* view;
    /* Calls a plug-in registered with the engine by name; false when there is no such
     * plug-in or it failed. */
    void* engine;
    bool (*call_plugin)(void* engine, const char* plugin, const char* method,
                        const char* argument);
} TamrikModuleContext;

/* The platform-service registration, run once after the module is loaded. */
typedef void (*TamrikModuleRegisterFn)(const TamrikModuleContext* context);
#define TAMRIK_MODULE_REGISTER_NAME "tamrik_module_register"

/* The default entry: shows the root view; returns 0 when it is up. */
typedef int (*TamrikModuleEntryFn)(const TamrikModuleContext* context, int argc,
                                   const char** argv);
#define TAMRIK_MODULE_ENTRY_NAME "tamrik_module_main"

/* Optional: the user asked to close the window. Nonzero when the module keeps running (it
 * has hidden or minimised the window through the window plug-in), 0 to close as usual. */
typedef int (*TamrikModuleCloseFn)(const TamrikModuleContext* context);
#define TAMRIK_MODULE_CLOSE_NAME "tamrik_module_close_requested"

/* The plug-ins a module may call through call_plugin. */
#define TAMRIK_URL_LAUNCHER_PLUGIN "url_launcher"
#define TAMRIK_URL_LAUNCHER_LAUNCH "launch" /* argument: an http or https address */
/* The host's main window. "show" brings it forward (shown, restored, activated), "hide"
 * takes it off the screen and the task bar, "minimize" minimises it, "quit" closes it and
 * ends the run without asking the module again. The argument is unused. */
#define TAMRIK_WINDOW_PLUGIN "window"
#define TAMRIK_WINDOW_SHOW "show"
#define TAMRIK_WINDOW_HIDE "hide"
#define TAMRIK_WINDOW_MINIMIZE "minimize"
#define TAMRIK_WINDOW_QUIT "quit"
/* The argument with which a start opens hidden (in the tray), as the start with the
 * system does. */
#define TAMRIK_START_HIDDEN_ARG "--tray"

#ifdef __cplusplus
}
#endif

#endif

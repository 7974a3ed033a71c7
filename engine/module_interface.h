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

/* The plug-ins a module may call through call_plugin. */
#define TAMRIK_URL_LAUNCHER_PLUGIN "url_launcher"
#define TAMRIK_URL_LAUNCHER_LAUNCH "launch" /* argument: an http or https address */

#ifdef __cplusplus
}
#endif

#endif

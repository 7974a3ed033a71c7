/* The engine layer: what a host needs to run the application module inside its own
 * window. Plain C, so that the Windows host (Win32) and the Linux runner share it.
 * Everything here is called on the thread that runs the host's message loop. */
#ifndef TAMRIK_ENGINE_API_H
#define TAMRIK_ENGINE_API_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(TAMRIK_ENGINE_BUILD)
#define TAMRIK_ENGINE_API __declspec(dllexport)
#else
#define TAMRIK_ENGINE_API __declspec(dllimport)
#endif
#else
#define TAMRIK_ENGINE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TamrikEngine_* TamrikEngineRef;
typedef struct TamrikViewController_* TamrikViewControllerRef;
typedef struct TamrikView_* TamrikViewRef;
typedef struct TamrikRegistrar_* TamrikRegistrarRef;

/* A native window: an HWND on Windows; on Linux the engine's window object, which the
 * runner parents into its own. */
typedef uintptr_t TamrikNativeWindow;
/* A monitor: an HMONITOR on Windows, a screen of the runner's platform on Linux. */
typedef uintptr_t TamrikMonitor;

/* What the engine starts from. Relative paths are taken from the folder of the running
 * executable, never from the current directory. */
typedef struct {
    size_t struct_size;          /* sizeof(TamrikEngineProject) */
    const char* assets_path;     /* the engine's asset folder */
    const char* icu_data_path;   /* the ICU data file */
    const char* module_path;     /* the application module */
    const char* entry_name;      /* NULL or empty: the module's default entry */
    int entry_argc;              /* UTF-8 arguments handed to the entry */
    const char** entry_argv;
} TamrikEngineProject;

/* Dots per inch of a monitor (96 is 100 %); 96 when it cannot be told. */
TAMRIK_ENGINE_API unsigned TamrikEngineGetDpiForMonitor(TamrikMonitor monitor);

/* Prepares the engine's platform side (idempotent). A Linux runner calls it before it
 * makes windows of its own; everything else below calls it as needed. */
TAMRIK_ENGINE_API void TamrikEngineInitPlatform(void);

/* An engine for the project, or NULL when the project is unusable. */
TAMRIK_ENGINE_API TamrikEngineRef TamrikEngineCreate(const TamrikEngineProject* project);
/* Only for an engine that no view controller has taken over. */
TAMRIK_ENGINE_API void TamrikEngineDestroy(TamrikEngineRef engine);

/* A view controller of the given size in physical pixels, which takes the engine over
 * (also on failure). Loads the module, runs its platform-service registration and then its
 * entry. NULL when the module cannot be loaded or its entry fails. */
TAMRIK_ENGINE_API TamrikViewControllerRef TamrikViewControllerCreate(int width, int height,
                                                                    TamrikEngineRef engine);
/* Destroys the view and shuts the engine down. */
TAMRIK_ENGINE_API void TamrikViewControllerDestroy(TamrikViewControllerRef controller);
TAMRIK_ENGINE_API TamrikEngineRef TamrikViewControllerGetEngine(TamrikViewControllerRef controller);
TAMRIK_ENGINE_API TamrikViewRef TamrikViewControllerGetView(TamrikViewControllerRef controller);
/* Schedules a frame even when nothing changed. */
TAMRIK_ENGINE_API void TamrikViewControllerForceRedraw(TamrikViewControllerRef controller);
/* Offers a message of the top-level window to the engine: true when it handled it, with
 * its result in *result. */
TAMRIK_ENGINE_API bool TamrikViewControllerHandleTopLevelWindowProc(
    TamrikViewControllerRef controller, TamrikNativeWindow window, unsigned message,
    uintptr_t wparam, intptr_t lparam, intptr_t* result);

/* The user asked to close the window (its caption's close button): true when the module
 * keeps running and has hidden or minimised the window itself through the host's window
 * plug-in, false when the host closes as usual. */
TAMRIK_ENGINE_API bool TamrikViewControllerCloseRequested(TamrikViewControllerRef controller);

/* The child window that shows the view. */
TAMRIK_ENGINE_API TamrikNativeWindow TamrikViewGetNativeWindow(TamrikViewRef view);

/* Runs callback once, after the next frame has been drawn. */
typedef void (*TamrikFrameCallback)(void* user_data);
TAMRIK_ENGINE_API void TamrikEngineSetNextFrameCallback(TamrikEngineRef engine,
                                                       TamrikFrameCallback callback,
                                                       void* user_data);
/* Re-reads the installed fonts. */
TAMRIK_ENGINE_API void TamrikEngineReloadSystemFonts(TamrikEngineRef engine);
/* Points the engine's output at the standard streams again (after a console attach). */
TAMRIK_ENGINE_API void TamrikEngineResyncOutputStreams(void);

/* Plug-ins. A host hands a plug-in library the registrar for its name; the plug-in puts
 * its handler there, and the module reaches it by that name. */
TAMRIK_ENGINE_API TamrikRegistrarRef TamrikEngineGetRegistrarForPlugin(TamrikEngineRef engine,
                                                                      const char* plugin_name);
/* A plug-in's handler: true when the method ran and succeeded. */
typedef bool (*TamrikPluginHandler)(void* user_data, const char* method, const char* argument);
TAMRIK_ENGINE_API void TamrikRegistrarSetHandler(TamrikRegistrarRef registrar,
                                                TamrikPluginHandler handler, void* user_data);
/* Calls a registered plug-in by name, as the module does: false when there is none or it
 * failed. */
TAMRIK_ENGINE_API bool TamrikEngineCallPlugin(TamrikEngineRef engine, const char* plugin_name,
                                             const char* method, const char* argument);

#ifdef __cplusplus
}
#endif

#endif

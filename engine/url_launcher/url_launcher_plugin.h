/* The URL-launcher plug-in: opens http and https addresses in the default browser.
 * The host hands it the engine's registrar for TAMRIK_URL_LAUNCHER_PLUGIN; the module
 * calls its method TAMRIK_URL_LAUNCHER_LAUNCH with the address. */
#ifndef TAMRIK_URL_LAUNCHER_PLUGIN_H
#define TAMRIK_URL_LAUNCHER_PLUGIN_H

#include "engine_api.h"
#include "module_interface.h"

#if defined(_WIN32)
#if defined(TAMRIK_URL_LAUNCHER_BUILD)
#define TAMRIK_URL_LAUNCHER_API __declspec(dllexport)
#else
#define TAMRIK_URL_LAUNCHER_API __declspec(dllimport)
#endif
#else
#define TAMRIK_URL_LAUNCHER_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

TAMRIK_URL_LAUNCHER_API void TamrikUrlLauncherRegisterWithRegistrar(TamrikRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif

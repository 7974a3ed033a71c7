#include "base/load_ahead.h"

#include <QtGlobal>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                     \
    __has_feature(memory_sanitizer)
#define TAMRIK_SANITIZED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAMRIK_SANITIZED
#endif

#if defined(Q_OS_LINUX) && !defined(TAMRIK_SANITIZED)
#include "base/log.h"

#include <dlfcn.h>
#endif

namespace tamrik {

void loadAhead(std::initializer_list<const char*> sonames) {
#if defined(Q_OS_LINUX) && !defined(TAMRIK_SANITIZED)
    for (const char* soname : sonames) {
        // A library already mapped keeps the binding it was loaded with.
        if (!dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND))
            qCDebug(logMain) << "not loaded ahead:" << soname << dlerror();
    }
#else
    Q_UNUSED(sonames);
#endif
}

} // namespace tamrik

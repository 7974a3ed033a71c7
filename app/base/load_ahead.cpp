#include "base/load_ahead.h"

#include <QtGlobal>

#if defined(__linux__) && !defined(TAMRIK_SANITIZED)
#include "base/log.h"

#include <dlfcn.h>
#endif

namespace tamrik {

void loadAhead(std::initializer_list<const char*> sonames) {
#if defined(__linux__) && !defined(TAMRIK_SANITIZED)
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

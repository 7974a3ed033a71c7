#pragma once

#include <initializer_list>

// A sanitizer's runtime replaces the allocator for every library and refuses a library
// that looks its references up in itself first.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                     \
    __has_feature(memory_sanitizer)
#define TAMRIK_SANITIZED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAMRIK_SANITIZED
#endif

namespace tamrik {

// Loads shared C libraries just before their first use, by the names that Qt or an outside
// library asks for later, each looking its references up in itself and in what it needs
// before the rest of the process. OpenSSL's libcrypto alone binds some four thousand
// references at load; searched through the hundred objects this app maps first, that takes
// it two to three times as long. The later load by Qt or the outside library finds the library
// mapped and takes it as it is (one copy); the handles stay open for the process's life.
// Only for C libraries whose symbols nobody replaces: never Qt's own, never the module.
// A library that does not load is left to whoever needs it, as before (one debug line).
// Only on Linux, and not in a sanitizer build; elsewhere it does nothing.
void loadAhead(std::initializer_list<const char*> sonames);

#if defined(__linux__) && !defined(TAMRIK_SANITIZED)
inline constexpr bool loadsAhead = true;
#else
inline constexpr bool loadsAhead = false;
#endif

} // namespace tamrik

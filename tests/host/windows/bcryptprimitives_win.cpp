// bcryptprimitives.dll for Wine 8, which lacks it: Windows 10's system DLL whose
// ProcessPrng the engine's Go runtime takes its random bytes from (it will not start
// without it). The Windows journey puts this one into its prefix's system32; on Windows the
// system's own is there. The bytes come from the system's preferred generator.
#include <windows.h>

#include <bcrypt.h>

extern "C" __declspec(dllexport) BOOL WINAPI ProcessPrng(PBYTE data, SIZE_T size) {
    while (size > 0) {
        const ULONG chunk = size > 0x40000000 ? 0x40000000 : ULONG(size);
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, data, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return FALSE;
        data += chunk;
        size -= chunk;
    }
    return TRUE;
}

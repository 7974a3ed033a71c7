#include "network_list.h"

#ifdef _WIN32
// clang-format off
// windows.h goes first: the other system headers need it.
#include <windows.h>
#include <objbase.h>
#include <netlistmgr.h>
// clang-format on
#endif

namespace tamrik {

#ifdef _WIN32

namespace {

// More connected networks than any computer has: a walk this long does not end.
constexpr int mostNetworks = 256;

template <typename T> struct Released {
    T* p = nullptr;
    ~Released() {
        if (p)
            p->Release();
    }
};

} // namespace

bool networkListWalkEnds() {
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool ends = true;
    {
        Released<INetworkListManager> manager;
        Released<IEnumNetworks> networks;
        if (SUCCEEDED(::CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_INetworkListManager,
                                         reinterpret_cast<void**>(&manager.p))) &&
            SUCCEEDED(manager.p->GetNetworks(NLM_ENUM_NETWORK_CONNECTED, &networks.p)) &&
            networks.p) {
            // Each step starts from a network that is not one: the step must either hand
            // back a network or clear it, as the walk's callers rely on.
            static char notANetwork;
            auto* const marker = reinterpret_cast<INetwork*>(&notANetwork);
            ends = false;
            for (int step = 0; step <= mostNetworks; ++step) {
                INetwork* network = marker;
                const HRESULT hr = networks.p->Next(1, &network, nullptr);
                if (FAILED(hr)) {
                    ends = true; // a failing step ends every walk
                    break;
                }
                if (network == marker)
                    break; // a step that leaves it as it was: the walk goes on for ever
                if (!network) {
                    ends = true;
                    break;
                }
                network->Release();
            }
        }
    }
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return ends;
}

#else

bool networkListWalkEnds() {
    return true;
}

#endif

} // namespace tamrik

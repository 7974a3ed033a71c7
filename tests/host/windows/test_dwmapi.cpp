// A stand-in for dwmapi.dll beside the host: records the title-bar calls it gets.
#include "record.h"

#include <windows.h>

extern "C" __declspec(dllexport) HRESULT WINAPI
    DwmSetWindowAttribute(HWND, DWORD attribute, LPCVOID value, DWORD size) {
    std::string line =
        "dwm attribute " + std::to_string(attribute) + " size " + std::to_string(size);
    if (value && size == sizeof(BOOL))
        line += " value " + std::to_string(*static_cast<const BOOL*>(value));
    recordLine(line);
    return S_OK;
}

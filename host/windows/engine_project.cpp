#include "engine_project.h"

// The engine's assets sit in this folder under the base.
static const wchar_t* const assetFolder = L"assets";

EngineProject::EngineProject(const std::wstring& base)
    : assets(base + L"\\" + assetFolder), icuData(base + L"\\icudtl.dat"),
      module(base + L"\\app.so") {}

#pragma once

// What the support folder rule asks of Windows, apart from Qt so that the host's checks
// can run it under Wine.
#include <string>

namespace tamrik {

struct VersionNames {
    std::wstring company;
    std::wstring product;
};

// CompanyName and ProductName of an executable's version block, in the first language it
// lists; empty where the block or a string is missing.
VersionNames versionNamesOf(const std::wstring& executable);

// The running executable's path; empty when it cannot be had.
std::wstring runningExecutable();

// The user's roaming application-data folder; empty when it cannot be had.
std::wstring roamingAppDataFolder();

} // namespace tamrik

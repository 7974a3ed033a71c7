#pragma once

#include <string>
#include <vector>

// What the engine is started with: paths under the base folder (relative; the engine
// takes them from the executable's folder), the entry and its arguments.
class EngineProject {
public:
    explicit EngineProject(const std::wstring& base);

    const std::wstring& assetsPath() const { return assets; }
    const std::wstring& icuDataPath() const { return icuData; }
    const std::wstring& modulePath() const { return module; }
    const std::string& entryName() const { return entry; }
    const std::vector<std::string>& entryArguments() const { return arguments; }
    void setEntryArguments(std::vector<std::string> args) { arguments = std::move(args); }

private:
    std::wstring assets;
    std::wstring icuData;
    std::wstring module;
    std::string entry; // empty: the module's default entry
    std::vector<std::string> arguments;
};

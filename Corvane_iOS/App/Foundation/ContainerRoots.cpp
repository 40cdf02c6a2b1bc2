#include "Corvane_iOS/App/Foundation/ContainerRoots.h"

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>
#include <vector>

namespace ContainerRoots {

namespace {

constexpr const char* inUseKey = "DocumentsFolderInUse";
constexpr const char* earlierKey = "EarlierDocumentsFolders";
// Enough for any history of moves; the oldest are dropped first.
constexpr size_t earlierKept = 8;

bool isWithin(std::string_view path, std::string_view base) {
    return !base.empty() && path.starts_with(base) &&
           (path.size() == base.size() || path[base.size()] == '/');
}

} // namespace

void remember() {
    auto defaults = UserDefaults::standard();
    std::string current = FileManager::defaultManager().documentsDirectory();
    auto before = defaults->string(inUseKey);
    if (before == current) return;
    if (before && !before->empty()) {
        auto earlier = defaults->stringArray(earlierKey).value_or(std::vector<std::string>{});
        earlier.erase(std::remove_if(earlier.begin(), earlier.end(),
                                     [&](const std::string& p) { return p == *before || p == current; }),
                      earlier.end());
        earlier.insert(earlier.begin(), *before);
        if (earlier.size() > earlierKept) earlier.resize(earlierKept);
        defaults->set(earlier, earlierKey);
    }
    defaults->set(current, inUseKey);
    defaults->synchronize();
}

std::optional<std::string> rerooted(std::string_view stored) {
    std::string current = FileManager::defaultManager().documentsDirectory();
    if (isWithin(stored, current)) return std::nullopt;
    for (const auto& earlier :
         UserDefaults::standard()->stringArray(earlierKey).value_or(std::vector<std::string>{}))
        // A container inside the old one (a Documents folder below it) is not taken for it.
        if (isWithin(stored, earlier) && !isWithin(current, earlier))
            return current + std::string(stored.substr(earlier.size()));
    return std::nullopt;
}

} // namespace ContainerRoots

/*
 * Loads the stored home layout, repairs missing row numbers and, on request, strips what is
 * disabled. A missing file and a failed decode both end in the default layout, but only the
 * failure is logged and backed up. The steps work on the decoded copy in memory, and numbering has
 * to come before filtering.
 */
#include "Corvane_iOS/Sync/OldHomeResourceManager.h"

#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Model/ModelJSON.h"
#include "Platform/Foundation/FileManager.h"

#include <algorithm>
#include <string_view>

namespace {

// Read and decode errors leave through the same Result, so the caller needs a single fallback. The
// text view borrows from bytes, which must stay alive until the decode has returned.
Result<std::vector<HomeResource>> decoded(const URL& file) {
    auto bytes = FileManager::defaultManager().readFile(file.path());
    if (!bytes) return bytes.error();
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return ModelJSON::decode<std::vector<HomeResource>>(text);
}

// Old files may lack sequences; the first library section is then numbered by stored order.
void numberFirstLibrarySection(std::vector<HomeResource>& resources) {
    auto library = std::find_if(resources.begin(), resources.end(), [](const HomeResource& r) {
        return r.resourceSectionType == ListSectionType::corvane;
    });
    if (library == resources.end()) return;
    auto& rows = library->displayTypeList;
    // One row without a number renumbers them all: 5, none, 2 becomes 0, 1, 2. An empty row list
    // passes the test and is left alone.
    if (std::all_of(rows.begin(), rows.end(),
                    [](const HomeResourceDisplayType& row) { return row.sequence.has_value(); }))
        return;
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].sequence = static_cast<int64_t>(i);
}

std::vector<HomeResource> enabledOnly(const std::vector<HomeResource>& resources) {
    std::vector<HomeResource> kept;
    for (const auto& resource : resources)
        if (resource.isEnable) kept.push_back(resource);
    // The search runs over the kept sections, so a disabled library section is already gone and
    // the first enabled one has its rows filtered.
    auto library = std::find_if(kept.begin(), kept.end(), [](const HomeResource& r) {
        return r.resourceSectionType == ListSectionType::corvane;
    });
    if (library != kept.end()) {
        auto& rows = library->displayTypeList;
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [](const HomeResourceDisplayType& row) { return !row.isEnable; }),
                   rows.end());
    }
    return kept;
}

} // namespace

OldHomeResourceManager& OldHomeResourceManager::shared() {
    // Never destroyed: the first upload, which reads it, may still run at exit.
    static auto& manager = *new OldHomeResourceManager;
    return manager;
}

URL OldHomeResourceManager::fileURL() {
    return SyncEngine::legacyFileURL("HomeReources.json");
}

std::vector<HomeResource> OldHomeResourceManager::listHomeResources(bool onlyEnabled) const {
    const URL file = fileURL();
    if (!FileManager::defaultManager().fileExists(file.path())) return HomeResource::defaultResources();

    auto resources = decoded(file);
    if (!resources) {
        CXLogger::error("listHomeResources Failed to decode home resource with Json: " +
                        resources.error().localizedDescription());
        SharedUtils::backupFailedJSONFile(file);
        return HomeResource::defaultResources();
    }
    // Numbers are given while disabled rows are still present. Three unnumbered rows of which the
    // middle one is disabled come out as 0 and 2, so the positions match the unfiltered layout.
    numberFirstLibrarySection(*resources);
    return onlyEnabled ? enabledOnly(*resources) : std::move(*resources);
}

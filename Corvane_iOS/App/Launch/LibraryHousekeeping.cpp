#include "Corvane_iOS/App/Launch/LibraryHousekeeping.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/ContainerRoots.h"
#include "Corvane_iOS/App/Foundation/SandboxPaths.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/FileManager.h"

namespace {

// The current place of a stored Documents-relative path.
std::string rerooted(const std::string& relative) {
    if (relative.find("/Containers/Data/Application") != std::string::npos) return relative;
    if (auto moved = ContainerRoots::rerooted(relative)) return *moved;
    std::string documents = FileManager::defaultManager().documentsDirectory();
    if (documents.rfind("/private", 0) == 0) documents.erase(0, 8);
    return documents + relative;
}

void saveIfChanged(NSManagedObjectContext& context) {
    if (!context.hasChanges()) return;
    if (auto error = context.save())
        CXLogger::error("[LocalDBManager] housekeeping save failed: " + error->localizedDescription());
}

// Re-roots the rows of one entity; true when one changed.
template <class Entity> bool fixPaths(NSManagedObjectContext& context, const std::string& localType) {
    auto rows = context.fetchAs<Entity>(Entity::fetchRequest());
    if (!rows) {
        CXLogger::error(std::string("[LocalDBManager] fixLocalSourcePaths could not fetch ") +
                        Entity::entityName + ": " + rows.error().localizedDescription());
        return false;
    }
    bool changed = false;
    for (auto& row : *rows) {
        auto relative = row->relativePathForDocumentsSandBox();
        if (!relative || relative->empty()) continue;
        std::optional<std::string> type;
        if constexpr (std::is_same_v<Entity, FileSourceEntity>)
            type = row->providerType();
        else
            type = row->type();
        if (type != localType) continue;
        auto path = rerooted(*relative);
        if (row->path() == path) continue;
        row->setPath(path);
        row->setUpdateDate(Date::now());
        changed = true;
    }
    return changed;
}

} // namespace

namespace LibraryHousekeeping {

void fixLocalSourcePaths(LocalDBManager& store) {
    ContainerRoots::remember();
    auto& context = *store.managedContext();
    context.performAndWait([&] {
        auto local = rawValue(FileSourceProviderType::Local);
        fixPaths<FileSourceEntity>(context, local);
        fixPaths<FileSourceProviderEntity>(context, local);
        saveIfChanged(context);
    });
}

void removeMissingLocalScrapperFiles(LocalDBManager& store) {
    auto& context = *store.managedContext();
    context.performAndWait([&] {
        auto rows = context.fetchAs<LocalScrapperFileInfoEntity>(LocalScrapperFileInfoEntity::fetchRequest());
        if (!rows) {
            CXLogger::error("Could not fetch all LocalScrapperFileInfoEntities " +
                            rows.error().localizedDescription());
            return;
        }
        auto& files = FileManager::defaultManager();
        for (auto& row : *rows) {
            auto stored = row->localPath();
            if (!stored || stored->empty()) continue;
            auto moved = ContainerRoots::rerooted(*stored);
            if (!files.fileExists(moved ? *moved : absolutePathFromDocuments(*stored)))
                context.deleteObject(row);
        }
        saveIfChanged(context);
    });
}

} // namespace LibraryHousekeeping

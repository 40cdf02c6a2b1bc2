/*
 * Walks every side-file record on the store's context, looks for its file on disk and marks the
 * record for deletion when the file is gone, then saves once at the end. A failed fetch or save is
 * logged, and the caller is not told.
 */
#include "Corvane_iOS/App/Launch/LibraryHousekeeping.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/ContainerRoots.h"
#include "Corvane_iOS/App/Foundation/SandboxPaths.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Platform/Foundation/FileManager.h"

namespace {

void saveIfChanged(NSManagedObjectContext& context) {
    if (!context.hasChanges()) return;
    if (auto error = context.save())
        CXLogger::error("[LocalDBManager] housekeeping save failed: " + error->localizedDescription());
}

} // namespace

namespace LibraryHousekeeping {

void removeMissingLocalScrapperFiles(LocalDBManager& store) {
    auto& context = *store.managedContext();
    // The block captures local variables by reference, which holds only because this call waits
    // for it to finish.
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
            // The re-rooted path is tested when there is one; otherwise the stored text is
            // resolved against Documents.
            auto moved = ContainerRoots::rerooted(*stored);
            if (!files.fileExists(moved ? *moved : absolutePathFromDocuments(*stored)))
                context.deleteObject(row);
        }
        saveIfChanged(context);
    });
}

} // namespace LibraryHousekeeping

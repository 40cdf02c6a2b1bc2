// The side-file store: recording side files met by the walks, reading them back, and linking
// the records read from NFOs, and the artwork, to library items.

#include "ArdoFileProvider/Core/FileObject.h"
#include "Corvane_iOS/App/Foundation/SandboxPaths.h"
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/LocalMovieInfoEntity.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVSeasonInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"
#include "Corvane_iOS/Scraper/LocalScrapperDownload.h"

#include <filesystem>

namespace {

// Keeps one row for each side file of a source and ties it to the library item it describes. A
// walk calls addLocalScrapperFileInfo, which inserts a row or, for a file changed since, updates
// it and clears hasMatched. The matcher reads the rows still unmatched, and the link methods
// attach the parsed record or image to an item and set hasMatched, which takes the row off that
// list. All writes run inside performAndWait on the shared managedContext_ and end in saveContext,
// so a link and its matched flag are saved together.
template <class Entity> NSFetchRequest byID(const UUID& id) {
    auto request = Entity::fetchRequest();
    request.predicate = NSPredicate::equal("id", id);
    return request;
}

// The cast is unchecked: pass this only with requests made from LocalScrapperFileInfoEntity.
std::optional<LocalScrapperFileInfo> recordOf(NSManagedObject& row) {
    return LocalScrapperFileInfo::fromEntity(
        EntityRows::localScrapperFileInfo(static_cast<LocalScrapperFileInfoEntity&>(row)));
}

} // namespace

// Local and remote files part ways here. A local file is recorded where it lies; a remote one is
// first copied into the app's storage, and its row is written only once that copy exists. Either
// way the source id and path identify the row, and a changed file updates its row rather than
// adding one.
void LocalDBManager::addLocalScrapperFileInfo(const std::shared_ptr<FileObject>& fileObject,
                                              const FileSource& fileSource,
                                              const std::shared_ptr<FileProviderBasic>& fileProvider,
                                              const std::optional<std::string>& accessURL) {
    if (!fileObject) return;
    auto info = LocalScrapperFileInfo::make(*fileObject, fileSource);
    if (fileObject->isLocalFile()) {
        std::error_code ec;
        // Despite its name, accessURL is used as a plain file path. The error_code form makes a
        // missing or unreadable path count as "not a regular file" instead of throwing.
        if (!accessURL || !std::filesystem::is_regular_file(*accessURL, ec)) return;
        info.path = *accessURL;
        info.realPath = *accessURL;
        info.localPath = relativePathToDocuments(*accessURL);
        if (!info.fileSourceID) return;
        // The file itself is read at the match: a changed one needs no copy.
        managedContext_->performAndWait([&] {
            auto recorded = fetchLocalScrapperFileInfo(*info.fileSourceID, *accessURL);
            // A failed look-up stops here, unlike in the remote branch below: nothing is inserted
            // while it is unknown whether a row exists.
            if (!recorded) return;
            if (!*recorded) return insertLocalScrapperFileInfo(info);
            if ((*recorded)->isChangedFrom(*fileObject)) markLocalScrapperFileInfoChanged((*recorded)->id, info);
        });
        return;
    }
    if (!info.fileSourceID || !info.fileSourceProviderType || !info.path) return;
    // A failed look-up counts as not recorded: the copy goes ahead.
    auto existing = fetchLocalScrapperFileInfo(*info.fileSourceID, *info.path);
    // True only when the look-up worked, found a row, and that row differs from the listed file. A
    // failed look-up therefore never asks for an existing copy to be replaced.
    const bool changed = existing && *existing && (*existing)->isChangedFrom(*fileObject);
    if (existing && *existing && !changed) {
        CXLogger::info("LocalScrapperFileInfo already existed " + (*existing)->id.uuidString());
        return;
    }
    // The copy runs outside performAndWait, so a slow transfer does not hold up the context.
    // Passing changed matters: without it downloadFileToLocal returns a copy already on disk, and
    // the old content would be read again. If the copy fails, the row keeps its old size and date,
    // so the next walk sees the change again.
    auto copy = downloadFileToLocal(*info.fileSourceID, *info.fileSourceProviderType, fileObject, fileProvider,
                                    changed);
    if (!copy) return;
    info.localPath = relativePathToDocuments(*copy);
    if (changed) {
        CXLogger::info("LocalScrapperFileInfo changed in its source, read again " + (*existing)->id.uuidString());
        markLocalScrapperFileInfoChanged((*existing)->id, info);
        return;
    }
    // Checked again where the row goes in: another walk of the folder may have recorded the
    // file while this one copied it.
    managedContext_->performAndWait([&] {
        auto recorded = fetchLocalScrapperFileInfo(*info.fileSourceID, *info.path);
        if (recorded && *recorded) {
            CXLogger::info("LocalScrapperFileInfo already existed " + (*recorded)->id.uuidString());
            return;
        }
        insertLocalScrapperFileInfo(info);
    });
}

void LocalDBManager::insertLocalScrapperFileInfo(const LocalScrapperFileInfo& info) {
    // Callers may already be inside performAndWait on this context, as addLocalScrapperFileInfo
    // is; Core Data allows the nested call, which runs at once.
    managedContext_->performAndWait([&] {
        auto row = managedContext_->insertNew<LocalScrapperFileInfoEntity>();
        row->fill(info);
        coreDataStack_->saveContext();
    });
}

// Takes over the new size, date and copy path and puts the file back among the unmatched. The id,
// the path and the links to records parsed earlier stay as they are: upserted needs those links to
// find the row to refill. A row deleted in the meantime is passed over.
void LocalDBManager::markLocalScrapperFileInfoChanged(const UUID& id, const LocalScrapperFileInfo& read) {
    managedContext_->performAndWait([&] {
        auto row = fetchLocalScrapperFileInfoEntity(id);
        if (!row || !*row) return;
        (*row)->setFileSize(read.fileSize);
        (*row)->setFileModifiedDate(read.fileModifiedDate);
        (*row)->setLocalPath(read.localPath);
        (*row)->setHasMatched(false);
        (*row)->setUpdateDate(Date::now());
        coreDataStack_->saveContext();
    });
}

// Callers must test two levels: an error when the fetch failed, and a null pointer when no row has
// this id. The four look-ups below answer in the same way.
Result<std::shared_ptr<LocalScrapperFileInfoEntity>>
LocalDBManager::fetchLocalScrapperFileInfoEntity(const UUID& id) {
    return fetchFirstEntity<LocalScrapperFileInfoEntity>(byID<LocalScrapperFileInfoEntity>(id),
                                                         "Could not fetch LocalScrapperFileInfo by id ");
}

Result<std::shared_ptr<LocalTVInfoEntity>> LocalDBManager::fetchLocalTVInfoEntity(const UUID& id) {
    return fetchFirstEntity<LocalTVInfoEntity>(byID<LocalTVInfoEntity>(id),
                                               "Could not fetch LocalTVInfoEntity by id ");
}

Result<std::shared_ptr<LocalTVSeasonInfoEntity>>
LocalDBManager::fetchLocalTVSeasonInfoEntity(const UUID& id) {
    return fetchFirstEntity<LocalTVSeasonInfoEntity>(byID<LocalTVSeasonInfoEntity>(id),
                                                     "Could not fetch LocalTVSeasonInfoEntity by id ");
}

Result<std::shared_ptr<LocalTVEpisodeInfoEntity>>
LocalDBManager::fetchLocalTVEpisodeInfoEntity(const UUID& id) {
    return fetchFirstEntity<LocalTVEpisodeInfoEntity>(byID<LocalTVEpisodeInfoEntity>(id),
                                                      "Could not fetch LocalTVEpisodeInfoEntity by id ");
}

Result<std::shared_ptr<LocalMovieInfoEntity>> LocalDBManager::fetchLocalMovieInfoEntity(const UUID& id) {
    return fetchFirstEntity<LocalMovieInfoEntity>(byID<LocalMovieInfoEntity>(id),
                                                  "Could not fetch LocalMovieInfoEntity by id ");
}

// Both parts of the key are needed, since two sources can each hold a file at the same path.
Result<std::optional<LocalScrapperFileInfo>>
LocalDBManager::fetchLocalScrapperFileInfo(const UUID& fileSourceID, const std::string& path) {
    auto request = LocalScrapperFileInfoEntity::fetchRequest();
    request.predicate = NSPredicate::andPredicate(
        {NSPredicate::equal("fileSourceID", fileSourceID), NSPredicate::equal("path", path)});
    return fetchFirstRecord<LocalScrapperFileInfo>(
        request, "Could not fetch LocalScrapperFileInfo by file source and path ", recordOf);
}

// Reads four columns as dictionaries instead of whole entities, which keeps listing a large source
// cheap. The prefix is tested against realPath but the suffix against path. The prefix is plain
// text, not a folder: "/TV/Show" also takes in "/TV/Show 2/a.nfo", while "/TV/Show/" does not.
// Rows that fromDictionary cannot turn into a value are left out.
Result<std::vector<LocalScrapperFileInfoWithPath>>
LocalDBManager::fetchLocalScrapperFileInfoWithPaths(const UUID& fileSourceID,
                                                    const std::optional<std::string>& realPathPrefix,
                                                    const std::optional<std::string>& pathSuffix) {
    std::vector<NSPredicate> parts{NSPredicate::equal("fileSourceID", fileSourceID)};
    if (realPathPrefix) {
        parts.push_back(NSPredicate::compare("realPath", NSComparison::beginsWith, *realPathPrefix));
        // A suffix counts only together with a prefix.
        if (pathSuffix) parts.push_back(NSPredicate::compare("path", NSComparison::endsWith, *pathSuffix));
    }
    auto request = LocalScrapperFileInfoEntity::fetchRequest();
    request.predicate = NSPredicate::andPredicate(std::move(parts));
    request.resultType = NSFetchRequestResultType::dictionaryResultType;
    request.propertiesToFetch = {"id", "fileSourceID", "path", "realPath"};
    request.returnsDistinctResults = true;
    auto rows =
        fetchDictionaryRows(request, "Could not fetch LocalScrapperFileInfoWithPath by file source id ");
    if (!rows) return rows.error();
    std::vector<LocalScrapperFileInfoWithPath> list;
    for (const auto& row : *rows)
        if (auto light = LocalScrapperFileInfoWithPath::fromDictionary(row))
            list.push_back(std::move(*light));
    return list;
}

// The work list for matching: rows never linked, and rows whose file changed after they were
// linked. A row without a localPath is left out, as there is no place to read it from.
Result<std::vector<LocalScrapperFileInfo>>
LocalDBManager::fetchUnmatchedLocalScrapperFileInfos(const UUID& fileSourceID) {
    auto request = LocalScrapperFileInfoEntity::fetchRequest();
    request.predicate = NSPredicate::andPredicate({NSPredicate::equal("fileSourceID", fileSourceID),
                                                   NSPredicate::equal("hasMatched", false),
                                                   NSPredicate::isNotNull("localPath")});
    return fetchRecords<LocalScrapperFileInfo>(
        request, "Could not fetch LocalScrapperFileInfo by file source ", recordOf);
}

// The frame shared by the four record links. Both rows must exist before attach runs; if either is
// missing nothing is written, and the side file keeps its matched state for a later pass. attach
// works on live entities, so it must use them only during the call. The callers' lambdas can
// capture by reference because performAndWait returns only after the block has run.
void LocalDBManager::linkLocalInfo(
    const UUID& mediaItemID, const UUID& localScrapperFileInfoID,
    const std::function<void(MediaItemEntity&, LocalScrapperFileInfoEntity&)>& attach) {
    managedContext_->performAndWait([&] {
        auto item = fetchMediaItemEntity(mediaItemID, false);
        if (!item || !*item) return;
        auto sideFile = fetchLocalScrapperFileInfoEntity(localScrapperFileInfoID);
        if (!sideFile || !*sideFile) return;
        attach(**item, **sideFile);
        (*sideFile)->setHasMatched(true);
        (*sideFile)->setUpdateDate(Date::now());
        coreDataStack_->saveContext();
    });
}

namespace {

// The stored row of the record's kind, filled from it: the item's own row when this side file
// gave it (the file was read again: its record changes in place, keeping its id, rather than
// leaving the old row behind), else the row of the record's id, else a new one.
template <class Entity, class Record>
std::shared_ptr<Entity> upserted(NSManagedObjectContext& context, const std::shared_ptr<Entity>& itemRow,
                                 const std::shared_ptr<Entity>& sideFileRow, Result<std::shared_ptr<Entity>> found,
                                 Record record) {
    // Suppose item and side file both point to row A and the file, read again, gives a record with
    // id B: the record takes A's id and creation date, and A is refilled. If the item's row came
    // from another side file the ids differ, and that row is left untouched. The test for an id
    // keeps two rows without one from counting as equal.
    if (itemRow && sideFileRow && itemRow->id() && itemRow->id() == sideFileRow->id()) {
        record.id = *itemRow->id();
        record.createDate = itemRow->createDate();
        itemRow->fill(record);
        return itemRow;
    }
    // A failed look-up is treated like an empty one and leads to a new row.
    std::shared_ptr<Entity> row = found && *found ? *found : context.insertNew<Entity>();
    row->fill(record);
    return row;
}

} // namespace

// The film's row is set on the item and on the side file alike. That shared row is what lets
// upserted recognise the pair when the file is read again.
void LocalDBManager::linkLocalMovieInfo(const LocalMovieInfo& info, const UUID& mediaItemID,
                                        const UUID& localScrapperFileInfoID) {
    linkLocalInfo(mediaItemID, localScrapperFileInfoID,
                  [&](MediaItemEntity& item, LocalScrapperFileInfoEntity& sideFile) {
                      auto row = upserted(*managedContext_, item.localMovieInfo(), sideFile.localMovieInfo(),
                                          fetchLocalMovieInfoEntity(info.id), info);
                      item.setLocalMovieInfo(row);
                      sideFile.setLocalMovieInfo(row);
                  });
}

// Items of one show can share a row: the second item linked with the same info.id finds the row
// stored for the first and refills it.
void LocalDBManager::linkLocalTVInfo(const LocalTVInfo& info, const UUID& mediaItemID,
                                     const UUID& localScrapperFileInfoID) {
    linkLocalInfo(mediaItemID, localScrapperFileInfoID,
                  [&](MediaItemEntity& item, LocalScrapperFileInfoEntity& sideFile) {
                      auto row = upserted(*managedContext_, item.localTVInfo(), sideFile.localTVInfo(),
                                          fetchLocalTVInfoEntity(info.id), info);
                      item.setLocalTVInfo(row);
                      sideFile.setLocalTVInfo(row);
                  });
}

// Links the season's record only; the item's own season number is left alone here, unlike in the
// episode link below.
void LocalDBManager::linkLocalTVSeasonInfo(const LocalTVSeasonInfo& info, const UUID& mediaItemID,
                                           const UUID& localScrapperFileInfoID) {
    linkLocalInfo(mediaItemID, localScrapperFileInfoID,
                  [&](MediaItemEntity& item, LocalScrapperFileInfoEntity& sideFile) {
                      auto row = upserted(*managedContext_, item.localTVSeasonInfo(), sideFile.localTVSeasonInfo(),
                                          fetchLocalTVSeasonInfoEntity(info.id), info);
                      item.setLocalTVSeasonInfo(row);
                      sideFile.setLocalTVSeasonInfo(row);
                  });
}

// Besides linking the record, this lets the side file's numbering override the item's.
void LocalDBManager::linkLocalTVEpisodeInfo(const LocalTVEpisodeInfo& info, const UUID& mediaItemID,
                                            const UUID& localScrapperFileInfoID) {
    linkLocalInfo(mediaItemID, localScrapperFileInfoID,
                  [&](MediaItemEntity& item, LocalScrapperFileInfoEntity& sideFile) {
                      auto row = upserted(*managedContext_, item.localTVEpisodeInfo(), sideFile.localTVEpisodeInfo(),
                                          fetchLocalTVEpisodeInfoEntity(info.id), info);
                      item.setLocalTVEpisodeInfo(row);
                      // A negative number means the record has none, and the item keeps its own; 0
                      // is a real value and is taken over. With 1 and 5 in the record and 0 and 5
                      // in the item, only the season is set. Equal values are skipped because a
                      // Core Data setter marks the object as changed even then.
                      if (row->seasonNumber() >= 0 && row->seasonNumber() != item.seasonNumber())
                          item.setSeasonNumber(row->seasonNumber());
                      if (row->episodeNumber() >= 0 && row->episodeNumber() != item.episodeNumber())
                          item.setEpisodeNumber(row->episodeNumber());
                      sideFile.setLocalTVEpisodeInfo(row);
                  });
}

// Artwork has no parsed record, so the side-file row itself is added to the item's images beside
// those already there. As in linkLocalInfo, both rows must exist, or the image stays as it was.
void LocalDBManager::linkLocalImage(const UUID& mediaItemID, const UUID& localScrapperFileInfoID) {
    managedContext_->performAndWait([&] {
        auto item = fetchMediaItemEntity(mediaItemID, false);
        if (!item || !*item) return;
        auto sideFile = fetchLocalScrapperFileInfoEntity(localScrapperFileInfoID);
        if (!sideFile || !*sideFile) return;
        (*sideFile)->setHasMatched(true);
        (*sideFile)->setUpdateDate(Date::now());
        (*item)->addLocalImagesListObject(*sideFile);
        coreDataStack_->saveContext();
    });
}

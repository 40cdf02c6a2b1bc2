// The privacy folder store's reads: folders by id, source, provider and path, and whether a path
// lies in one.

#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/Database/FileSourceMatching.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/PrivacyFolderEntity.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"

namespace {

// Each read builds a fetch request from a predicate, runs it through the shared fetch helpers and
// turns the rows into plain PrivacyFolder values, so callers hold no managed objects; the one
// exception is the read that hands out the entity for writing. A failed read comes back as an
// error, distinct from an empty result. The path checks work on such values in memory, and for
// Local sources both sides are first cut to their part below Documents.
std::optional<PrivacyFolder> folderOf(NSManagedObject& object) {
    auto& e = static_cast<PrivacyFolderEntity&>(object);
    PrivacyFolderRow r;
    CORVANE_PRIVACY_FOLDER_FIELDS(CORVANE_ROW_COPY)
    return PrivacyFolder::fromEntity(r);
}

NSFetchRequest folders(std::optional<NSPredicate> predicate) {
    auto request = PrivacyFolderEntity::fetchRequest();
    request.predicate = std::move(predicate);
    return request;
}

// Local paths are compared below Documents: the container's own path changes between installs.
std::string documentsRelative(const std::string& path) {
    return trailingPath(path, "").value_or("");
}

} // namespace

bool isPathInFolder(std::string_view path, std::string_view folder) {
    // An empty folder or "/" stands for the root and contains every path.
    if (folder.empty() || folder == "/") return true;
    if (folder.back() == '/') folder.remove_suffix(1);
    // The character after the prefix must be a slash. With folder "/Films", "/Films/a.mkv" has '/'
    // at index 6 and lies inside, while "/Films2/a.mkv" has '2' there and does not.
    return path == folder ||
           (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

NSPredicate pathInFolderPredicate(const std::string& key, std::string folder) {
    return NSPredicate::inFolder(key, std::move(folder));
}

Result<std::vector<PrivacyFolder>> LocalDBManager::fetchAllPrivacyFolders() {
    return fetchRecords<PrivacyFolder>(folders(std::nullopt), "Could not fetch all privacy f0lders, ",
                                       folderOf);
}

// Hands out the live row, so use it inside a block on the context, as updatePrivacyFolder does
// when it fills and saves it.
Result<std::shared_ptr<PrivacyFolderEntity>> LocalDBManager::fetchPrivacyFolderEntity(const UUID& id) {
    return fetchFirstEntity<PrivacyFolderEntity>(folders(NSPredicate::equal("id", id)),
                                                 "Could not fetch PrivacyFolderEntity by id ");
}

// An id without a row gives an empty optional, not an error; callers have to check both levels.
Result<std::optional<PrivacyFolder>> LocalDBManager::fetchPrivacyFolder(const UUID& id) {
    return fetchFirstRecord<PrivacyFolder>(folders(NSPredicate::equal("id", id)),
                                           "Could not fetch PrivacyFolderEntity by id ", folderOf);
}

// Ids without a row are simply missing from the result, and no order is requested, so match the
// results by id and not by position.
Result<std::vector<PrivacyFolder>> LocalDBManager::fetchPrivacyFolders(const std::vector<UUID>& ids) {
    std::vector<SQLValue> keys;
    for (const auto& id : ids)
        keys.push_back(toSQL(id));
    return fetchRecords<PrivacyFolder>(folders(NSPredicate::in("id", keys)),
                                       "Could not fetch PrivacyFolderEntity by id ", folderOf);
}

Result<std::vector<PrivacyFolder>> LocalDBManager::fetchPrivacyFoldersOfSource(const UUID& fileSourceID) {
    return fetchRecords<PrivacyFolder>(folders(NSPredicate::equal("fileSourceID", fileSourceID)),
                                       "Could not fetch PrivacyFolderEntity by file source id ", folderOf);
}

Result<std::vector<PrivacyFolder>>
LocalDBManager::fetchPrivacyFoldersOfProvider(const UUID& fileSourceProviderID) {
    return fetchRecords<PrivacyFolder>(
        folders(NSPredicate::equal("fileSourceProviderID", fileSourceProviderID)),
        "Could not fetch PrivacyFolderEntity by file source provider id ", folderOf);
}

Result<std::vector<PrivacyFolder>> LocalDBManager::fetchPrivacyFolders(FileSourceProviderType providerType,
                                                                       const UUID& fileSourceID,
                                                                       const std::string& path) {
    if (providerType == FileSourceProviderType::Local) {
        // A Local folder recorded under an earlier container is still found this way. A path with
        // no part below Documents falls through to the exact comparison.
        if (auto relative = trailingPath(path, ""))
            return fetchPrivacyFoldersSubPath(fileSourceID, *relative);
    }
    return fetchRecords<PrivacyFolder>(
        folders(NSPredicate::andPredicate(
            {NSPredicate::equal("fileSourceID", fileSourceID), NSPredicate::equal("path", path)})),
        "Could not fetch PrivacyFolderEntity by file source id and path ", folderOf);
}

Result<std::vector<PrivacyFolder>> LocalDBManager::fetchPrivacyFoldersSubPath(const UUID& fileSourceID,
                                                                              const std::string& subPath) {
    // The store can only narrow the rows: a search for "Films" also brings back "Films2" and
    // "Films/Old". The loop below keeps the first whose relative path is equal, so the result
    // holds one folder at most.
    auto candidates = fetchRecords<PrivacyFolder>(
        folders(NSPredicate::andPredicate({NSPredicate::equal("fileSourceID", fileSourceID),
                                           NSPredicate::compare("path", NSComparison::contains, subPath)})),
        "Could not fetch PrivacyFolderEntity by file source id and sub path ", folderOf);
    if (!candidates) return candidates;
    for (const auto& folder : *candidates)
        if (documentsRelative(folder.path) == subPath) return std::vector<PrivacyFolder>{folder};
    return std::vector<PrivacyFolder>{};
}

// A failed read is passed on and not reported as false, so that a caller cannot take it for "not
// private"; saveNewMediaItem undoes its insert on this error.
Result<bool> LocalDBManager::isInPrivacyFolder(FileSourceProviderType providerType, const UUID& fileSourceID,
                                               const std::string& path) {
    auto list = fetchPrivacyFoldersOfSource(fileSourceID);
    if (!list) return list.error();
    return isInPrivacyFolder(providerType, *list, path);
}

// For callers that already hold the folders, such as a batch save. The source is not compared
// here, so pass the folders of one source only, with that source's provider type.
bool LocalDBManager::isInPrivacyFolder(FileSourceProviderType providerType, const std::vector<PrivacyFolder>& folders,
                                       const std::string& path) {
    const bool local = providerType == FileSourceProviderType::Local;
    const std::string tested = local ? documentsRelative(path) : path;
    for (const auto& folder : folders)
        if (isPathInFolder(tested, local ? documentsRelative(folder.path) : folder.path)) return true;
    return false;
}

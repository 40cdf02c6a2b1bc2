// The store of providers: the Documents folder, servers and drive accounts.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/ContainerRoots.h"
#include "Corvane_iOS/App/Foundation/SandboxPaths.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/FileSourceMatching.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/StoreSaveFailure.h"
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <cctype>

namespace {

// The downcast is unchecked, so this must be given only rows fetched for FileSourceProviderEntity.
// Both the list fetch and the fetch by id convert their rows here.
std::optional<FileSourceProvider> recordOf(NSManagedObject& row) {
    return FileSourceProvider::fromEntity(EntityRows::fileSourceProvider(static_cast<FileSourceProviderEntity&>(row)));
}

// Works on a copy, byte by byte. The lambda takes unsigned char because std::tolower is undefined
// for negative values, which a plain char can hold for non-ASCII text. "NAS.Local" becomes
// "nas.local".
std::string lowercased(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}


// Turns an empty text into an absent one, so a drive that reported no name or email is stored
// without the field instead of with "".
std::optional<std::string> nonEmpty(const std::string& s) {
    return s.empty() ? std::nullopt : std::optional<std::string>(s);
}

// The user name stays readable because isSameAccount compares it between drive records; only the
// two tokens are encrypted. The && stops at the first failure, so after a false result the record
// may be half filled and must be dropped.
bool fillDrive(FileSourceProvider& p, const UserDriveConfig& c) {
    p.username = nonEmpty(c.username);
    p.tokenExpireDate = c.tokenExpireDate;
    return encryptInto(p.token, c.token) && encryptInto(p.refreshToken, c.refreshToken);
}

// Copies the configuration's fields for the kind; false when a credential could not be encrypted.
bool fillFromConfig(FileSourceProvider& p, const CloudFileConfig& config) {
    // A configuration of another kind than the record is ignored and still counts as success: the
    // record then keeps just what the caller had set.
    if (providerType(config) != p.type) return true;
    return std::visit(
        [&](const auto& c) -> bool {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, SMBServerConfig>) {
                // Server names are stored in lower case here and again in
                // updateFileSourceProvider, so "NAS" and "nas" give the same stored text.
                p.server = lowercased(c.server);
                p.sharedFolder = c.share;
                p.domain = c.domain;
                // For servers the user name is a credential too and is encrypted with the
                // password, unlike the drives, whose user name is kept as given.
                return encryptInto(p.username, c.user) && encryptInto(p.password, c.password);
            } else if constexpr (std::is_same_v<C, WebDAVServerConfig>) {
                p.server = lowercased(c.server);
                p.httpScheme = c.httpScheme;
                p.httpPort = c.httpPort;
                p.path = c.path;
                return encryptInto(p.username, c.user) && encryptInto(p.password, c.password);
            } else if constexpr (std::is_base_of_v<EmailDriveConfig, C>) {
                p.username = nonEmpty(c.username);
                p.email = nonEmpty(c.email);
                p.tokenExpireDate = c.tokenExpireDate;
                return encryptInto(p.token, c.token) && encryptInto(p.refreshToken, c.refreshToken);
            } else if constexpr (std::is_same_v<C, Yun139DriveConfig>) {
                // This branch and the next stand before the general UserDriveConfig one because
                // the first match wins: behind it, deviceId and userId would not be copied.
                p.deviceId = c.deviceId;
                return fillDrive(p, c);
            } else if constexpr (std::is_same_v<C, Drive189Config>) {
                p.userId = c.userCode;
                return fillDrive(p, c);
            } else if constexpr (std::is_base_of_v<UserDriveConfig, C>) {
                return fillDrive(p, c);
            } else {
                return true;
            }
        },
        config);
}

// Legacy records carry their credentials as typed.
bool encryptCredentials(FileSourceProvider& p) {
    // Encrypts in place, reading and writing the same field, so a record may pass through here
    // only once; a second pass would take the encrypted text as its input. The split by kind
    // follows fillFromConfig: name and password for servers, the tokens for drives, nothing for
    // the rest.
    if (p.type == FileSourceProviderType::SMB || p.type == FileSourceProviderType::WebDAV)
        return encryptInto(p.username, p.username) && encryptInto(p.password, p.password);
    if (isCloudDrive(p.type)) return encryptInto(p.token, p.token) && encryptInto(p.refreshToken, p.refreshToken);
    return true;
}

// A batch insert takes bare column values instead of a filled entity object, so every field that
// should survive it has to be listed here under its attribute name. An absent httpPort is written
// as -1, while an absent httpScheme becomes an empty SQL value.
std::map<std::string, SQLValue> insertRow(const FileSourceProvider& p) {
    return {{"id", toSQL(p.id)},
            {"name", toSQL(p.name)},
            {"path", toSQL(p.path)},
            {"type", toSQL(rawValue(p.type))},
            {"server", toSQL(p.server)},
            {"username", toSQL(p.username)},
            {"userId", toSQL(p.userId)},
            {"password", toSQL(p.password)},
            {"email", toSQL(p.email)},
            {"domain", toSQL(p.domain)},
            {"sharedFolder", toSQL(p.sharedFolder)},
            {"httpScheme", p.httpScheme ? toSQL(rawValue(*p.httpScheme)) : SQLValue{}},
            {"httpPort", toSQL(p.httpPort.value_or(-1))},
            {"token", toSQL(p.token)},
            {"refreshToken", toSQL(p.refreshToken)},
            {"tokenExpireDate", toSQL(p.tokenExpireDate)},
            {"relativePathForDocumentsSandBox", toSQL(p.relativePathForDocumentsSandBox)},
            {"isEnable", toSQL(p.isEnable)},
            {"createDate", toSQL(p.createDate)},
            {"updateDate", toSQL(p.updateDate)},
            {"deviceId", toSQL(p.deviceId)}};
}

} // namespace

// Decides whether two records stand for one account, and so whether adding a provider makes a new
// row or meets a stored one. Equal ids settle it at once. Records of different kinds, and kinds
// that are not cloud drives, fall back to the full record comparison.
bool isSameAccount(const FileSourceProvider& a, const FileSourceProvider& b) {
    if (a.id == b.id) return true;
    if (a.type != b.type || !isCloudDrive(a.type)) return a == b;
    // A drive that names its account by a stable id is matched on it.
    if (a.userId && b.userId) return *a.userId == *b.userId;
    // Two absent or empty names are no match: without this test, two drives that both lack a name
    // would be taken for one account.
    auto named = [](const std::optional<std::string>& x, const std::optional<std::string>& y) {
        return x && !x->empty() && x == y;
    };
    // These three kinds are told apart by email, the other drives by user name. This is reached
    // only when at least one side lacks a userId.
    switch (a.type) {
    case FileSourceProviderType::Dropbox:
    case FileSourceProviderType::OneDrive:
    case FileSourceProviderType::GoogleDrive: return named(a.email, b.email);
    default: return named(a.username, b.username);
    }
}

std::vector<FileSourceProvider> unsavedProviders(const std::vector<FileSourceProvider>& candidates,
                                                 const std::vector<FileSourceProvider>& saved) {
    return unsavedRecords(candidates, saved, isSameAccount);
}

// Lists newest first. Pass false wherever duplicates are looked for, since a disabled provider
// still occupies its account.
Result<std::vector<FileSourceProvider>> LocalDBManager::fetchFileSourceProviders(bool onlyEnabled) {
    auto request = FileSourceProviderEntity::fetchRequest();
    if (onlyEnabled) request.predicate = NSPredicate::equal("isEnable", true);
    request.sortDescriptors = {{"createDate", false}};
    return fetchRecords<FileSourceProvider>(
        request, "[LocalDBManager+FileSource] Could not list all file source providers, ", recordOf);
}

Result<std::vector<FileSourceProvider>> LocalDBManager::getAllAvailableFileSourcesProviders() {
    auto list = fetchFileSourceProviders(true);
    if (!list) return list;
    // Drops local folders that have no path or whose path is gone from disk, from the returned
    // list only; their rows stay stored. Servers and drives are listed without checking that they
    // can be reached.
    std::erase_if(*list, [](const FileSourceProvider& p) {
        return p.type == FileSourceProviderType::Local &&
               (!p.path || !FileManager::defaultManager().fileExists(*p.path));
    });
    CXLogger::info("[LocalDBManager+FileSource] getAllAvailableFileSourcesProviders count " +
                   std::to_string(list->size()));
    return list;
}

// Callers have three outcomes to tell apart: an error, a null pointer when no row matches, and the
// row itself. The row is a live managed object, so its fields are to be read inside
// performAndWait.
Result<std::shared_ptr<FileSourceProviderEntity>> LocalDBManager::fetchFileSourceProviderEntity(const UUID& id,
                                                                                              bool onlyEnabled) {
    auto request = FileSourceProviderEntity::fetchRequest();
    request.predicate = onlyEnabled ? NSPredicate::andPredicate({NSPredicate::equal("id", id),
                                                                 NSPredicate::equal("isEnable", true)})
                                    : NSPredicate::equal("id", id);
    return fetchFirstEntity<FileSourceProviderEntity>(
        request, "[LocalDBManager+FileSource] Could not fetch FileSourceProviderEntity by id ");
}

Result<std::optional<FileSourceProvider>> LocalDBManager::fetchFileSourceProvider(const UUID& id) {
    auto row = fetchFileSourceProviderEntity(id, false);
    if (!row) return row.error();
    if (!*row) return std::optional<FileSourceProvider>{};
    std::optional<FileSourceProvider> record;
    // The row's fields are read on the context's own queue; only the plain record leaves the
    // block.
    managedContext_->performAndWait([&] { record = recordOf(**row); });
    return record;
}

// Builds the record and encrypts its credentials first, so a failure there leaves the store
// untouched. It then either inserts the record, returns the one already stored, or, for a drive
// that is signed in again, refreshes the stored one. The returned record can therefore have
// another id than the one made here.
Result<FileSourceProvider> LocalDBManager::addFileSourceProvider(FileSourceProviderType type, const std::string& name,
                                                                 const std::optional<std::string>& path,
                                                                 const std::optional<CloudFileConfig>& config,
                                                                 bool untilFirstSource) {
    FileSourceProvider record(UUID(), name, type);
    if (type == FileSourceProviderType::Local && path) {
        record.path = path;
        // A result equal to the input means there is no path relative to Documents to keep.
        // updateSandboxPaths later rebuilds the absolute path from the relative one.
        if (auto relative = relativePathToDocuments(*path); relative != *path)
            record.relativePathForDocumentsSandBox = relative;
    }
    if (config && !fillFromConfig(record, *config))
        return NSError("LocalDBManager", 2, {{"NSLocalizedDescription", "The account's credentials could not be encrypted."}});

    Result<FileSourceProvider> result = record;
    std::optional<FileSourceProvider> resignIn;
    managedContext_->performAndWait([&] {
        // The lookup and the insert share one block on the context, so no other work on it can add
        // the same account in between. Disabled providers are included.
        auto stored = fetchFileSourceProviders(false);
        if (!stored) {
            result = stored.error();
            return;
        }
        auto found = std::find_if(stored->begin(), stored->end(),
                                  [&](const FileSourceProvider& p) { return isSameAccount(p, record); });
        if (found == stored->end()) {
            managedContext_->insertNew<FileSourceProviderEntity>()->fill(record);
            if (auto failure = saveStoreContext(*managedContext_)) {
                result = storeSaveFailure("The provider could not be saved", *failure);
                return;
            }
            // Runs only after the local save has succeeded. With untilFirstSource set, the new
            // provider is stored locally but not sent to the cloud here.
            if (!untilFirstSource) addFileSourceProviderToCloud(record);
            return;
        }
        CXLogger::warning("[LocalDBManager+FileSource] file source provider already exists");
        result = *found;
        if (isCloudDrive(found->type)) {
            // Signing in again refreshes the account; it stays as old and as enabled as it was.
            resignIn = record;
            // Keeping the stored id matters because file sources are looked up by their provider's
            // id; with the new one they would no longer belong to this account.
            resignIn->id = found->id;
            resignIn->createDate = found->createDate;
            resignIn->isEnable = found->isEnable;
        }
    });
    // If the update or the read back fails, the stored record found earlier is returned, so
    // signing in again still yields a usable provider.
    if (resignIn && updateFileSourceProvider(*resignIn)) {
        auto stored = fetchFileSourceProvider(resignIn->id);
        if (stored && *stored) return **stored;
    }
    return result;
}

// Returns false when the row is missing, cannot be read or cannot be saved. The record is taken by
// value since its server and updateDate are changed before it is written.
bool LocalDBManager::updateFileSourceProvider(FileSourceProvider record) {
    if (record.server) record.server = lowercased(*record.server);
    record.updateDate = Date::now();
    bool updated = false;
    managedContext_->performAndWait([&] {
        auto row = fetchFileSourceProviderEntity(record.id, false);
        if (!row || !*row) return;
        (*row)->fill(record);
        if (!coreDataStack_->saveContext()) return;
        updated = true;
        // Sent after the save, so the cloud never receives a change that the local store refused.
        updateFileSourceProviderToCloud(record);
    });
    return updated;
}

void LocalDBManager::deleteFileSourceProvider(const UUID& id, bool inCloud) {
    // Taken before the delete, because the cloud call needs the whole record and the row is gone
    // by then.
    auto snapshot = fetchFileSourceProvider(id);
    bool deleted = false;
    managedContext_->performAndWait([&] {
        auto request = FileSourceProviderEntity::fetchRequest();
        request.predicate = NSPredicate::equal("id", id);
        deleted = executeBatch(FileSourceProviderEntity::batchDeleteRequest(request),
                               "[LocalDBManager+FileSource] File Source Provider deleted: ",
                               "[LocalDBManager+FileSource] Could not delete File Source Provider by id ")
                      .ok();
        if (deleted && inCloud && snapshot && *snapshot) deleteFileSourceProviderToCloud({**snapshot});
    });
    // The provider is still there: its sources stay usable.
    if (!deleted) return;
    auto sources = fetchFileSources(id);
    if (!sources) return;
    deleteFileSources(id, *sources, false);
    // Posted last, when the provider and its sources have both been handled, so a listener that
    // reloads at once does not find the old provider.
    NotificationCenter::defaultCenter()->post("kFileProviderChanged");
}

void LocalDBManager::batchInsertFileSourceProviders(const std::vector<FileSourceProvider>& providers) {
    std::vector<FileSourceProvider> encrypted;
    // Each provider is copied, so the caller's list keeps its plain credentials. One that cannot
    // be encrypted is logged and left out; the others still go in.
    for (auto p : providers) {
        if (!encryptCredentials(p)) {
            CXLogger::error("[LocalDBManager+FileSource] Could not encrypt the credentials of a legacy provider");
            continue;
        }
        encrypted.push_back(std::move(p));
    }
    managedContext_->performAndWait([&] {
        auto stored = fetchFileSourceProviders(false);
        if (!stored) return;
        // Leaves out accounts that are already stored, which lets the same legacy list be passed
        // again without doubling its providers.
        auto kept = unsavedProviders(encrypted, *stored);
        if (kept.empty()) return;
        std::vector<std::map<std::string, SQLValue>> rows;
        for (const auto& p : kept) rows.push_back(insertRow(p));
        executeBatchInsert(FileSourceProviderEntity::entityName, std::move(rows),
                           "[LocalDBManager+FileSource] Batch insert file source providers result: ",
                           "[LocalDBManager+FileSource] Could not batch insert file source providers ");
    });
}

// On iOS the absolute path of the app's container can change, for example after an update, while
// the part below Documents stays the same. This rebuilds the stored absolute paths of local
// sources and providers: with the relative path "Movies/A", only what precedes it is replaced.
void LocalDBManager::updateSandboxPaths() {
    ContainerRoots::remember();
    // Both lists are read before anything changes.
    auto sources = fetchAllFileSources();
    auto providers = fetchFileSourceProviders(false);
    if (sources)
        for (auto source : *sources) {
            if (source.providerType != FileSourceProviderType::Local || !source.relativePathForDocumentsSandBox) continue;
            auto path = absolutePathFromDocuments(*source.relativePathForDocumentsSandBox);
            // Unchanged paths are skipped, so when the container has not moved nothing is written.
            if (path.empty() || path == source.path) continue;
            source.path = path;
            updateFileSource(source);
        }
    if (providers)
        for (auto provider : *providers) {
            if (provider.type != FileSourceProviderType::Local || !provider.relativePathForDocumentsSandBox) continue;
            auto path = absolutePathFromDocuments(*provider.relativePathForDocumentsSandBox);
            // The skip matters more here: updateFileSourceProvider stamps a new updateDate and
            // sends the record to the cloud, which an unchanged provider should not cause.
            if (path.empty() || path == provider.path) continue;
            provider.path = path;
            updateFileSourceProvider(provider);
        }
}

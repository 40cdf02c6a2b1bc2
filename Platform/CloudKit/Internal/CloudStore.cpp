// The store's rules, written once over both back ends.

#include "Platform/CloudKit/Internal/CloudStore.h"
#include "Platform/CloudKit/CKNotification.h"
#include "Platform/CloudKit/CKTestHooks.h"
#include "Platform/CloudKit/NSUbiquitousKeyValueStore.h"
#include "Platform/Dispatch/Internal/NoDestructor.h"
#include "Platform/Foundation/ContainerFile.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"

#include <libpq-fe.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <list>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace cloudkit {
namespace {

bool isServerURL(const std::string& text) {
    return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

bool isLoopbackHost(const std::string& host) {
    return host.empty() || host[0] == '/' || host == "localhost" || host.rfind("127.", 0) == 0 || host == "::1";
}

// The outcome of reading a server URL. With `refusal` set, `connect` stays empty and must not be
// used. `redacted` is built from user, host, port and database name alone, and is empty when libpq
// cannot parse the URL.
struct ParsedURL {
    std::string connect;  // what libpq is given
    std::string redacted; // what logs show
    std::optional<CKError> refusal;
};

// Credentials never come from the URL: libpq reads the password from its own files.
ParsedURL parseServerURL(const std::string& url) {
    ParsedURL out;
    char* message = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &message);
    if (!options) {
        std::string text = message ? message : "";
        PQfreemem(message);
        out.refusal = CKError(CKErrorCode::invalidArguments, "the cloud store URL cannot be used");
        NSLog("[CloudKit] the cloud store URL cannot be used: " + text.substr(0, text.find('\n')));
        return out;
    }
    std::map<std::string, std::string> values;
    for (auto* o = options; o->keyword; ++o)
        if (o->val) values[o->keyword] = o->val;
    PQconninfoFree(options);
    out.redacted = "postgresql://" + values["user"] + "@" + values["host"] + (values["port"].empty() ? "" : ":" + values["port"]) +
                   "/" + values["dbname"];
    if (!values["password"].empty()) {
        out.refusal = CKError(CKErrorCode::invalidArguments, "the cloud store URL carries a password");
        NSLog("[CloudKit] refused the cloud store URL " + out.redacted +
              ": it carries a password; the password goes into libpq's password file (~/.pgpass or $PGPASSFILE, mode 0600)");
        return out;
    }
    out.connect = url;
    std::string mode = values["sslmode"];
    if (!isLoopbackHost(values["host"])) {
        if (mode.empty()) {
            // libpq's default, `prefer`, would accept an unencrypted connection too, so a host
            // that is not local gets verify-full. The separator depends on whether the URL already
            // has a query: one ending in /app becomes /app?sslmode=verify-full, one ending in
            // /app?connect_timeout=5 gets &sslmode=verify-full.
            out.connect += (url.find('?') == std::string::npos ? "?" : "&") + std::string("sslmode=verify-full");
        } else if (mode != "verify-full") {
            NSLog("[CloudKit] warning: the cloud store " + out.redacted + " is reached with sslmode=" + mode +
                  ", which does not check the server's name");
        }
    }
    return out;
}

// Guards the hook lists and the account slot below. Their accessors take no lock, so a caller
// holds this mutex for as long as it uses the reference. It is not recursive: code that may call a
// hook has to run after the lock is released.
std::mutex& hooksMutex() {
    static std::mutex m;
    return m;
}
struct Injected {
    std::string operation, zone, record;
    CKError error;
};
std::list<Injected>& injected() {
    static std::list<Injected> v;
    return v;
}
std::vector<std::string>& repeated() {
    static std::vector<std::string> v;
    return v;
}
std::vector<CKTestHooks::Match>& holds() {
    static std::vector<CKTestHooks::Match> v;
    return v;
}
std::vector<std::function<void()>>& heldCompletions() {
    static std::vector<std::function<void()>> v;
    return v;
}
AccountOverride& accountOverrideSlot() {
    static AccountOverride v;
    return v;
}

bool matches(const std::string& want, const std::string& have) { return want.empty() || want == have; }

// Writes asset content to a new file in the caches folder. A fresh UUID names it, and O_EXCL makes
// the open fail instead of reusing a file that exists. Folder and file are for the owner alone
// (0700 and 0600).
std::string writeAssetCopy(const std::string& content) {
    std::string folder = FileManager::defaultManager().cachesDirectory() + "/CloudKit";
    std::string path = folder + "/" + UUID().uuidString();
    // A new file in the folder as itself: a link there is set aside, never written through.
    (void)ContainerFile::openFolder(folder, true, 0700);
    if (auto file = ContainerFile::openFile(path, O_WRONLY | O_CREAT | O_EXCL, 0600)) {
        for (size_t at = 0; at < content.size();) {
            ssize_t n = ::write(file->get(), content.data() + at, content.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            at += size_t(n);
        }
    }
    return path;
}

} // namespace

std::vector<uint8_t> encodeFields(const CKRecord& record) { return encodeFieldMap(record.fields()); }

// Assets held as content are written out as readable copies.
void writeAssetCopies(CKFieldMap& fields) {
    // Expects assets as the store keeps them, with one marker byte before the content; substr(1)
    // drops it. Afterwards `fileURL` is a path, so this runs once per field map, and after the
    // fields have been encoded for storage.
    for (auto& [key, value] : fields)
        if (auto* asset = std::get_if<CKAsset>(&value)) asset->fileURL = writeAssetCopy(asset->fileURL.substr(1));
}

CKRecord decodeRecord(std::string type, CKRecordID id, const uint8_t* bytes, size_t size) {
    auto fields = decodeFieldMap(bytes, size);
    writeAssetCopies(fields);
    return CKRecord(std::move(type), std::move(id), std::move(fields));
}

// Takes the oldest failure that fits and removes it, so it strikes once. An empty `record` asks
// for a failure of the whole request: a hook set for record `a` is passed over then and waits for
// a call that asks with `a`.
std::optional<CKError> takeInjectedFailure(const std::string& operation, const std::string& zone, const std::string& record) {
    std::lock_guard lock(hooksMutex());
    auto& list = injected();
    for (auto it = list.begin(); it != list.end(); ++it) {
        // An item failure is only taken when asked for that item, a request failure only for
        // the request.
        if (it->record.empty() != record.empty()) continue;
        if (matches(it->operation, operation) && matches(it->zone, zone) && matches(it->record, record)) {
            CKError error = it->error;
            list.erase(it);
            return error;
        }
    }
    return std::nullopt;
}

std::atomic<bool>& oversizedAccepted() {
    static std::atomic<bool> accepted{false};
    return accepted;
}

// Uses up one entry per call: a name put in twice repeats the progress of two saves.
bool takeRepeatedProgress(const std::string& recordName) {
    std::lock_guard lock(hooksMutex());
    auto& v = repeated();
    for (auto it = v.begin(); it != v.end(); ++it)
        if (*it == recordName) return v.erase(it), true;
    return false;
}

// Gives the completion back when no hold matches, and the caller then runs it. An empty answer
// means it is kept here and the caller must not run it; releaseCompletions() does so later.
std::optional<std::function<void()>> holdCompletion(const std::string& operation, const std::string& zone,
                                                    std::function<void()> completion) {
    // The test and the keeping are one step: a release between them would leave the completion
    // kept after the release, for good.
    std::lock_guard lock(hooksMutex());
    for (auto& m : holds())
        if (matches(m.operation, operation) && matches(m.zoneName, zone)) {
            heldCompletions().push_back(std::move(completion));
            return std::nullopt;
        }
    return completion;
}

AccountOverride accountOverride() {
    std::lock_guard lock(hooksMutex());
    return accountOverrideSlot();
}

// ---- choosing and opening ------------------------------------------------------------------

std::shared_ptr<CloudStore> CloudStore::current() {
    // The environment comes first, then the setting, then the local file. A value that is not a
    // server URL is passed over: a plain path in the environment leaves the choice to the setting.
    // The choice is made at each call, so a changed setting counts from the next one.
    std::string location;
    const char* env = std::getenv("LUMORA_CLOUD");
    if (env && isServerURL(env)) location = env;
    else if (auto setting = UserDefaults::standard()->string("cloudStoreURL"); setting && isServerURL(*setting))
        location = *setting;
    else location = "file:" + FileManager::defaultManager().cloudDirectory() + "/CloudStore.sqlite";
    // Never destroyed: background work may still reach the stores while the process exits.
    static NoDestructor<std::mutex> m;
    // One store per location, so callers of the same location share its back end. The key is the
    // location as chosen here, before the constructor adds an sslmode to its own copy.
    static NoDestructor<std::map<std::string, std::shared_ptr<CloudStore>>> stores;
    std::lock_guard lock(*m);
    auto& store = (*stores)[location];
    if (!store) store = std::make_shared<CloudStore>(location);
    return store;
}

std::string CloudStore::currentLocationDescription() {
    auto store = current();
    if (store->location_.rfind("file:", 0) == 0) return store->location_;
    return parseServerURL(store->location_).redacted;
}

// Opens nothing yet; withBackend() does that at first use. A refused URL is remembered in
// `unusable_` and becomes the answer of later requests, while an accepted one is replaced by the
// form meant for libpq.
CloudStore::CloudStore(std::string location) : location_(std::move(location)) {
    if (isServerURL(location_)) {
        auto parsed = parseServerURL(location_);
        if (parsed.refusal) unusable_ = parsed.refusal;
        else location_ = parsed.connect;
    }
}

namespace {

NoDestructor<std::mutex> setAsideMutex;
NoDestructor<std::optional<CKStoreSetAside>> lastSetAside;

} // namespace

std::optional<CKStoreSetAside> CloudStore::storeSetAside() {
    std::lock_guard lock(*setAsideMutex);
    return *lastSetAside;
}

// Requests reach the back end through here. It is opened on first use under `mutex_`, but `body`
// runs after the lock is released, on a shared pointer of its own. Requests therefore do not wait
// for each other here, and a body may use the store again.
std::optional<CKError> CloudStore::withBackend(const std::function<std::optional<CKError>(CloudBackend&)>& body) {
    std::shared_ptr<CloudBackend> backend;
    std::optional<SetAsideStore> setAside;
    {
        std::lock_guard lock(mutex_);
        if (unusable_) return unusable_;
        if (!backend_) {
            std::optional<CKError> error;
            // "file:" has five characters, hence substr(5). A failed opening leaves `backend_`
            // empty, so the next request tries again instead of repeating the old error.
            if (location_.rfind("file:", 0) == 0)
                backend_ = makeSQLiteBackend(location_.substr(5), &error, &setAside);
            else backend_ = makePostgresBackend(location_, &error);
            if (!backend_) {
                credentialsRefused_ = error && error->code == CKErrorCode::notAuthenticated;
                return error.value_or(CKError(CKErrorCode::networkUnavailable, "the cloud store cannot be opened"));
            }
            credentialsRefused_ = false;
        }
        backend = backend_;
    }
    // Told after `mutex_` is released and with the details stored first, so an observer may call
    // storeSetAside() or use this store at once.
    if (setAside) {
        {
            std::lock_guard lock(*setAsideMutex);
            *lastSetAside = CKStoreSetAside{setAside->keptAt, setAside->reason};
        }
        NotificationCenter::defaultCenter()->post(
            CKStoreSetAsideNotification, nullptr,
            {{"keptAt", setAside->keptAt}, {"reason", setAside->reason}});
    }
    auto error = body(*backend);
    if (error && error->code == CKErrorCode::notAuthenticated) credentialsRefused_ = true;
    return error;
}

// ---- zones and subscriptions ---------------------------------------------------------------

namespace {

// Names go into text columns. The server ends such a text at a NUL and refuses bytes that are
// not UTF-8, where the file would keep them: both back ends refuse such a name alike, before
// either is asked, so that one account's records are the same on both.
std::optional<CKError> refusedName(const char* what, const std::string& name) {
    if (name.find('\0') == std::string::npos && isValidUTF8(name)) return std::nullopt;
    return CKError(CKErrorCode::invalidArguments,
                   std::string("the ") + what + " is not UTF-8 text without NUL characters");
}

} // namespace

// Only asks whether the zone is live. A deleted zone keeps its row, so finding a row is not
// enough. The thrown BackendFailure ends the transaction and comes back as the returned error.
std::optional<CKError> CloudStore::fetchZone(const std::string& zone) {
    if (auto e = takeInjectedFailure("CKFetchRecordZonesOperation", zone, "")) return e;
    if (auto e = refusedName("zone name", zone)) return e;
    return withBackend([&](CloudBackend& b) {
        return b.transact([&](BackendTransaction& t) {
            auto row = t.zone(zone, false);
            if (!row || !row->live) throw BackendFailure{CKError(CKErrorCode::zoneNotFound, "zone " + zone + " does not exist")};
        });
    });
}

// Each zone has a transaction of its own, so one that fails does not undo another. The answer is
// kept by zone name, and an entry without an error means success.
std::map<std::string, std::optional<CKError>> CloudStore::saveZones(const std::vector<std::string>& zones) {
    std::map<std::string, std::optional<CKError>> out;
    for (auto& zone : zones) {
        if (auto e = takeInjectedFailure("CKModifyRecordZonesOperation", zone, "")) {
            out[zone] = e;
            continue;
        }
        if (auto e = refusedName("zone name", zone)) {
            out[zone] = e;
            continue;
        }
        out[zone] = withBackend([&](CloudBackend& b) {
            return b.transact([&](BackendTransaction& t) {
                auto row = t.zone(zone, true);
                if (row && row->live) return; // saving an existing zone succeeds and changes nothing
                // A zone made again keeps counting generations: tokens of the old one expire.
                t.putZone(zone, ZoneRow{row ? row->generation : 1, 0, true});
            });
        });
    }
    return out;
}

std::map<std::string, std::optional<CKError>> CloudStore::deleteZones(const std::vector<std::string>& zones, bool serverSide) {
    std::map<std::string, std::optional<CKError>> out;
    // Listeners hear the changes of devices other than their own. Under the name "server" a hook's
    // deletion also reaches this process's own listener, as one from another device would.
    const std::string device = serverSide ? std::string("server") : CKContainer::defaultContainer()->deviceIdentifier();
    for (auto& zone : zones) {
        if (!serverSide) {
            if (auto e = takeInjectedFailure("CKModifyRecordZonesOperation", zone, "")) {
                out[zone] = e;
                continue;
            }
        }
        if (auto e = refusedName("zone name", zone)) {
            out[zone] = e;
            continue;
        }
        out[zone] = withBackend([&](CloudBackend& b) {
            return b.transact([&](BackendTransaction& t) {
                auto row = t.zone(zone, true);
                // Deleting an absent or already deleted zone succeeds without a push, and does not
                // raise the generation a second time.
                if (!row || !row->live) return;
                t.removeZoneContents(zone);
                // The generation rises at the deletion, not when the zone is made again: a zone of
                // generation 1 becomes 2 and not live here, saveZones() brings it back as 2, and a
                // token of generation 1 then reads as expired. That is why the sequence may start
                // again at 0.
                t.putZone(zone, ZoneRow{row->generation + 1, 0, false});
                t.notifyChange(zone, device);
            });
        });
    }
    return out;
}

// Answers by subscription id, though injected failures are looked up by zone. The transaction that
// puts the row first checks that its zone is live.
std::map<std::string, std::optional<CKError>> CloudStore::saveSubscriptions(const std::vector<SubscriptionRow>& subscriptions) {
    std::map<std::string, std::optional<CKError>> out;
    for (auto& s : subscriptions) {
        if (auto e = takeInjectedFailure("CKModifySubscriptionsOperation", s.zone, "")) {
            out[s.id] = e;
            continue;
        }
        if (auto e = refusedName("subscription id", s.id)) {
            out[s.id] = e;
            continue;
        }
        if (auto e = refusedName("zone name", s.zone)) {
            out[s.id] = e;
            continue;
        }
        out[s.id] = withBackend([&](CloudBackend& b) {
            return b.transact([&](BackendTransaction& t) {
                auto row = t.zone(s.zone, false);
                if (!row || !row->live) throw BackendFailure{CKError(CKErrorCode::zoneNotFound, "zone " + s.zone + " does not exist")};
                t.putSubscription(s);
            });
        });
    }
    return out;
}

std::map<std::string, std::optional<CKError>> CloudStore::deleteSubscriptions(const std::vector<std::string>& ids) {
    std::map<std::string, std::optional<CKError>> out;
    for (auto& id : ids) {
        if (auto e = takeInjectedFailure("CKModifySubscriptionsOperation", "", "")) {
            out[id] = e;
            continue;
        }
        out[id] = withBackend([&](CloudBackend& b) {
            return b.transact([&](BackendTransaction& t) {
                // Unlike deleting an absent zone or record, removing an unknown subscription is an
                // error.
                if (!t.removeSubscription(id)) throw BackendFailure{CKError(CKErrorCode::unknownItem, "subscription " + id + " does not exist")};
            });
        });
    }
    return out;
}

std::vector<SubscriptionRow> CloudStore::subscriptions(std::optional<CKError>* error) {
    std::vector<SubscriptionRow> out;
    // An empty list means no subscriptions or a failed read; only `error` tells them apart.
    auto e = withBackend([&](CloudBackend& b) { return b.transact([&](BackendTransaction& t) { out = t.subscriptions(); }); });
    if (error) *error = e;
    return out;
}

// ---- records -------------------------------------------------------------------------------

namespace {

// One save under the changed-keys policy: only the supplied keys change, no change-tag check.
// Assets are read here, so the stored fields and the answer hold their content.
// Rows read ahead for a request, by zone and name; none for a name known to be absent.
using KnownRows = std::map<std::pair<std::string, std::string>, std::optional<RecordRow>>;

// The platform's bound on one record, assets aside. A record past it would be held whole by
// every device that fetches its zone.
constexpr size_t kMaximumRecordSize = 1 << 20;

std::string oversized(const CKRecordID& id, size_t size) {
    return "record " + id.recordName + " holds " + std::to_string(size) + " bytes, more than the " +
           std::to_string(kMaximumRecordSize) + " a record may hold";
}

// Without `keepRecord` the saved record is not made: nobody asked for it, and for a new record
// that spares a copy of all its fields.
std::optional<CKRecord> applySave(BackendTransaction& t, const CKRecord& record, ZoneRow& zone,
                                  bool keepRecord, KnownRows* known = nullptr) {
    // Merges the supplied fields into the stored ones and puts the result under the zone's next
    // sequence. The caller has locked the zone and must write `zone` back before the transaction
    // ends; otherwise the raised sequence is lost and the next change gets a number already used.
    const auto& id = record.recordID();
    std::optional<RecordRow> existing;
    auto key = std::make_pair(id.zoneID.zoneName, id.recordName);
    KnownRows::iterator it;
    // A row read ahead is moved out of `known`, not copied, and store() puts the new row in its
    // place. Without `known`, or for a name it does not list, the row is read on its own.
    if (known && (it = known->find(key)) != known->end()) existing = std::move(it->second);
    else existing = t.record(id.zoneID.zoneName, id.recordName);
    // Checked against the bound, then stored; a second save of the name in the same request
    // merges over this one.
    const auto store = [&](const auto& fields) {
        // The bound is 1 << 20, or 1048576 bytes without asset content: exactly that many pass,
        // one more fails. The check comes before the sequence rises and the row is put, and the
        // throw rolls the transaction back.
        if (size_t size = fieldsSizeWithoutAssets(fields); size > kMaximumRecordSize && !oversizedAccepted())
            throw BackendFailure{CKError(CKErrorCode::invalidArguments, oversized(id, size))};
        // Saves and deletions count in one sequence: in a zone at 7, a save gets 8 and the
        // deletion of another record after it 9, and a fetch with a token at 7 finds both.
        zone.sequence += 1;
        RecordRow row{record.recordType(), encodeFieldMap(fields), zone.sequence};
        t.putRecord(id.zoneID.zoneName, id.recordName, row);
        if (known) (*known)[key] = std::move(row);
    };
    // The short way needs all three: no stored fields to merge with, no answer wanted, and no
    // asset, whose file would first have to be read.
    if (!existing && !keepRecord &&
        std::none_of(record.fields().begin(), record.fields().end(),
                     [](auto& field) { return std::holds_alternative<CKAsset>(field.second); })) {
        // The supplied fields as they are (a cleared key is never among them).
        store(record.fields());
        return std::nullopt;
    }
    // A new record's fields are the supplied ones, copied whole.
    auto fields =
        existing ? decodeFieldMap(existing->fields.data(), existing->fields.size()) : record.fields();
    // A new record's plain values are already in the copy, so only its assets need work here. Over
    // a stored record each supplied value replaces the old one: {a: 1, b: 2} saved with a = 5 and
    // b set to nil ends as {a: 5}.
    for (auto& [key, value] : record.fields()) {
        if (auto* asset = std::get_if<CKAsset>(&value)) {
            // The path gives way to the file's content behind one marker byte, the form
            // writeAssetCopies() expects.
            fields[key] = CKAsset{"\x01" + readAssetFile(asset->fileURL)};
        } else if (existing) {
            fields[key] = value;
        }
    }
    for (auto& key : record.clearedKeys()) fields.erase(key);
    // Counted after the merge: a save of a few keys may grow a stored record past the bound.
    store(fields);
    if (!keepRecord) return std::nullopt;
    // Only after store(): from here on the asset fields hold paths of local copies, which must not
    // get into the stored row.
    writeAssetCopies(fields);
    return CKRecord(record.recordType(), id, std::move(fields));
}

// A deletion of an absent record succeeds and leaves no tombstone.
void applyDelete(BackendTransaction& t, const CKRecordID& id, ZoneRow& zone) {
    // Read first for its type, which the tombstone keeps so that a later fetch can report it with
    // the deletion.
    auto existing = t.record(id.zoneID.zoneName, id.recordName);
    if (!existing) return;
    zone.sequence += 1;
    t.removeRecord(id.zoneID.zoneName, id.recordName);
    t.putTombstone(id.zoneID.zoneName, id.recordName, existing->type, zone.sequence);
}

// Locks a zone at its first use in the transaction and keeps its row in `zones`; later calls find
// it there with the sequence raised so far. The answer is a copy: callers change the entry in
// `zones`, because that is what gets written back.
ZoneRow lockedLiveZone(BackendTransaction& t, std::map<std::string, ZoneRow>& zones, const std::string& name) {
    auto it = zones.find(name);
    if (it != zones.end()) return it->second;
    auto row = t.zone(name, true);
    if (!row || !row->live) throw BackendFailure{CKError(CKErrorCode::zoneNotFound, "zone " + name + " does not exist")};
    zones[name] = *row;
    return *row;
}

} // namespace

// An atomic request is one transaction, in which the first failing item undoes the rest; otherwise
// each item has its own and the others stand. Saves come before deletions either way. The answers
// keep the order of the request, and `error` is set when the request or one of its items failed.
ModifyOutcome CloudStore::modifyRecords(const std::vector<CKRecord>& saves,
                                        const std::vector<CKRecordID>& deletions, bool atomic,
                                        const std::function<void(const CKRecordID&, double)>& progress,
                                        bool keepRecords) {
    ModifyOutcome out;
    // A request may span zones, but an injected request failure is matched against one: that of
    // the first save, or of the first deletion when nothing is saved.
    std::string zoneOfRequest = !saves.empty() ? saves.front().recordID().zoneID.zoneName
                                : !deletions.empty() ? deletions.front().zoneID.zoneName : std::string();
    if (auto e = takeInjectedFailure("CKModifyRecordsOperation", zoneOfRequest, "")) {
        out.error = e;
        for (auto& r : saves) out.saved.push_back({r.recordID(), std::nullopt, e});
        for (auto& id : deletions) out.deleted.push_back({id, std::nullopt, e});
        return out;
    }
    // The items' own injected failures, taken once per request.
    std::map<std::string, CKError> itemFailures;
    // Taken before a transaction starts, since taking a hook removes it. These are assigned, while
    // the checks below use emplace(), which keeps an existing entry: an injected failure wins over
    // a refused name or an unreadable asset.
    for (auto& r : saves)
        if (auto e = takeInjectedFailure("CKModifyRecordsOperation", r.recordID().zoneID.zoneName, r.recordID().recordName))
            itemFailures[r.recordID().recordName] = *e;
    for (auto& id : deletions)
        if (auto e = takeInjectedFailure("CKModifyRecordsOperation", id.zoneID.zoneName, id.recordName))
            itemFailures[id.recordName] = *e;
    auto refusedID = [](const CKRecordID& id) {
        auto e = refusedName("record name", id.recordName);
        return e ? e : refusedName("zone name", id.zoneID.zoneName);
    };
    for (auto& r : saves) {
        auto e = refusedID(r.recordID());
        if (!e) e = refusedName("record type", r.recordType());
        if (e) itemFailures.emplace(r.recordID().recordName, *e);
    }
    for (auto& id : deletions)
        if (auto e = refusedID(id)) itemFailures.emplace(id.recordName, *e);
    // An asset that cannot be read fails its record instead of being kept empty.
    for (auto& r : saves)
        for (auto& [key, value] : r.fields())
            if (auto* asset = std::get_if<CKAsset>(&value); asset && ::access(asset->fileURL.c_str(), R_OK) != 0)
                itemFailures.emplace(r.recordID().recordName,
                                     CKError(CKErrorCode::invalidArguments, "the asset " + key + " of record " +
                                                                                r.recordID().recordName + " cannot be read"));

    const std::string device = CKContainer::defaultContainer()->deviceIdentifier();
    // Runs for saves once their transaction has committed, not for deletions. The repeat hook is
    // used up only when somebody receives the progress.
    auto reportProgress = [&](const CKRecordID& id) {
        if (!progress) return;
        progress(id, 1.0);
        if (takeRepeatedProgress(id.recordName)) progress(id, 1.0);
    };

    if (atomic) {
        std::string failing;
        std::vector<std::optional<CKRecord>> stored;
        auto error = withBackend([&](CloudBackend& b) {
            return b.transact([&](BackendTransaction& t) {
                // Each save adds one entry, an empty one without `keepRecords`. The loop after the
                // commit relies on this to pair stored[i] with saves[i], so a body that runs again
                // has to start from an empty list.
                stored.clear();
                std::map<std::string, ZoneRow> zones;
                KnownRows known;
                auto step = [&](const CKRecordID& id, const std::function<void(ZoneRow&)>& apply) {
                    // Set before the item can throw, so that a failure below, a missing zone
                    // included, is charged to this item.
                    failing = id.recordName;
                    if (auto it = itemFailures.find(id.recordName); it != itemFailures.end()) throw BackendFailure{it->second};
                    const auto& zoneName = id.zoneID.zoneName;
                    // Asked before lockedLiveZone() adds the zone; afterwards it would be false
                    // for each item and no rows would be read ahead.
                    bool first = !zones.count(zoneName);
                    lockedLiveZone(t, zones, zoneName);
                    // Once the zone is locked, the rows its saves merge into are read in one go.
                    if (first) {
                        std::vector<std::string> names;
                        for (auto& r : saves)
                            if (r.recordID().zoneID.zoneName == zoneName) names.push_back(r.recordID().recordName);
                        if (!names.empty()) {
                            auto rows = t.records(zoneName, names);
                            for (auto& name : names) {
                                auto it = rows.find(name);
                                known[{zoneName, name}] =
                                    it == rows.end() ? std::nullopt
                                                     : std::optional<RecordRow>(std::move(it->second));
                            }
                        }
                    }
                    apply(zones[zoneName]);
                };
                for (auto& r : saves)
                    step(r.recordID(),
                         [&](ZoneRow& z) { stored.push_back(applySave(t, r, z, keepRecords, &known)); });
                for (auto& id : deletions) step(id, [&](ZoneRow& z) { applyDelete(t, id, z); });
                // From here on no single item is at fault: a failure of the zone rows, the notices
                // or the commit finds `failing` empty and is reported for the whole request.
                failing.clear();
                // Each zone is written once, with its final sequence: three saves in a zone at 7
                // are stored as 8, 9 and 10, and 10 is put here. Leaving this out would give the
                // same numbers out again.
                for (auto& [name, row] : zones) {
                    t.putZone(name, row);
                    t.notifyChange(name, device);
                }
            });
        });
        if (!error) {
            for (size_t i = 0; i < saves.size(); ++i) {
                reportProgress(saves[i].recordID());
                out.saved.push_back({saves[i].recordID(), std::move(stored[i]), std::nullopt});
            }
            for (auto& id : deletions) out.deleted.push_back({id, std::nullopt, std::nullopt});
            return out;
        }
        // One transaction: the failing item carries the real error, every other one 22.
        CKError whole(CKErrorCode::partialFailure, "the atomic request failed");
        // With saves A, B and C of which B fails, B gets the real error, A and C get 22, and the
        // request answers code 2 with all three listed by record name.
        auto itemError = [&](const CKRecordID& id) {
            return (!failing.empty() && id.recordName == failing) ? *error
                                                                  : CKError(CKErrorCode::batchRequestFailed, "another item of the atomic request failed");
        };
        if (failing.empty()) whole = *error; // the request itself failed (network, busy)
        for (auto& r : saves) {
            auto e = failing.empty() ? *error : itemError(r.recordID());
            out.saved.push_back({r.recordID(), std::nullopt, e});
            if (!failing.empty()) whole.partialErrorsByItemID[r.recordID().recordName] = e;
        }
        for (auto& id : deletions) {
            auto e = failing.empty() ? *error : itemError(id);
            out.deleted.push_back({id, std::nullopt, e});
            if (!failing.empty()) whole.partialErrorsByItemID[id.recordName] = e;
        }
        out.error = whole;
        return out;
    }

    CKError whole(CKErrorCode::partialFailure, "some items failed");
    // An item with a failure noted above does not reach the store. For the others the zone is
    // locked and its sequence written back each time, so the next item goes on from the number
    // this one left.
    auto one = [&](const CKRecordID& id, const std::function<void(BackendTransaction&, ZoneRow&)>& apply) -> std::optional<CKError> {
        if (auto it = itemFailures.find(id.recordName); it != itemFailures.end()) return it->second;
        return withBackend([&](CloudBackend& b) {
            return b.transact([&](BackendTransaction& t) {
                std::map<std::string, ZoneRow> zones;
                lockedLiveZone(t, zones, id.zoneID.zoneName);
                apply(t, zones[id.zoneID.zoneName]);
                t.putZone(id.zoneID.zoneName, zones[id.zoneID.zoneName]);
            });
        });
    };
    std::set<std::string> changedZones;
    for (auto& r : saves) {
        std::optional<CKRecord> stored;
        auto e = one(r.recordID(),
                     [&](BackendTransaction& t, ZoneRow& z) { stored = applySave(t, r, z, keepRecords); });
        if (e) whole.partialErrorsByItemID[r.recordID().recordName] = *e;
        else reportProgress(r.recordID()), changedZones.insert(r.recordID().zoneID.zoneName);
        // `stored` may be filled although the commit failed afterwards, so an error drops it.
        // Without `keepRecords` it is empty on success too: success shows in the missing error,
        // not in the record.
        out.saved.push_back({r.recordID(), e ? std::nullopt : std::move(stored), e});
    }
    for (auto& id : deletions) {
        auto e = one(id, [&](BackendTransaction& t, ZoneRow& z) { applyDelete(t, id, z); });
        if (e) whole.partialErrorsByItemID[id.recordName] = *e;
        else changedZones.insert(id.zoneID.zoneName);
        out.deleted.push_back({id, std::nullopt, e});
    }
    // One push per zone for the whole request, sent once its items have committed.
    if (!changedZones.empty())
        withBackend([&](CloudBackend& b) {
            return b.transact([&](BackendTransaction& t) {
                for (auto& zone : changedZones) t.notifyChange(zone, device);
            });
        });
    if (!whole.partialErrorsByItemID.empty()) out.error = whole;
    return out;
}

// Gives one page of a zone's changes after `since`, with the token to go on from. Without a token
// it starts at sequence 0 and leaves deletions out, since the caller holds nothing to delete. An
// error leaves both lists empty.
ZoneChanges CloudStore::fetchChanges(const CKRecordZoneID& zone, const std::optional<CKServerChangeToken>& since,
                                     ChangesPageLimit limit) {
    ZoneChanges out;
    if (auto e = takeInjectedFailure("CKFetchRecordZoneChangesOperation", zone.zoneName, "")) {
        out.error = e;
        return out;
    }
    if (auto e = refusedName("zone name", zone.zoneName)) {
        out.error = e;
        return out;
    }
    std::string identity;
    ZoneRow zoneRow;
    int64_t sequence = 0;
    // At least one change per page: a limit of 0 would report more coming while handing over
    // nothing.
    const int64_t changesLimit = std::max<int64_t>(limit.changes, 1);
    out.error = withBackend([&](CloudBackend& b) {
        identity = b.storeIdentity();
        return b.transact([&](BackendTransaction& t) {
            out.records.clear(), out.deletions.clear();
            out.moreComing = false;
            auto row = t.zone(zone.zoneName, false);
            if (!row || !row->live)
                throw BackendFailure{
                    CKError(CKErrorCode::zoneNotFound, "zone " + zone.zoneName + " does not exist")};
            // A token of another store or of an older generation of the zone cannot be
            // continued: the caller starts from the beginning.
            if (since && (since->storeIdentity() != identity || since->generation() != row->generation))
                throw BackendFailure{CKError(CKErrorCode::changeTokenExpired, "the change token has expired")};
            zoneRow = *row;
            // Decoded as the rows come: the zone's encoded fields are never copied whole. One
            // change past the page is asked for, only to learn whether more are coming.
            int64_t taken = 0, last = since ? since->sequence() : 0;
            size_t bytes = 0;
            t.changesAfter(zone.zoneName, last, since.has_value(), changesLimit + 1,
                           [&](const ChangeView& c) {
                               // Ends the page before this change. With a limit of 2 changes, 3
                               // are asked for and the third only sets `moreComing`. With 100
                               // bytes allowed, changes of 60 and 50 bytes give a page of one. The
                               // first change passes whatever its size; otherwise a record larger
                               // than `limit.bytes` would block the feed for good.
                               if (taken == changesLimit || (taken > 0 && bytes + c.fieldsSize > limit.bytes)) {
                                   out.moreComing = true;
                                   return false;
                               }
                               ++taken;
                               bytes += c.fieldsSize;
                               // Moves on for each change taken, deletions and skipped oversized
                               // records included, so the next page does not meet them again.
                               last = c.sequence;
                               CKRecordID id{std::string(c.name), zone};
                               if (c.deleted) {
                                   out.deletions.emplace_back(std::move(id), std::string(c.type));
                                   return true;
                               }
                               auto record =
                                   decodeRecord(std::string(c.type), std::move(id), c.fields, c.fieldsSize);
                               // One written past the bound (by a device without it) is left out,
                               // not handed on for the fetching device to hold.
                               if (c.fieldsSize > kMaximumRecordSize)
                                   if (size_t size = fieldsSizeWithoutAssets(record.fields());
                                       size > kMaximumRecordSize) {
                                       NSLog("[CloudKit] skipped in zone " + zone.zoneName + ": " +
                                             oversized(record.recordID(), size));
                                       return true;
                                   }
                               out.records.push_back(std::move(record));
                               return true;
                           });
            // The last page ends at the zone's own position, which counts the deletions a
            // fetch from no token leaves out.
            sequence = out.moreComing ? last : std::max(last, row->sequence);
        });
    });
    if (out.error) {
        out.records.clear(), out.deletions.clear();
        return out;
    }
    // If a zone stands at 9, its newest live record has 7 and 8 and 9 were deletions, a first
    // fetch that fits one page gives a token at 9, and the next fetch does not report those
    // deletions. With more coming, the token stops at the last change taken.
    out.token = CKServerChangeToken(identity, zoneRow.generation, sequence);
    return out;
}

// ---- key-value pairs, the secret, devices --------------------------------------------------

std::optional<CKError> CloudStore::putKeyValue(const std::string& key, const std::vector<uint8_t>& value, const std::string& device) {
    if (auto e = refusedName("key", key)) return e;
    if (auto e = refusedName("device id", device)) return e;
    return withBackend([&](CloudBackend& b) {
        return b.transact([&](BackendTransaction& t) {
            t.putKeyValue(key, value, device);
            // The empty zone name stands for the key-value pairs. Value and notice share a
            // transaction, so the notice goes out only if the value is kept.
            t.notifyChange("", device);
        });
    });
}

std::optional<CKError> CloudStore::keyValues(std::map<std::string, std::pair<std::vector<uint8_t>, std::string>>& out) {
    return withBackend([&](CloudBackend& b) {
        return b.transact([&](BackendTransaction& t) {
            out.clear();
            for (auto& [key, device] : t.keyValueWriters()) out[key] = {t.keyValue(key).value_or(std::vector<uint8_t>{}), device};
        });
    });
}

std::optional<CKError> CloudStore::exchangeSecret(const std::vector<uint8_t>& offer, std::vector<uint8_t>& kept) {
    return withBackend([&](CloudBackend& b) {
        return b.transact([&](BackendTransaction& t) {
            // The first offer decides: once X is stored, a device that offers Y gets X in `kept`
            // and has to use that instead of its own. An empty offer only asks, and `kept` comes
            // back empty when nothing is stored.
            if (!offer.empty()) t.offerSecret(offer);
            kept = t.secret().value_or(std::vector<uint8_t>{});
        });
    });
}

std::optional<CKError> CloudStore::registerDevice(const std::string& id) {
    if (auto e = refusedName("device id", id)) return e;
    return withBackend([&](CloudBackend& b) { return b.transact([&](BackendTransaction& t) { t.putDevice(id); }); });
}

// Registers the device first and listens only if that worked. The returned handle stands for the
// listening, and letting it go ends the pushes. After a failure the answer is null and `error`,
// when given, holds the reason.
std::shared_ptr<void> CloudStore::listenForPushes(const std::string& device, std::function<void(const nlohmann::json&)> deliver,
                                                  std::optional<CKError>* error) {
    std::shared_ptr<void> handle;
    auto failure = registerDevice(device);
    if (!failure) {
        failure = withBackend([&](CloudBackend& b) -> std::optional<CKError> {
            std::optional<CKError> e;
            auto self = shared_from_this();
            handle = b.listen(
                device,
                [self, deliver](const std::optional<std::string>& zone) {
                    // Key-value pairs are read at once, as a push of them means.
                    if (!zone || zone->empty()) NSUbiquitousKeyValueStore::defaultStore()->synchronize();
                    // A zone's name leads to pushes for that zone, an empty name only to the
                    // reading of the pairs above, and no name to both: the pairs are read and each
                    // subscription gets a push.
                    if (zone && zone->empty()) return;
                    std::optional<CKError> readError;
                    // One push per subscription of the zone; after a lost connection one per
                    // subscribed zone, so that what was committed meanwhile is pulled.
                    for (auto& s : self->subscriptions(&readError))
                        if (!zone || s.zone == *zone) deliver(CKNotification::recordZonePayload(s.id, CKRecordZoneID{s.zone}));
                    if (readError) NSLog("[CloudKit] a push came but its subscriptions cannot be read: " + readError->localizedDescription());
                },
                &e);
            if (handle) return std::nullopt;
            return e.value_or(CKError(CKErrorCode::internalError, "cannot listen for pushes"));
        });
    }
    if (error) *error = failure;
    return failure ? nullptr : handle;
}

} // namespace cloudkit

// ---- hooks ---------------------------------------------------------------------------------

namespace CKTestHooks {

// Failures queue up: two calls with the same match fail two requests, the older entry being taken
// first.
void failNext(const Match& match, const CKError& error) {
    std::lock_guard lock(cloudkit::hooksMutex());
    cloudkit::injected().push_back({match.operation, match.zoneName, match.recordName, error});
}
// Stays in force until it is set again or reset() clears it, because accountOverride() copies the
// slot without emptying it.
void setAccountStatus(std::optional<CKAccountStatus> status) {
    std::lock_guard lock(cloudkit::hooksMutex());
    cloudkit::accountOverrideSlot().status = status;
}
void failAccountStatus(std::optional<CKError> error) {
    std::lock_guard lock(cloudkit::hooksMutex());
    cloudkit::accountOverrideSlot().error = error;
}
std::optional<CKError> deleteZoneServerSide(const std::string& zoneName) {
    // Goes past the injected zone failures, which deleteZones() takes only for requests of this
    // device. No error also covers a zone that was not live.
    return cloudkit::CloudStore::current()->deleteZones({zoneName}, true)[zoneName];
}
void holdCompletions(const Match& match) {
    std::lock_guard lock(cloudkit::hooksMutex());
    cloudkit::holds().push_back(match);
}
// Clears the holds and takes the kept completions in one locked step, then runs them in the order
// they came. They run unlocked because a completion may start a request or set a hook, and that
// would wait for this mutex for good.
void releaseCompletions() {
    std::vector<std::function<void()>> held;
    {
        std::lock_guard lock(cloudkit::hooksMutex());
        cloudkit::holds().clear();
        held.swap(cloudkit::heldCompletions());
    }
    for (auto& c : held) c();
}
void acceptOversizedRecords(bool accept) {
    cloudkit::oversizedAccepted() = accept;
}
void repeatProgress(const std::string& recordName) {
    std::lock_guard lock(cloudkit::hooksMutex());
    cloudkit::repeated().push_back(recordName);
}
// The release comes last and outside the block: releaseCompletions() locks the same mutex, and the
// completions then run with the other hooks already gone.
void reset() {
    {
        std::lock_guard lock(cloudkit::hooksMutex());
        cloudkit::injected().clear();
        cloudkit::repeated().clear();
        cloudkit::accountOverrideSlot() = {};
    }
    cloudkit::oversizedAccepted() = false;
    releaseCompletions();
}

} // namespace CKTestHooks

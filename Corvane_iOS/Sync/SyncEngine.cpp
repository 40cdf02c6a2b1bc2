// The engine's spine and its push half.

#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/RelationTrustManager.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Sync/DirtyCloudItemCleaner.h"
#include "Corvane_iOS/Sync/ParentRelationProcessor.h"
#include "Corvane_iOS/Sync/RetryProcessor.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKDatabase.h"
#include "Platform/CloudKit/NSUbiquitousKeyValueStore.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/ClockWait.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/Internal/NoDestructor.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Progress.h"
#include "Platform/Foundation/UserDefaults.h"

#include <any>
#include <filesystem>
#include <iostream>
#include <set>
#include <sys/stat.h>

namespace {

std::shared_ptr<CKDatabase> privateDatabase() { return CKContainer::defaultContainer()->privateCloudDatabase(); }
std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }
std::string boolText(bool v) { return v ? "true" : "false"; }

} // namespace

SyncEngine& SyncEngine::shared() {
    // Never destroyed: store calls and completions on other threads may still reach it while the
    // process exits.
    static NoDestructor<SyncEngine> engine;
    return *engine;
}

// Both closures reach the engine through shared() and not through a captured pointer. If the
// detached one starts on another thread before this constructor has returned, it waits there until
// the static is fully built, so it cannot see a half-made engine. The constructor itself must not
// call shared().
SyncEngine::SyncEngine() : merge_(ThreadSafeArray<CloudSyncMediaItem>::make()) {
    CXLogger::info("[SyncEngine] init");
    // The file-source cache is read on first use: the engine may be made from inside a store
    // call, where reading the store again would be taken for the caller's read.
    Task<void>::detached([] { SyncEngine::shared().tryRemoveDeprecatedDatabaseSubscription(); }, DispatchQoS::utility);
    DispatchQueue::main()->async([] { SyncEngine::shared().startMergeSubmissionTimer(); });
}

// Promotes the weak reference to a strong one under the lock, so the delegate stays alive for as
// long as the caller holds the result. The result is null when no delegate was set or when it has
// gone away.
std::shared_ptr<SyncEngineDelegate> SyncEngine::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

// The engine holds the delegate weakly, so whoever sets one must keep it alive. The built-in
// library delegate is the exception: startCloudSync() keeps that one in ownedDelegate_.
void SyncEngine::setDelegate(std::shared_ptr<SyncEngineDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

// The handle taken here is dropped on return, so the reference is good only while the engine
// itself still holds the processor. Background tasks take retryProcessorHandle() for that reason.
RetryProcessor& SyncEngine::retryProcessor() {
    return *retryProcessorHandle();
}

// Creates the processor on first use, with the test and the creation under one lock so that two
// first callers get the same object. Shared ownership lets a detached task finish its call even if
// resetForTesting() takes the processor away meanwhile.
std::shared_ptr<RetryProcessor> SyncEngine::retryProcessorHandle() {
    std::lock_guard lock(mutex_);
    if (!retryProcessor_) retryProcessor_ = std::make_shared<RetryProcessor>();
    return retryProcessor_;
}

DirtyCloudItemCleaner& SyncEngine::dirtyMediaItemCleaner() {
    std::lock_guard lock(mutex_);
    if (!dirtyMediaItemCleaner_) dirtyMediaItemCleaner_ = std::make_unique<DirtyCloudItemCleaner>();
    return *dirtyMediaItemCleaner_;
}

ParentRelationProcessor& SyncEngine::parentRelationProcessor() {
    std::lock_guard lock(mutex_);
    if (!parentRelationProcessor_) parentRelationProcessor_ = std::make_unique<ParentRelationProcessor>();
    return *parentRelationProcessor_;
}

void SyncEngine::resetForTesting() {
    std::shared_ptr<RetryProcessor> retry;
    {
        // Moved out under the lock but released after it, so the processor's teardown does not run
        // while mutex_ is held. A later retryProcessorHandle() call finds the field empty and
        // makes a fresh one.
        std::lock_guard lock(mutex_);
        retry = std::move(retryProcessor_);
    }
    retry.reset(); // its timer goes with it
    // ownedDelegate_, the key-value observer and the merge timer are not touched here. A following
    // startCloudSync() finds the first two filled and keeps them, so the observer is not
    // registered twice.
    std::lock_guard lock(mutex_);
    storageExceeded_ = false;
    started_ = false;
    pullStore_ = nullptr;
    pullPageSize_ = 0;
    mediaItemProcessor_.reset();
    inFetchingOtherZoneProgress = false;
    pendingOtherZoneFetchAction = false;
    inFetchingMediaItemProgress = false;
    pendingMediaItemFetchAction = false;
    fileSourcesLoaded_ = false;
    cachedFileSources_.clear();
    lastFlush_.reset();
    merge_->removeAll();
    isNetworkAvaliable = false;
    syncingItemCount_ = 0;
    delegate_.reset();
}

// ---- switch and account ----------------------------------------------------------------------

bool SyncEngine::syncEnabled() const { return SharedSettings::isCloudSyncEnabled(); }

// Blocks the calling thread until the account status arrives. A failed query counts as no usable
// account, and so does every status other than available, so callers need to handle only one
// negative answer.
bool SyncEngine::checkAccountStatus() {
    auto [status, error] = CKContainer::defaultContainer()->accountStatusAndWait();
    if (error) {
        CXLogger::error("[SyncEngine] Error checking iCloud account status: " + error->localizedDescription());
        return false;
    }
    return status == CKAccountStatus::available;
}

// The outcome is about the subscriptions, not about the switch: if a zone has not been created
// yet, the switch is on and the result is still success(false). The switch is written first
// because the subscription step refuses to work while syncEnabled() is false.
SyncOutcome<bool> SyncEngine::enableCloudSync() {
    if (!checkAccountStatus()) return SyncOutcome<bool>::failure(SyncEngineError::of(SyncEngineError::Kind::iCloudNotAvailable));
    auto kv = NSUbiquitousKeyValueStore::defaultStore();
    kv->set(true, "isCloudSyncEnabled");
    kv->synchronize();
    return tryCreateRecordZoneSubscription();
}

// Turns the switch off and drops queued retries in the background. Zone flags, subscription flags
// and change tokens stay as they are, so enabling again can build on them.
void SyncEngine::disableCloudSync() {
    auto kv = NSUbiquitousKeyValueStore::defaultStore();
    kv->set(false, "isCloudSyncEnabled");
    kv->synchronize();
    Task<void>::detached([] { SyncEngine::shared().retryProcessorHandle()->removeAllTasks(); }, DispatchQoS::utility);
}

// ---- tokens and flags ------------------------------------------------------------------------

std::optional<CKServerChangeToken> SyncEngine::changeToken(RecordZone zone) const {
    // The key is the zone's name plus ".zoneToken" and has to match the one in saveChangeToken().
    // If the two differed, a stored token would never be found.
    auto data = defaults()->data(std::string(recordZoneName(zone)) + ".zoneToken");
    if (!data) return std::nullopt;
    return CKServerChangeToken::unarchived(*data);
}

void SyncEngine::saveChangeToken(const std::optional<CKServerChangeToken>& token, RecordZone zone) {
    // An empty token does not remove the key: its archived form is written over the old value.
    // createZone() uses this to put a token of a deleted zone out of use.
    defaults()->set(PropertyListValue(CKServerChangeToken::archivedData(token)), std::string(recordZoneName(zone)) + ".zoneToken");
    // A token is stored once its records are in the library: written at once, so that a
    // process that ends abruptly does not pull them again from an older token.
    defaults()->synchronize();
}

// These flags are the device's own record of what the server accepted. A flag that was never
// written reads as false, so a new installation goes through creation. They are set after a
// confirmed operation and cleared again by createZone() when the media-item zone turns out to be
// gone.
void SyncEngine::setZoneCreated(bool created, RecordZone zone) { defaults()->set(created, std::string(recordZoneName(zone)) + ".created"); }
void SyncEngine::setSubscriptionCreated(bool created, RecordZone zone) {
    defaults()->set(created, std::string(recordZoneName(zone)) + ".subscriptionCreated");
}
bool SyncEngine::zoneCreated(RecordZone zone) const { return defaults()->boolForKey(std::string(recordZoneName(zone)) + ".created"); }
bool SyncEngine::subscriptionCreated(RecordZone zone) const {
    return defaults()->boolForKey(std::string(recordZoneName(zone)) + ".subscriptionCreated");
}

// ---- zones and subscriptions -----------------------------------------------------------------

bool SyncEngine::checkRecordZoneExist() {
    // awaitCompletion turns the callback style into a plain call: it passes in a resume function,
    // waits, and returns the value resume was given. The operation's completion block must
    // therefore call resume on success and on failure, or the caller would wait forever.
    auto error = awaitCompletion<std::optional<CKError>>([](std::function<void(std::optional<CKError>)> resume) {
        auto op = std::make_shared<CKFetchRecordZonesOperation>(std::vector<CKRecordZoneID>{recordZoneID(RecordZone::mediaItem)});
        op->fetchRecordZonesCompletionBlock = [resume](auto, std::optional<CKError> e) { resume(e); };
        privateDatabase()->add(op);
    });
    if (!error) {
        std::cout << "[SyncEngine] zone exist" << std::endl;
        return true;
    }
    if (error->code == CKErrorCode::zoneNotFound) {
        std::cout << "[SyncEngine] zone has been deleted" << std::endl;
        return false;
    }
    std::cout << "[SyncEngine] query zone failed: " << error->localizedDescription() << std::endl;
    // Only zoneNotFound counts as proof of deletion. On false, createZone() clears the flags, the
    // tokens and the trusted parents, so a network failure or a busy server must answer true here,
    // or a short outage would wipe that state.
    return true;
}

// Asks the server first, even when the local flags say everything exists, because the zone may
// have been deleted elsewhere. If it was, the cleared flags make the both-created test below fail
// and the same call goes on to create the zones again. Blocks until the server has answered.
SyncOutcome<bool> SyncEngine::createZone() {
    if (!checkRecordZoneExist()) {
        // Only the media-item zone is looked up, but its loss resets the state of all zones
        // together. Clearing the token matters as much as clearing the flags: a token belongs to
        // the old zone's history and has no meaning in a new one.
        for (auto zone : allRecordZones()) {
            setZoneCreated(false, zone);
            setSubscriptionCreated(false, zone);
            saveChangeToken(std::nullopt, zone);
        }
        // The parents go up again with the zones: a trusted list left over would let children
        // go up without them, and other devices' cleaners would delete those children.
        RelationTrustManager::shared().saveRecords({});
    }
    // Comes before the account and switch checks, so a device whose zones exist gets success(true)
    // even when it is signed out or sync is off. That is why startCloudSync() checks the account
    // again afterwards.
    if (zoneCreated(RecordZone::mediaItem) && zoneCreated(RecordZone::others)) return SyncOutcome<bool>::success(true);
    if (!checkAccountStatus()) return SyncOutcome<bool>::failure(SyncEngineError::of(SyncEngineError::Kind::iCloudNotAvailable));
    if (!syncEnabled()) return SyncOutcome<bool>::failure(SyncEngineError::of(SyncEngineError::Kind::syncDisabled));

    // One task per zone, so the requests run side by side and a failure in one does not hold back
    // the other. A zone whose flag is already set is sent again too, unlike in the subscription
    // loop below.
    std::vector<Task<void>> children;
    for (auto zone : allRecordZones()) {
        children.push_back(Task<void>::detached([this, zone] {
            auto error = awaitCompletion<std::optional<CKError>>([zone](std::function<void(std::optional<CKError>)> resume) {
                auto op = std::make_shared<CKModifyRecordZonesOperation>(std::vector<CKRecordZone>{CKRecordZone(recordZoneID(zone))},
                                                                         std::vector<CKRecordZoneID>{});
                op->qualityOfService = DispatchQoS::utility;
                op->modifyRecordZonesCompletionBlock = [resume](auto, auto, std::optional<CKError> e) { resume(e); };
                privateDatabase()->add(op);
            });
            if (!error) setZoneCreated(true, zone);
            else
                CXLogger::error(std::string("[SyncEngine] createZone failed for zone ") + recordZoneName(zone) +
                                " with error: " + error->localizedDescription());
        }, DispatchQoS::utility));
    }
    // The tasks return nothing and report only through the created flags, so all of them must have
    // ended before the flags are read. If one zone was created and the other failed, the outcome
    // is success(false), not a failure, and the zone's error appears only in the log.
    for (auto& child : children) child.value();
    bool status = zoneCreated(RecordZone::mediaItem) && zoneCreated(RecordZone::others);
    CXLogger::info("[SyncEngine] createZone finish, status is " + boolText(status));
    return SyncOutcome<bool>::success(status);
}

// There are three kinds of answer. A failure means there is no account or sync is off,
// success(false) means a zone does not exist yet or a subscription was refused, and success(true)
// means both subscriptions are recorded. A subscription needs its zone, so createZone() has to
// succeed first.
SyncOutcome<bool> SyncEngine::tryCreateRecordZoneSubscription() {
    if (!zoneCreated(RecordZone::mediaItem) || !zoneCreated(RecordZone::others)) return SyncOutcome<bool>::success(false);
    if (subscriptionCreated(RecordZone::mediaItem) && subscriptionCreated(RecordZone::others)) return SyncOutcome<bool>::success(true);
    if (!checkAccountStatus()) return SyncOutcome<bool>::failure(SyncEngineError::of(SyncEngineError::Kind::iCloudNotAvailable));
    if (!syncEnabled()) return SyncOutcome<bool>::failure(SyncEngineError::of(SyncEngineError::Kind::syncDisabled));
    std::vector<Task<void>> children;
    for (auto zone : allRecordZones()) {
        // Makes a repeated call finish only what is left: if the media-item subscription was
        // accepted and the other one failed, the next call sends just the other one.
        if (subscriptionCreated(zone)) continue;
        children.push_back(Task<void>::detached([this, zone] {
            auto error = awaitCompletion<std::optional<CKError>>([zone](std::function<void(std::optional<CKError>)> resume) {
                CKRecordZoneSubscription subscription{recordZoneID(zone), std::string(recordZoneName(zone)) + ".subcription", {}};
                // Asks for silent pushes, which wake the app without showing anything to the user.
                subscription.notificationInfo.shouldSendContentAvailable = true;
                auto op = std::make_shared<CKModifySubscriptionsOperation>(std::vector<CKRecordZoneSubscription>{subscription},
                                                                           std::vector<std::string>{});
                op->qualityOfService = DispatchQoS::utility;
                op->modifySubscriptionsCompletionBlock = [resume](auto, auto, std::optional<CKError> e) { resume(e); };
                privateDatabase()->add(op);
            });
            if (!error) setSubscriptionCreated(true, zone);
            else
                CXLogger::error(std::string("[SyncEngine] tryCreateRecordZoneSubscription record zone ") + recordZoneName(zone) +
                                " modifySubscriptionsResultBlock failed with " + error->localizedDescription() + " ");
        }, DispatchQoS::utility));
    }
    for (auto& child : children) child.value();
    bool status = subscriptionCreated(RecordZone::mediaItem) && subscriptionCreated(RecordZone::others);
    CXLogger::info("[SyncEngine] tryCreateRecordZoneSubscription finish, status is " + boolText(status));
    return SyncOutcome<bool>::success(status);
}

// ---- start, pushes, key-value changes ------------------------------------------------------

SyncOutcome<bool> SyncEngine::startCloudSync() {
    // The exchange lets exactly one caller through, even when several arrive together. The flag is
    // set before any work, so success(true) from a later call says only that a start was begun,
    // not that its zones are ready.
    if (started_.exchange(true)) return SyncOutcome<bool>::success(true);
    // Made before the lock: the store it opens may reach the engine while it starts.
    std::shared_ptr<SyncEngineDelegate> library = LocalDBManagerSyncDelegate::shared();
    {
        std::lock_guard lock(mutex_);
        // The strong reference is what keeps the library delegate alive, since delegate_ is weak.
        // The expired() test puts it in use only when no living delegate was set before, so one
        // given through setDelegate() keeps its place.
        if (!ownedDelegate_) ownedDelegate_ = std::move(library);
        if (delegate_.expired()) delegate_ = ownedDelegate_;
        if (!keyValueObserver_)
            keyValueObserver_ = NotificationCenter::defaultCenter()->addObserver(
                NSUbiquitousKeyValueStoreDidChangeExternallyNotification, nullptr, nullptr,
                [](const Notification& n) { SyncEngine::shared().ubiquitousKeyValueStoreDidChange(n); });
    }
    NSUbiquitousKeyValueStore::defaultStore()->synchronize();
    auto created = createZone();
    if (!created.ok()) return created;
    if (!*created.value) return SyncOutcome<bool>::success(false);
    if (!checkAccountStatus()) return SyncOutcome<bool>::failure(SyncEngineError::of(SyncEngineError::Kind::iCloudNotAvailable));
    // The pull at start depends on this key in the account's key-value store. Without the key the
    // start still succeeds, only with nothing pulled here.
    if (NSUbiquitousKeyValueStore::defaultStore()->boolForKey("hasInitNewRecords")) syncToLocal(true, false);
    return SyncOutcome<bool>::success(true);
}

// Turns a push for one zone into a pull of that zone. Pushes are ignored until "hasDoInitFetch" is
// set, and a zone name other than the two known ones is dropped silently.
void SyncEngine::handleNotification(const CKRecordZoneID& zoneID) {
    if (!defaults()->boolForKey("hasDoInitFetch")) {
        CXLogger::info("[SyncEngine] handleNotification ignore notification");
        return;
    }
    bool media = zoneID.zoneName == recordZoneName(RecordZone::mediaItem);
    if (!media && zoneID.zoneName != recordZoneName(RecordZone::others)) return;
    // Pushes arrive on the main queue; the pull waits for the cloud, so it runs in a task.
    Task<void>::detached([media] {
        auto& engine = SyncEngine::shared();
        auto result = media ? engine.fetchMediaItemZoneChanges(false, false, false) : engine.fetchOtherZoneChanges(false, false);
        if (result.ok()) CXLogger::info("[SyncEngine] handleNotification fetchZoneChanges success");
        else CXLogger::error("[SyncEngine] handleNotification fetchZoneChanges failure with " +
                             result.error->localizedDescription());
    }, DispatchQoS::utility);
}

// Only logs: no pull and no change of the switch starts here. The keys are read anew for the log,
// so it shows their values after the change.
void SyncEngine::ubiquitousKeyValueStoreDidChange(const Notification& notification) {
    auto it = notification.userInfo.find(NSUbiquitousKeyValueStoreChangeReasonKey);
    if (it == notification.userInfo.end()) return;
    // The pointer form of any_cast gives null for a value of another type where the reference form
    // would throw, so an unexpected payload simply ends the handler.
    const int* reason = std::any_cast<int>(&it->second);
    if (!reason) return;
    if (*reason == 0 || *reason == 1 || *reason == 3) {
        CXLogger::info("[SyncEngine] ubiquitousKeyValueStoreDidChange refresh and retrieve keys");
        auto kv = NSUbiquitousKeyValueStore::defaultStore();
        CXLogger::info("[SyncEngine] ubiquitousKeyValueStoreDidChange with oldInitRecords status " +
                       boolText(kv->boolForKey("hasInitRecords")) + " hasInitNewRecords status " +
                       boolText(kv->boolForKey("hasInitNewRecords")));
    } else if (*reason == 2) {
        CXLogger::info("[SyncEngine] ubiquitousKeyValueStoreDidChange Reduce Data Stored");
    }
}

// ---- termination, legacy subscription, asset cache -----------------------------------------

bool SyncEngine::doTerminateSyncing() {
    CXLogger::info("[SyncEngine] doTerminateSyncing start");
    // Read before the flush below empties the list, as the answer would otherwise always be false.
    // The caller learns whether merged saves were waiting and can then give them time through
    // waitForTerminationFlush().
    bool waiting = !merge_->isEmpty();
    Task<void>::detached([] { SyncEngine::shared().retryProcessorHandle()->tryExecuteRetryTask(); }, DispatchQoS::utility);
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard lock(mutex_);
        timer = std::move(mergeMediaItemSubmissionTimer_);
    }
    // The timer is taken out under the lock but stopped outside it, because its callback enters
    // the engine and takes the same mutex. Stopping it before the last flush leaves that flush as
    // the final one started from here.
    if (timer) timer->invalidate();
    tryDealMergeSubmissionTask();
    return waiting;
}

// Waits for the most recent flush to end, or for the deadline. With no flush ever started, or with
// the last one already over, it returns true at once. True means the flush has ended, not that the
// cloud accepted its records.
bool SyncEngine::waitForTerminationFlush(double deadline) {
    std::optional<Flush> flush;
    {
        std::lock_guard lock(mutex_);
        // Copies the flush so that the wait runs without the lock. The copy shares the semaphore
        // and the flag with the running task, so it stays valid if a newer flush replaces
        // lastFlush_.
        flush = lastFlush_;
    }
    if (!flush || flush->finished->load()) return true;
    bool done = false;
    TaskRuntime::blockingWait([&] { done = waitUntilClock(*flush->done, deadline); });
    if (done) flush->done->signal(); // left signalled for any later waiter
    // The flag is looked at once more for a flush that ends just as the wait times out: done is
    // then false, but finished is already true and the answer is still true.
    return done || flush->finished->load();
}

// Does nothing unless "subscriptionSavedKey" shows that the old subscription was once saved. The
// key is cleared only after the server confirms the removal, so a failed attempt is made again
// when the engine is next constructed.
SyncOutcome<bool> SyncEngine::tryRemoveDeprecatedDatabaseSubscription() {
    if (!defaults()->boolForKey("subscriptionSavedKey")) return SyncOutcome<bool>::success(true);
    if (!checkAccountStatus()) return SyncOutcome<bool>::failure(SyncEngineError::of(SyncEngineError::Kind::iCloudNotAvailable));
    auto error = awaitCompletion<std::optional<CKError>>([](std::function<void(std::optional<CKError>)> resume) {
        auto op = std::make_shared<CKModifySubscriptionsOperation>(std::vector<CKRecordZoneSubscription>{},
                                                                   std::vector<std::string>{deprecatedSubscriptionID});
        op->qualityOfService = DispatchQoS::utility;
        op->modifySubscriptionsCompletionBlock = [resume](auto, auto, std::optional<CKError> e) { resume(e); };
        privateDatabase()->add(op);
    });
    if (!error) {
        CXLogger::info("[SyncEngine] try remove deprecated database subscription success");
        defaults()->set(false, "subscriptionSavedKey");
        return SyncOutcome<bool>::success(true);
    }
    CXLogger::error("[SyncEngine] try remove deprecated Database subscription failed, error: " + error->localizedDescription());
    return SyncOutcome<bool>::failure(SyncEngineError::of(SyncEngineError::Kind::operationFailed, error));
}

// Empties the folder but leaves the folder itself in place. It stops at the first entry that
// cannot be removed, so entries after it in name order remain. A folder that does not exist ends
// in the logged error as well.
void SyncEngine::clearCloudKitAssetCache() {
    namespace fs = std::filesystem;
    std::string folder = FileManager::defaultManager().cachesDirectory() + "/CloudKit";
    std::error_code ec;
    // A link in place of the folder would send the removals elsewhere: refuse it.
    auto status = fs::symlink_status(folder, ec);
    if (!ec && fs::is_symlink(status)) {
        CXLogger::error("[SyncEngine] clear Cloudkit Asset Cache error " + folder + " is a link, not a folder");
        return;
    }
    std::vector<std::string> entries;
    // The names are gathered before anything is removed, because whether a running directory
    // iterator still reports entries deleted meanwhile is unspecified.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path().filename());
    if (ec) {
        CXLogger::error("[SyncEngine] clear Cloudkit Asset Cache error " + ec.message());
        return;
    }
    std::sort(entries.begin(), entries.end());
    for (auto& name : entries) {
        // remove_all removes a link as a link and never follows it out of the folder.
        fs::remove_all(folder + "/" + name, ec);
        if (ec) {
            CXLogger::error("[SyncEngine] clear Cloudkit Asset Cache error " + ec.message());
            return;
        }
    }
    CXLogger::info("[SyncEngine] clear Cloudkit Asset Cache success");
}

// Starts the repeating timer that flushes merged saves, so a merged item waits about one
// mergeFlushInterval at most. The constructor runs this on the main queue, and
// doTerminateSyncing() stops the timer.
void SyncEngine::startMergeSubmissionTimer() {
    auto timer = Timer::scheduledTimer(mergeFlushInterval, true, [](const std::shared_ptr<Timer>&) {
        SyncEngine::shared().tryDealMergeSubmissionTask();
    });
    std::lock_guard lock(mutex_);
    mergeMediaItemSubmissionTimer_ = timer;
}

// ---- file-source cache -----------------------------------------------------------------------

bool SyncEngine::refreshCachedFileSources(LocalDBManager* store) {
    // Read outside the lock: the store calls in here from inside its own block.
    auto stored = (store ? *store : pullStore()).fetchAllFileSources();
    // A failed read leaves the earlier list and the loaded flag untouched, so readers keep the
    // last good state in place of an empty one.
    if (!stored.ok()) return false;
    std::lock_guard lock(mutex_);
    cachedFileSources_ = std::move(*stored);
    fileSourcesLoaded_ = true;
    return true;
}

// Returns a copy, so callers can walk it without the lock. The first block ends before the refresh
// because refreshCachedFileSources() takes mutex_ itself. If that first read fails, the result is
// an empty list and the loaded flag stays false, so the next call tries again.
std::vector<FileSource> SyncEngine::cachedFileSources() const {
    {
        std::lock_guard lock(mutex_);
        if (fileSourcesLoaded_) return cachedFileSources_;
    }
    const_cast<SyncEngine*>(this)->refreshCachedFileSources();
    std::lock_guard lock(mutex_);
    return cachedFileSources_;
}

// ---- submission ------------------------------------------------------------------------------

SyncOutcome<bool> SyncEngine::submitTask(const std::vector<SyncItem>& items, CloudAction action, bool mergeSubmission,
                                         bool supportRetry, bool forParentRelation) {
    if (items.empty()) {
        CXLogger::warning("[SyncEngine] submitTask with a empty items array, please check this!");
        return SyncOutcome<bool>::success(true);
    }
    // One file source among the items is enough to reload the cache. This comes before the account
    // and switch checks, so the cache follows the local library even when the upload is then
    // refused.
    for (auto& item : items)
        if (item->cloudRecordType() == CloudRecordType::FileSource) {
            refreshCachedFileSources();
            break;
        }
    // Also placed before the checks: the relation clean-up for a delete takes place even if there
    // is no account or sync is off.
    if (action == CloudAction::delete_) parentRelationProcessor().removeParentRelationRecordIfNeed(items);
    if (!checkAccountStatus()) return SyncOutcome<bool>::failure(SyncEngineError::of(SyncEngineError::Kind::iCloudNotAvailable));
    if (!syncEnabled()) return SyncOutcome<bool>::failure(SyncEngineError::of(SyncEngineError::Kind::syncDisabled));
    CXLogger::info("[SyncEngine] submitTask with type: : " + items.front()->recordTypeName() + ", action : " +
                   std::to_string(static_cast<int>(action)) + ", forParentRealtion: " + boolText(forParentRelation));
    // The parent step runs before the children are sent, and it looks at the first item alone. A
    // batch headed by an item that is not ParentRelationRequired skips it, whatever follows in the
    // batch.
    if (action != CloudAction::delete_)
        if (auto* child = dynamic_cast<const ParentRelationRequired*>(items.front().get()))
            parentRelationProcessor().dealParentRelationIfNeed(*child, action);
    // A waiting merged save of an item is older than a later direct submission of it: flushed
    // after it, the save would bring the older values back, or a deleted record back to life.
    // (Merged saves of one item leave in one flush, in their order.)
    std::set<UUID> submittedItems;
    if (!mergeSubmission)
        for (auto& item : items)
            if (auto* media = dynamic_cast<const CloudSyncMediaItemRecord*>(item.get()))
                submittedItems.insert(media->item().id);
    if (!submittedItems.empty() && !merge_->isEmpty()) {
        // Submissions come one at a time through the push hand-over, so no newer copy of a kept
        // item can arrive between the take and the put back.
        auto waiting = merge_->takeAll();
        // With A and B waiting and a direct delete of A, takeAll() returns both, A is dropped
        // here, and B goes back to wait for the next flush.
        std::erase_if(waiting, [&](const CloudSyncMediaItem& w) { return submittedItems.count(w.id) > 0; });
        if (!waiting.empty()) merge_->append(std::move(waiting));
    }
    // success(true) on this path means queued, not uploaded. The items are appended only after the
    // whole loop has passed, so a single item of another type rejects the batch with
    // success(false) and leaves none of it in the queue.
    if (mergeSubmission) {
        std::vector<CloudSyncMediaItem> merged;
        for (auto& item : items) {
            auto* media = dynamic_cast<const CloudSyncMediaItemRecord*>(item.get());
            if (!media) {
                CXLogger::error("[SyncEngine] no support merge submission except CloudSyncMediaItems");
                return SyncOutcome<bool>::success(false);
            }
            merged.push_back(media->item());
        }
        merge_->append(std::move(merged));
        return SyncOutcome<bool>::success(true);
    }
    // The caller's supportRetry holds on every path: a retried submission must not queue
    // itself again, or a lasting failure would keep it forever.
    if (action != CloudAction::delete_) {
        // Exactly batchLimit items still go up in one operation; one more item moves the work to
        // the batch path, where each batch succeeds or fails on its own.
        if (items.size() > batchLimit) return SyncOutcome<bool>::success(saveRecordsInBatches(items, action, supportRetry));
        return SyncOutcome<bool>::success(saveRecords(items, action, supportRetry, true));
    }
    if (items.size() > batchLimit) return SyncOutcome<bool>::success(deleteRecordsInBatches(items, supportRetry));
    return SyncOutcome<bool>::success(deleteRecords(items, supportRetry, true));
}

std::optional<CKError> SyncEngine::runSave(const std::vector<SyncItem>& items, bool isAtomic,
                                           const std::function<void(Progress&)>& progressHandler,
                                           const std::shared_ptr<Progress>& progress) {
    std::vector<CKRecord> records;
    for (auto& item : items) records.push_back(item->toCKRecord());
    return awaitCompletion<std::optional<CKError>>([&](std::function<void(std::optional<CKError>)> resume) {
        auto op = std::make_shared<CKModifyRecordsOperation>(records, std::vector<CKRecordID>{});
        // An atomic save is all or nothing: one refused record makes the server reject the others
        // in the operation too. This is why a failure is followed up with the full item list and
        // not with single records.
        op->isAtomic = isAtomic;
        // changedKeys sends only the fields that were set and does not compare change tags, so a
        // save is not refused because the server's copy is newer. The last writer wins, field by
        // field.
        op->savePolicy = CKRecordSavePolicy::changedKeys;
        // Each record counts once, however often it is reported: the fraction stays within 1.
        auto reported = std::make_shared<std::pair<std::mutex, std::set<CKRecordID>>>();
        op->perRecordProgressBlock = [progress, progressHandler, reported](const CKRecord& record, double) {
            {
                std::lock_guard lock(reported->first);
                if (!reported->second.insert(record.recordID()).second) return;
            }
            // The lock covers only the set of seen records and is released before the handler
            // runs, so a slow handler does not hold up reports of other records. With 4 items, the
            // first report of one record moves progress from 0 of 4 to 1 of 4.
            progress->setCompletedUnitCount(progress->completedUnitCount() + 1);
            if (progressHandler) progressHandler(*progress);
        };
        op->modifyRecordsResultBlock = [resume](std::optional<CKError> e) { resume(e); };
        privateDatabase()->add(op);
    });
}

// Saves one batch and blocks until the result is in. The handler gets one last call on success and
// on failure alike, so it can take its final state from there. An empty list is a success without
// any request or handler call.
bool SyncEngine::saveRecords(const std::vector<SyncItem>& items, CloudAction action, bool supportRetry, bool isAtomic,
                             std::function<void(Progress&)> progressHandler) {
    if (items.empty()) return true;
    auto progress = Progress::make(static_cast<int64_t>(items.size()));
    auto error = runSave(items, isAtomic, progressHandler, progress);
    if (!error) {
        // Saves and updates travel the same way through runSave(); here the action only picks the
        // log text. It matters again in classifyFailure(), which hands it to the retry queue.
        CXLogger::info(std::string(action == CloudAction::save ? "[SyncEngine] saveRecords saved records total count "
                                                               : "[SyncEngine] saveRecords update records total count ") +
                       std::to_string(items.size()) + " succeed!");
        if (progressHandler) progressHandler(*progress);
        return true;
    }
    CXLogger::error("[SyncEngine] saveRecords Error when saving records: " + error->localizedDescription());
    classifyFailure(*error, items, action, supportRetry, true);
    if (progressHandler) progressHandler(*progress);
    return false;
}

// Deletion needs only the record IDs, but the full items are kept for classifyFailure(), because a
// retry has to submit them again.
bool SyncEngine::deleteRecords(const std::vector<SyncItem>& items, bool supportRetry, bool isAtomic) {
    if (items.empty()) return true;
    std::vector<CKRecordID> ids;
    for (auto& item : items) ids.push_back(item->CKRecordId());
    auto error = awaitCompletion<std::optional<CKError>>([&](std::function<void(std::optional<CKError>)> resume) {
        auto op = std::make_shared<CKModifyRecordsOperation>(std::vector<CKRecord>{}, ids);
        op->isAtomic = isAtomic;
        op->modifyRecordsResultBlock = [resume](std::optional<CKError> e) { resume(e); };
        privateDatabase()->add(op);
    });
    if (!error) {
        CXLogger::info("[SyncEngine] deleteRecords Successfully delete all target records with count " + std::to_string(items.size()) + "!");
        return true;
    }
    CXLogger::error("[SyncEngine] deleteRecords Error delete records: " + error->localizedDescription());
    classifyFailure(*error, items, CloudAction::delete_, supportRetry, false);
    return false;
}

// Decides what follows a failed operation: a queued retry, the storage-exceeded path, or nothing.
// The caller returns false in each case, so false does not tell whether a retry is pending.
void SyncEngine::classifyFailure(const CKError& error, const std::vector<SyncItem>& items, CloudAction action,
                                 bool supportRetry, bool isSave) {
    // The items are copied into the task because it runs after the failing call, and the lists
    // that call refers to, may be gone.
    auto queue = [items, action](std::optional<double> retryAfter) {
        Task<void>::detached([items, action, retryAfter] { SyncEngine::shared().retryProcessorHandle()->appendRetryTask(items, action, retryAfter); },
                             DispatchQoS::utility);
    };
    switch (error.code) {
    case CKErrorCode::networkUnavailable:
    case CKErrorCode::networkFailure:
    case CKErrorCode::zoneBusy:
        // No delay is known for these errors, so the empty value leaves the timing to the retry
        // processor.
        if (supportRetry) queue(std::nullopt);
        break;
    case CKErrorCode::serviceUnavailable:
    case CKErrorCode::requestRateLimited:
        // Here a retry is queued only if the server named a waiting time. Without one the
        // submission ends with this failure.
        if (supportRetry && error.retryAfterSeconds) queue(error.retryAfterSeconds);
        break;
    case CKErrorCode::quotaExceeded:
        if (isSave) handleStorageExceeded();
        break;
    case CKErrorCode::partialFailure:
        // The quota error may sit inside a partial failure, so the single records are searched for
        // it. One hit is enough, and the break leaves only the loop. Errors of other kinds on
        // single records have no follow-up here.
        if (isSave)
            for (auto& [id, itemError] : error.partialErrorsByItemID)
                if (itemError.code == CKErrorCode::quotaExceeded) {
                    handleStorageExceeded();
                    break;
                }
        break;
    default: break;
    }
}

// Several batches can fail on quota in a row; the exchange lets only the first one turn sync off
// and tell the delegate. Sync is off before the delegate hears of it, and the call is made without
// mutex_ held, so the delegate may call back into the engine.
void SyncEngine::handleStorageExceeded() {
    if (storageExceeded_.exchange(true)) return;
    disableCloudSync();
    if (auto d = delegate()) d->iCloudStorageExceeded();
}

namespace {
// Waits the batch pause on the shared clock; nothing ends it early.
void batchPauseWait() {
    DispatchSemaphore never(0);
    TaskRuntime::blockingWait([&] { waitOnClock(never, SyncEngine::batchPause); });
}
} // namespace

// Sends the items in order, batchLimit at a time. If the limit were 100, then 250 items would go
// as 100, 100 and 50, and the short batch ends the loop; 200 items would go as 100 and 100, and
// the test at the top ends it. Each batch is atomic by itself, so earlier batches stay saved when
// a later one fails.
bool SyncEngine::saveRecordsInBatches(const std::vector<SyncItem>& items, CloudAction action, bool supportRetry) {
    bool all = true;
    for (size_t start = 0;; start += batchLimit) {
        if (start >= items.size()) break;
        std::vector<SyncItem> batch(items.begin() + start, items.begin() + std::min(items.size(), start + batchLimit));
        // The call stands to the left of && on purpose: with the operands swapped, one failed
        // batch would make the rest be skipped. So every batch is tried and the result is true
        // only if all succeeded.
        all = saveRecords(batch, action, supportRetry, true) && all;
        batchPauseWait();
        if (batch.size() < batchLimit) break;
    }
    return all;
}

bool SyncEngine::deleteRecordsInBatches(const std::vector<SyncItem>& items, bool supportRetry) {
    bool all = true;
    for (size_t start = 0;; start += batchLimit) {
        if (start >= items.size()) break;
        std::vector<SyncItem> batch(items.begin() + start, items.begin() + std::min(items.size(), start + batchLimit));
        // As in the save loop, the deletion is evaluated before the running result, so a failed
        // batch does not keep later ones from being sent.
        all = deleteRecords(batch, supportRetry, true) && all;
        batchPauseWait();
        if (batch.size() < batchLimit) break;
    }
    return all;
}

// ---- merged media-item saves ----------------------------------------------------------------

void SyncEngine::tryDealMergeSubmissionTask() {
    auto taken = merge_->takeAll();
    // Returning here leaves lastFlush_ alone. If the timer has just started a flush and
    // termination finds nothing more to send, waitForTerminationFlush() still waits for that
    // running one.
    if (taken.empty()) return;
    Flush flush{std::make_shared<DispatchSemaphore>(0), std::make_shared<std::atomic<bool>>(false)};
    {
        std::lock_guard lock(mutex_);
        // Published before the task starts, so a caller that waits right after this method returns
        // already finds the new flush.
        lastFlush_ = flush;
    }
    Task<void>::detached([taken, flush] {
        SyncEngine::shared().dealMergedTasks(taken);
        // Set before the signal, so a waiter woken by the semaphore finds the flag true. It is set
        // whatever dealMergedTasks() returned.
        flush.finished->store(true);
        flush.done->signal();
    });
}

// Wraps the bare items as records again and submits them directly. mergeSubmission must be false
// here, or the items would go straight back into the waiting list and never leave. Retry is on
// because the items have already been taken out of that list, so after a network failure the retry
// queue is what still carries them.
bool SyncEngine::dealMergedTasks(const std::vector<CloudSyncMediaItem>& items) {
    CXLogger::info("[SyncEngine] will deal mereged task count " + std::to_string(items.size()));
    std::vector<SyncItem> records;
    for (auto& item : items) records.push_back(std::make_shared<CloudSyncMediaItemRecord>(item));
    auto result = submitTask(records, CloudAction::save, false, true, false);
    // A failure outcome means the submission was refused before any upload, for lack of an account
    // or with sync off. An upload that was tried and failed arrives as success(false) and is
    // logged below.
    if (!result.ok()) return false;
    CXLogger::info("[SyncEngine] dealed mereged task count " + std::to_string(items.size()) + ", result is " + boolText(*result.value));
    return *result.value;
}

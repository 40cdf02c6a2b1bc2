#pragma once
// What the library store hands to the cloud sync engine, until the engine lands: pushes and
// deletes are recorded in the launch stand-ins' log (LaunchStandInLog), in call order.
// Kept apart from LaunchStandIns.h so that the store's sources need not include the launch's
// other stand-ins.

#include "Corvane_iOS/Model/FileSource.h"

#include <mutex>
#include <string>
#include <vector>

namespace SyncEngineStandIn {
// A save task for a newly stored item: "submitTask save <ID> enabled|disabled".
void submitMediaItemSave(const std::string& mediaItemId, bool isEnable);
// A store call that would reach the cloud, such as a delete of a source's items.
void recordLibraryCall(const std::string& call);
// The log so far.
std::vector<std::string> recordedCalls();
} // namespace SyncEngineStandIn

template <class> class NoDestructor;
class LocalDBManager;

// Stand-in for the sync engine's cache of the file sources until the engine lands: the sources
// as last loaded from the store, read without waiting. Loaded on first use and loaded again
// wherever the store hands a source change to sync (a change, a delete). Any thread.
class SyncEngine {
public:
    static SyncEngine& shared();
    std::vector<FileSource> cachedFileSources() const;
    // Reads every source of the store again (the app's store when none is named); a failed
    // read keeps the list as it was.
    void reloadCachedFileSources(LocalDBManager* store = nullptr);
    // Items the engine is syncing now: the launch's busy flags' count, so the idle-timer rule
    // and the home's busy animation read the same number.
    int syncingItemCount() const;

private:
    template <class> friend class NoDestructor;
    SyncEngine() = default;
    mutable std::mutex mutex_;
    bool loaded_ = false;
    std::vector<FileSource> cachedFileSources_;
};

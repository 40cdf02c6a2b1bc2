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

// The engine itself (its file-source cache and busy count) is Corvane_iOS/Sync/SyncEngine.h.
#include "Corvane_iOS/Sync/SyncEngine.h"

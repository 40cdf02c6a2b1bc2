#pragma once
// Hooks for tests, above the back ends so that they act alike on both. Every hook is one-shot
// unless it says otherwise; all are thread-safe.

#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKError.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace CKTestHooks {

// Which request a failure is meant for; empty fields match anything. `operation` is the class
// name ("CKModifyRecordsOperation", ...). With `recordName` set, only that item fails and the
// request answers code 2 (or, atomic, 2 with 22 for the others).
struct Match {
    std::string operation;
    std::string zoneName;
    std::string recordName;
};

void failNext(const Match& match, const CKError& error);
void setAccountStatus(std::optional<CKAccountStatus> status); // none: the back end decides
void failAccountStatus(std::optional<CKError> error);
// Deletes the zone as another device would: its generation rises, its content goes.
std::optional<CKError> deleteZoneServerSide(const std::string& zoneName);
// Holds back completions of matching operations until released.
void holdCompletions(const Match& match);
void releaseCompletions();
// Saves records past the size bound, as a device without that bound (an older version) does;
// until reset or turned off again.
void acceptOversizedRecords(bool accept);
// Reports the next save of `recordName` twice through per-record progress.
void repeatProgress(const std::string& recordName);
// Listens in the current store as another device would (pushes of this process's own changes
// reach it); pushes stop when the handle goes.
std::shared_ptr<void> listenAsDevice(const std::string& deviceID, std::function<void(const nlohmann::json&)> deliver,
                                     std::optional<CKError>* error = nullptr);
// Drops every hook set so far.
void reset();

} // namespace CKTestHooks

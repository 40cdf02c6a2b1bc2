#pragma once
// A library store in a fresh file under the test's private container.

#include "Corvane_iOS/Database/CoreDataStack.h"
#include "Corvane_iOS/Sync/CloudPushChannel.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "tests/support/StoreFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Runs one statement on the store's file over a connection of its own: triggers that make the
// store refuse a write, or their removal.
inline ::testing::AssertionResult execOnStore(const std::string& storePath, const std::string& sql) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open(storePath.c_str(), &db);
    // The store's own clean-ups, queued after a write, may hold the file for a moment.
    if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db, 30000);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    std::string message = db ? sqlite3_errmsg(db) : "no connection";
    sqlite3_close(db);
    if (rc == SQLITE_OK) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << sql << ": " << message;
}

// Makes the store refuse every `what` (INSERT, UPDATE or DELETE) on `table`.
inline ::testing::AssertionResult refuseOnStore(const std::string& storePath, const std::string& what,
                                                const std::string& table) {
    return execOnStore(storePath, "CREATE TRIGGER refuse_" + what + " BEFORE " + what + " ON \"" + table +
                                      "\" BEGIN SELECT RAISE(ABORT, 'refused'); END");
}

// What the store's pushes handed to the sync engine in this process, one line per submission:
// the push and the items' record names joined by commas, and for the pushes of one media item
// the merge flag ("addMediaItemToCloud <id> merge:true"). Submissions are kept whole for their values.
class StorePushes {
public:
    static StorePushes& shared() {
        static StorePushes* pushes = new StorePushes; // observes for the whole process
        return *pushes;
    }
    // Waits for the pushes made so far to be handed over (or to end silently).
    size_t count() {
        CloudPushChannel::shared().waitUntilIdle();
        std::lock_guard lock(mutex_);
        return lines_.size();
    }
    std::vector<std::string> since(size_t start) {
        CloudPushChannel::shared().waitUntilIdle();
        std::lock_guard lock(mutex_);
        return {lines_.begin() + std::min(start, lines_.size()), lines_.end()};
    }
    std::vector<CloudPushSubmission> submissionsSince(size_t start) {
        CloudPushChannel::shared().waitUntilIdle();
        std::lock_guard lock(mutex_);
        return {submissions_.begin() + std::min(start, submissions_.size()), submissions_.end()};
    }

private:
    StorePushes() {
        handle_ = CloudPushChannel::shared().observe([this](const CloudPushSubmission& s) {
            std::string names;
            for (const auto& item : s.items) names += (names.empty() ? "" : ",") + item->CKRecordId().recordName;
            std::string line = s.operation + " " + names;
            if (s.operation == "addMediaItemToCloud" || s.operation == "updateMediaItemToCloud")
                line += s.mergeSubmission ? " merge:true" : " merge:false";
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
            submissions_.push_back(s);
        });
    }
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<CloudPushSubmission> submissions_;
    std::shared_ptr<void> handle_;
};

// Observing from the program's start: a push made before the first look would be missed.
inline StorePushes& storePushesFromTheStart = StorePushes::shared();

inline size_t pushesSoFar() { return StorePushes::shared().count(); }
// The lines of the pushes made after the first `start`.
inline std::vector<std::string> syncCallsSince(size_t start) { return StorePushes::shared().since(start); }

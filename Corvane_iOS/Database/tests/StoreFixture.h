#pragma once
// A library store in a fresh file under the test's private container.

#include "Corvane_iOS/App/Launch/SyncEngineStandIn.h"
#include "Corvane_iOS/Database/CoreDataStack.h"
#include "tests/support/StoreFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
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

// The calls the sync stand-in recorded after the first `start`.
inline std::vector<std::string> syncCallsSince(size_t start) {
    auto all = SyncEngineStandIn::recordedCalls();
    return {all.begin() + std::min(start, all.size()), all.end()};
}

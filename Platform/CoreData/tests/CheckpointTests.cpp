// The write-ahead log copied back into the database file beside the connection's commits.

#include "Platform/CoreData/tests/TestModel.h"
#include "Platform/CoreData/SQLiteDatabase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr int64_t kPage = 4096;

int64_t sizeOf(const std::string& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<int64_t>(size);
}

// Each row takes a page of its own (an overflow page), so a commit of n rows logs about n frames.
void insertRows(SQLiteDatabase& db, int rows) {
    ASSERT_FALSE(db.exec("BEGIN"));
    for (int i = 0; i < rows; ++i)
        ASSERT_TRUE(db.run("INSERT INTO t (x) VALUES (randomblob(4000))").ok());
    ASSERT_FALSE(db.exec("COMMIT"));
}

TEST(Checkpoint, ALogPastItsThresholdIsCopiedBackWithoutAnotherCommit) {
    const auto path = testStorePath("checkpoint-threshold");
    fs::remove(path);
    auto db = SQLiteDatabase::open(path);
    ASSERT_TRUE(db.ok()) << db.error().localizedDescription();
    ASSERT_FALSE((*db)->exec("CREATE TABLE t (x BLOB)"));
    const int64_t before = sizeOf(path);
    insertRows(**db, SQLiteDatabase::kCheckpointFrames + 100);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    // Nothing more is written: only the copy in the background can grow the file.
    const int64_t copied = before + SQLiteDatabase::kCheckpointFrames * kPage;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (sizeOf(path) < copied && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(sizeOf(path), copied) << "the log was not copied back";
    auto count = (*db)->scalar("SELECT count(*) FROM t");
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(sqlInteger(*count), SQLiteDatabase::kCheckpointFrames + 100);
}

TEST(Checkpoint, TheLogStaysBoundedAndEveryRowSurvivesTheClose) {
    const auto path = testStorePath("checkpoint-bounded");
    fs::remove(path);
    const std::string log = path + "-wal";
    constexpr int kCommits = 60, kRowsEach = 400; // three times the inline bound in all
    int64_t largestLog = 0;
    {
        auto db = SQLiteDatabase::open(path);
        ASSERT_TRUE(db.ok()) << db.error().localizedDescription();
        ASSERT_FALSE((*db)->exec("CREATE TABLE t (x BLOB)"));
        for (int i = 0; i < kCommits; ++i) {
            insertRows(**db, kRowsEach);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            largestLog = std::max(largestLog, sizeOf(log));
        }
    }
    // Whatever the background managed, a commit copies the log itself past the inline bound.
    EXPECT_LT(largestLog, (SQLiteDatabase::kInlineCheckpointFrames + 2 * kRowsEach) * (kPage + 24));
    // The last connection to close copies the rest and removes the log.
    EXPECT_FALSE(fs::exists(log));
    auto reopened = SQLiteDatabase::open(path);
    ASSERT_TRUE(reopened.ok());
    auto count = (*reopened)->scalar("SELECT count(*) FROM t");
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(sqlInteger(*count), kCommits * kRowsEach);
    auto check = (*reopened)->scalar("PRAGMA integrity_check");
    ASSERT_TRUE(check.ok());
    EXPECT_EQ(sqlText(*check), "ok");
}

} // namespace

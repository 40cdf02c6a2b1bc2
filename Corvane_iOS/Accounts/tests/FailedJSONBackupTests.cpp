// Legacy JSON files that failed to decode are copied into Caches/Failed_Json and shared with the
// logs; the real Caches folder of the test's container.
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/FileManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

class FailedJSONBackup : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder lies in the real Caches directory, so copies left by an earlier run would
        // make the emptiness check fail.
        files.removeItem(folder());
        source = freshFolder("legacy") + "/FileSource.json";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a backup reads it.
        std::ofstream(source) << "{ not json";
        systemLog = std::make_shared<CapturedSystemLog>();
        CXLogger::configure({systemLog, freshFolder("Logs")});
    }
    void TearDown() override {
        // The logger's configuration is global; resetting it keeps later tests from writing to
        // this one's log.
        CXLogger::reset();
        files.removeItem(folder());
    }
    static std::string folder() { return FileManager::defaultManager().cachesDirectory() + "/Failed_Json"; }
    // Matches anywhere in a line, so whatever the logger puts before the message does not matter.
    bool logged(const std::string& start) {
        auto lines = systemLog->lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(start) != std::string::npos; });
    }

    FileManager& files = FileManager::defaultManager();
    std::string source;
    std::shared_ptr<CapturedSystemLog> systemLog;
};

TEST_F(FailedJSONBackup, AskingBeforeAnyBackupMakesTheEmptyFolder) {
    EXPECT_FALSE(SharedUtils::hasFailedJSONFiles());
    bool isDirectory = false;
    // fileExists is true for a plain file too, hence the second check through the out parameter.
    EXPECT_TRUE(files.fileExists(folder(), &isDirectory) && isDirectory);
    EXPECT_EQ(SharedUtils::failedJSONFolderURL().path(), folder());
    // A hidden file counts.
    std::ofstream(folder() + "/.hidden") << "x";
    EXPECT_TRUE(SharedUtils::hasFailedJSONFiles());
}

TEST_F(FailedJSONBackup, ACopyUnderItsOwnNameReplacesAnOlderOneAndTheLogExportSeesIt) {
    std::string copy = folder() + "/FileSource.json";
    SharedUtils::backupFailedJSONFile(URL::fileURLWithPath(source));
    // The copy may finish after the call returns. The file can exist before its content is
    // complete, so the text is waited for separately.
    ASSERT_TRUE(MainLoop::runUntil([&] { return files.fileExists(copy); }, 30));
    ASSERT_TRUE(MainLoop::runUntil([&] { return readText(copy) == "{ not json"; }, 30));
    EXPECT_TRUE(files.fileExists(source)); // the original stays
    // The accounts file holds passwords: the copy is its owner's only, whatever the original's mode.
    auto copied = files.attributesOfItem(copy);
    ASSERT_TRUE(copied);
    // The mask keeps only the permission bits; 0600 is read and write for the owner and nothing
    // for anyone else.
    EXPECT_EQ(copied->posixPermissions & 0777, 0600u);
    EXPECT_TRUE(MainLoop::runUntil([&] { return logged("copy failed json file to "); }, 30));

    std::ofstream(source, std::ios::trunc) << "[ newer";
    SharedUtils::backupFailedJSONFile(URL::fileURLWithPath(source));
    // Only the text can show the second copy, since the file name is already there from the first.
    ASSERT_TRUE(MainLoop::runUntil([&] { return readText(copy) == "[ newer"; }, 30));

    auto shared = CXLogger::sortedLogFileInfos();
    ASSERT_FALSE(shared.empty());
    // The export lists the folder itself, after the log files, not each copy in it.
    EXPECT_EQ(shared.back().path(), folder());
}

TEST_F(FailedJSONBackup, APlainFileInTheFoldersPlaceMakesTheCopyFailAndBeLogged) {
    // SetUp removed the folder, so its name is free for a plain file, and the folder cannot then
    // be made.
    std::ofstream(folder()) << "in the way";
    SharedUtils::backupFailedJSONFile(URL::fileURLWithPath(source));
    EXPECT_TRUE(MainLoop::runUntil([&] { return logged("failed to copy failed json file "); }, 30));
    EXPECT_FALSE(SharedUtils::hasFailedJSONFiles());
    // Not waited for: the line must be logged by the time hasFailedJSONFiles returns its false.
    EXPECT_TRUE(logged("failed to get failed json files "));
}

} // namespace

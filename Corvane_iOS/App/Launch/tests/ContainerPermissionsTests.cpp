#include "Corvane_iOS/App/Launch/ContainerPermissions.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/OutputStream.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Every item under `root` that another user could read or enter.
std::vector<std::string> openToOthers(const std::string& root) {
    std::vector<std::string> found;
    for (auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (!entry.is_symlink() && (modeOf(entry.path()) & 077)) found.push_back(entry.path());
    return found;
}

// What an earlier run left with the old defaults is tightened once; what the app makes
// afterwards (database with its journal files, atomic writes, streams, copies) is private
// from the start. Links and what they lead to are left alone.
TEST(ContainerPermissions, TheContainerAndTheCloudStoreArePrivate) {
    auto& files = FileManager::defaultManager();
    std::string home = files.homeDirectory();
    std::string cloud = files.cloudDirectory();
    std::string outside = files.temporaryDirectory() + "/../../outside-" + std::to_string(getpid());
    std::filesystem::create_directories(outside);
    std::ofstream(outside + "/film.mkv") << "film";
    ::chmod((outside + "/film.mkv").c_str(), 0644);

    ::umask(022);
    std::filesystem::create_directories(home + "/Library/Caches/Logs");
    std::ofstream(home + "/Library/Caches/Logs/old.log") << "log";
    std::filesystem::create_directories(files.ubiquityDirectory() + "/Shows");
    std::ofstream(files.ubiquityDirectory() + "/Shows/a.mkv") << "a";
    std::ofstream(cloud + "/records.sqlite") << "db";
    ::chmod((cloud + "/records.sqlite").c_str(), 0664);
    std::filesystem::create_symlink(outside + "/film.mkv", files.documentsDirectory() + "/linked.mkv");
    ASSERT_FALSE(openToOthers(home).empty());

    ContainerPermissions::secure();
    EXPECT_EQ(openToOthers(home), std::vector<std::string>{});
    EXPECT_EQ(openToOthers(cloud), std::vector<std::string>{});
    EXPECT_EQ(modeOf(home + "/Library/Caches/Logs"), 0700u);
    EXPECT_EQ(modeOf(home + "/Library/Caches/Logs/old.log"), 0600u);
    EXPECT_EQ(modeOf(outside + "/film.mkv"), 0644u);

    std::string support = files.applicationSupportDirectory();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((support + "/Library.sqlite").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_TRUE(files.fileExists(support + "/Library.sqlite-wal"));
    EXPECT_FALSE(
        files.writeAtomically(files.cachesDirectory() + "/cache.json", Data(std::string_view("{}"))));
    EXPECT_FALSE(files.copyItem(outside + "/film.mkv", files.documentsDirectory() + "/copied.mkv"));
    OutputStream::make(URL::fileURLWithPath(files.cachesDirectory() + "/Logs/new.log"), true)->open();
    EXPECT_TRUE(files.fileExists(files.cachesDirectory() + "/Logs/new.log"));
    std::filesystem::create_directories(cloud + "/Drive/New");
    EXPECT_EQ(openToOthers(home), std::vector<std::string>{});
    EXPECT_EQ(openToOthers(cloud), std::vector<std::string>{});
    sqlite3_close(db);
    std::filesystem::remove_all(outside);
}

// A process started as the app starts leaves no core dump when it crashes: a dump would hold
// every login in its memory. The child raises its core limit as far as it may first, as a
// user's shell might have, and then crashes in a folder of its own.
TEST(ContainerPermissions, TheAppsProcessLeavesNoCoreDump) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &limit), 0);
    if (limit.rlim_max == 0) GTEST_SKIP() << "core dumps are off for every process here";
    const std::string folder = FileManager::defaultManager().temporaryDirectory() + "/crash-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        ::alarm(30); // a child stuck on a lock another thread held at the fork still ends
        rlimit raised{limit.rlim_max, limit.rlim_max};
        if (::setrlimit(RLIMIT_CORE, &raised) != 0 || ::chdir(folder.c_str()) != 0) ::_exit(2);
        ContainerPermissions::secure();
        rlimit after{};
        ::getrlimit(RLIMIT_CORE, &after);
        unsigned long long soft = after.rlim_cur;
        if (::write(report[1], &soft, sizeof soft) != ssize_t(sizeof soft)) ::_exit(3);
        ::abort();
    }
    ::close(report[1]);
    unsigned long long soft = ~0ull;
    EXPECT_EQ(::read(report[0], &soft, sizeof soft), ssize_t(sizeof soft));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(soft, 0u) << "the core limit the app runs with";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended with " << status;
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_FALSE(WCOREDUMP(status));
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "a core file was left in " << folder;
    std::filesystem::remove_all(folder);
}

} // namespace

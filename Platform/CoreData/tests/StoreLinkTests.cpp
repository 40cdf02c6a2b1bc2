// Links planted where the store keeps its file and its journals.

#include "Platform/CoreData/SQLiteDatabase.h"
#include "Platform/CoreData/tests/TestModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// SQLite follows a link in the store's place and makes its journals beside what it names: every
// such link is set aside before the store opens, and its target keeps its bytes.
TEST(StoreLinks, ALinkInThePlaceOfTheStoreOrAJournalIsSetAsideAndNotWritten) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        SCOPED_TRACE(std::string("planted at the store") + suffix);
        const auto path = testStorePath(std::string("linked") + suffix);
        const fs::path outside =
            fs::path(std::getenv("LUMORA_HOME")).parent_path() / ("outside" + std::string(suffix));
        fs::remove_all(outside);
        fs::create_directories(outside);
        const std::string targetBytes(20000, 't');
        std::ofstream(outside / "target", std::ios::binary) << targetBytes;
        fs::create_symlink(outside / "target", path + suffix);
        {
            auto db = SQLiteDatabase::open(path);
            ASSERT_TRUE(db.ok()) << db.error().localizedDescription();
            ASSERT_FALSE((*db)->exec("CREATE TABLE t (x BLOB)"));
            ASSERT_TRUE((*db)->run("INSERT INTO t (x) VALUES (randomblob(30000))").ok());
        }
        EXPECT_EQ(readAll(outside / "target"), targetBytes);
        size_t besideTarget = 0;
        for (auto& entry : fs::directory_iterator(outside))
            besideTarget += entry.path().filename() != "target";
        EXPECT_EQ(besideTarget, 0u) << "no journal made beside the link's target";
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(path)));
        bool aside = false;
        for (auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
            aside |= entry.path().filename().string().starts_with(fs::path(path).filename().string() +
                                                                  suffix + ".link-") &&
                     fs::is_symlink(entry.symlink_status());
        EXPECT_TRUE(aside);
    }
}

} // namespace

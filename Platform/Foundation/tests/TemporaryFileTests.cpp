/*
 * Checks the life of temporary files: how they are named and protected, when they vanish from
 * disk, and who is responsible for them. A named file belongs to its object, which removes it on
 * close or destruction unless release hands the path to the caller. Moving the object moves that
 * duty along. An anonymous file has no path at all and is reached through its descriptor alone.
 * The named files go to the file manager's temporary directory unless a folder is given.
 */
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/TemporaryFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

uint32_t modeOf(const std::string& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    // The mask drops the file type bits and leaves the permissions, so the result compares
    // directly with values such as 0600.
    return st.st_mode & 0777;
}

TEST(TemporaryFileTests, NamedFilesArePrivateAndUnguessable) {
    std::set<std::string> names;
    for (int i = 0; i < 8; ++i) {
        auto file = TemporaryFile::create({}, "sub-", ".srt");
        ASSERT_TRUE(file);
        EXPECT_EQ(fs::path(file->path()).parent_path(), fs::path(FileManager::defaultManager().temporaryDirectory()));
        std::string name = fs::path(file->path()).filename().string();
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(name.rfind("sub-", 0), 0u);
        EXPECT_EQ(name.substr(name.size() - 4), ".srt");
        // At least sixteen random characters between prefix and suffix.
        EXPECT_GE(name.size() - 4 - 4, 16u) << name;
        EXPECT_EQ(modeOf(file->path()), 0600u);
        names.insert(name);
    }
    // The set drops duplicates, so eight entries mean eight different names. Each file is gone
    // before the next is made, so a name taken on disk is not what keeps them apart.
    EXPECT_EQ(names.size(), 8u);
    EXPECT_EQ(modeOf(FileManager::defaultManager().temporaryDirectory()), 0700u);
}

// A folder of the container replaced by a link: no temporary file is made where it points.
TEST(TemporaryFileTests, AFolderReplacedByALinkGetsNoFileWhereItPoints) {
    const fs::path outside = fs::path(std::getenv("LUMORA_HOME")).parent_path() / "outside-temporary";
    fs::remove_all(outside);
    fs::create_directories(outside);
    const fs::path folder = fs::path(FileManager::defaultManager().temporaryDirectory()) / "downloads";
    // Removes a link left by an earlier run without following it; creating the link below would
    // throw if the name were still in use.
    fs::remove_all(folder);
    fs::create_directory_symlink(outside, folder);
    auto file = TemporaryFile::create(folder.string(), "part-");
    ASSERT_TRUE(file) << file.error().localizedDescription();
    EXPECT_TRUE(fs::is_empty(outside));
    // symlink_status looks at the entry itself. Following the link would report a directory even
    // if the link were still there.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder))) << "made again in the link's place";
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file->path())));
}

TEST(TemporaryFileTests, UnlinkOnCloseOrKeep) {
    std::string removed;
    {
        auto file = TemporaryFile::create();
        ASSERT_TRUE(file);
        removed = file->path();
        // write and close return an error when they fail, so a false result is success.
        ASSERT_FALSE(file->write(Data("hello")));
        EXPECT_TRUE(fs::exists(removed));
    }
    EXPECT_FALSE(fs::exists(removed));

    auto kept = TemporaryFile::create({}, "keep");
    ASSERT_TRUE(kept);
    ASSERT_FALSE(kept->write(Data("stay")));
    // After release the object holds no descriptor and its destructor leaves the file alone, so
    // the test has to remove it.
    std::string path = kept->release();
    EXPECT_EQ(kept->fd(), -1);
    EXPECT_EQ(FileManager::defaultManager().contents(path)->toString(), "stay");
    fs::remove(path);

    auto moved = TemporaryFile::create();
    ASSERT_TRUE(moved);
    std::string movedPath = moved->path();
    TemporaryFile owner = std::move(*moved);
    EXPECT_EQ(owner.path(), movedPath);
    // The new owner removes the file on close, under the path it took over from the moved object.
    ASSERT_FALSE(owner.close());
    EXPECT_FALSE(fs::exists(movedPath));

    auto nowhere = TemporaryFile::create("/nonexistent-folder-for-lumora");
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().domain, NSCocoaErrorDomain);
}

TEST(TemporaryFileTests, AnonymousFilesHaveNoName) {
    std::string dir = FileManager::defaultManager().temporaryDirectory();
    auto before = FileManager::defaultManager().contentsOfDirectory(dir).value();
    auto file = TemporaryFile::anonymous();
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->path().empty());
    ASSERT_FALSE(file->write(Data("scratch")));
    // The listing must equal the one taken before, so this relies on nothing else adding files to
    // the directory meanwhile.
    EXPECT_EQ(FileManager::defaultManager().contentsOfDirectory(dir).value(), before);
    char buffer[16] = {};
    // pread starts at offset 0 whatever position the write left. It asks for 16 bytes and gets the
    // 7 of "scratch"; the zeroed buffer supplies the terminator.
    EXPECT_EQ(::pread(file->fd(), buffer, sizeof buffer, 0), 7);
    EXPECT_EQ(std::string(buffer), "scratch");
    struct stat st {};
    ASSERT_EQ(::fstat(file->fd(), &st), 0);
    // A link count of 0 means no directory entry refers to the file, so the system frees it once
    // its last descriptor is closed.
    EXPECT_EQ(st.st_nlink, 0u);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace

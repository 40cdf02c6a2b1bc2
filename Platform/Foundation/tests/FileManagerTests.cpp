/*
 * Runs the file manager against a real directory tree and compares results with what the disk then
 * holds. Every test gets an emptied folder of its own, builds its input there with small helpers,
 * and has it removed afterwards. Operations that return a Status hold a value only when they
 * failed, so ASSERT_FALSE around a call means that it must succeed. Error cases check both layers,
 * the Cocoa code and the POSIX errno beneath it.
 */
#include "Platform/Foundation/FileManager.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives each test a scratch folder named after the test, so tests with different names don't meet
// on disk.
class FileManagerTests : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::path(FileManager::defaultManager().temporaryDirectory()) /
                ("fm-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was killed never reached TearDown, so leftovers are cleared before the folder
        // is made.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string path(const std::string& name) const { return (root_ / name).string(); }
    void write(const std::string& name, const std::string& text) const {
        fs::create_directories(fs::path(path(name)).parent_path());
        // The stream is a temporary: it closes at the end of this statement, so the text is on
        // file before the caller goes on.
        std::ofstream(path(name), std::ios::binary) << text;
    }
    // A missing file gives a marker string instead of a crash, so a failed comparison shows what
    // happened.
    std::string read(const std::string& name) const {
        auto data = FileManager::defaultManager().contents(path(name));
        return data ? data->toString() : "<missing>";
    }
    // The ASSERT lines keep an empty status or a missing underlying error from being dereferenced.
    // They return from this helper only; the calling test carries on.
    static void expectFileError(const Status& status, long code, int errnum) {
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->domain, NSCocoaErrorDomain);
        EXPECT_EQ(status->code, code);
        ASSERT_TRUE(status->underlyingError);
        EXPECT_EQ(status->underlyingError->domain, NSPOSIXErrorDomain);
        EXPECT_EQ(status->underlyingError->code, errnum);
    }

    fs::path root_;
    FileManager& fm = FileManager::defaultManager();
};

uint32_t modeOf(const std::string& p) {
    // Zeroed first, so a failed stat yields mode 0, which matches none of the modes the tests
    // expect.
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

TEST_F(FileManagerTests, ContainerFoldersLiveUnderTheHomeVariable) {
    // Copied into a string because the setenv further down may invalidate the pointer getenv
    // returned. Both LUMORA_HOME and LUMORA_CLOUD must be set before the tests start.
    std::string home = std::getenv("LUMORA_HOME");
    EXPECT_EQ(fm.homeDirectory(), home);
    EXPECT_EQ(fm.documentsDirectory(), home + "/Documents");
    EXPECT_EQ(fm.cachesDirectory(), home + "/Library/Caches");
    EXPECT_EQ(fm.applicationSupportDirectory(), home + "/Library/Application Support");
    EXPECT_EQ(fm.preferencesDirectory(), home + "/Library/Preferences");
    EXPECT_EQ(fm.cloudDirectory(), std::string(std::getenv("LUMORA_CLOUD")));
    EXPECT_EQ(fm.ubiquityDirectory(), fm.cloudDirectory() + "/Drive");
    // Asking for one of these folders is enough to have it exist; the test itself creates none of
    // them.
    for (const auto& dir : {fm.documentsDirectory(), fm.cachesDirectory(), fm.applicationSupportDirectory()}) {
        bool isDir = false;
        EXPECT_TRUE(fm.fileExists(dir, &isDir) && isDir) << dir;
    }
    EXPECT_EQ(modeOf(fm.temporaryDirectory()), 0700u);
    auto urls = fm.urls(SearchPathDirectory::documentDirectory);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_TRUE(urls[0].hasDirectoryPath());
    EXPECT_EQ(urls[0].path(), home + "/Documents");

    // Read on every call: a test may move the container.
    std::string moved = path("other-home");
    setenv("LUMORA_HOME", moved.c_str(), 1);
    EXPECT_EQ(fm.cachesDirectory(), moved + "/Library/Caches");
    EXPECT_TRUE(fs::is_directory(moved + "/Library/Caches"));
    // The environment belongs to the whole process, so the old home has to come back before
    // another test asks for a folder.
    setenv("LUMORA_HOME", home.c_str(), 1);
}

TEST_F(FileManagerTests, AtomicWriteReplacesWholeOrNothing) {
    std::string target = path("prefs.plist");
    ASSERT_FALSE(fm.writeAtomically(target, Data("old contents")));
    EXPECT_EQ(read("prefs.plist"), "old contents");
    EXPECT_EQ(modeOf(target), 0644u);

    // A write that fails half-way (file size limit hit in a child process)
    // must leave the old file whole and no temporary behind.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Passing the size limit raises SIGXFSZ, which by default kills the process. Ignored, it
        // lets the write fail with an error that the code under test can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit is 4096 bytes against 1 MiB of data, so the write breaks off after it has
        // begun. It is set in the child because a lowered hard limit can't normally be raised
        // again, and the parent still has files to write.
        struct rlimit limit {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        Status status = FileManager::defaultManager().writeAtomically(target, Data(std::string(1 << 20, 'x')));
        // Exit code 0 means that the failure was reported. The parent checks WIFEXITED first, so a
        // child killed by a signal isn't taken for a result.
        _exit(status.has_value() ? 0 : 1);
    }
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 0) << "the failed write was reported as success";
    EXPECT_EQ(read("prefs.plist"), "old contents");
    // The listing must hold just the target, which shows that the failed attempt left nothing
    // beside it.
    EXPECT_EQ(fm.contentsOfDirectory(root_.string()).value(), std::vector<std::string>{"prefs.plist"});

    // Replacing keeps the file's rights unless others are asked for.
    ::chmod(target.c_str(), 0600);
    ASSERT_FALSE(fm.writeAtomically(target, Data("new")));
    EXPECT_EQ(read("prefs.plist"), "new");
    EXPECT_EQ(modeOf(target), 0600u);
    ASSERT_FALSE(fm.writeAtomically(target, Data("newer"), 0640));
    EXPECT_EQ(modeOf(target), 0640u);

    // The parent folder is not created on the way: a missing one is an error.
    expectFileError(fm.writeAtomically(path("missing/x"), Data("x")), NSFileNoSuchFileError, ENOENT);
    EXPECT_TRUE(fm.createFile(path("created"), Data("c")));
    EXPECT_FALSE(fm.createFile(path("missing/created"), Data("c")));
}

TEST_F(FileManagerTests, AtomicWriteTakesNamesUpToTheLongestLegalOne) {
    // The lengths include the four bytes of ".mkv". 255 bytes is the usual limit for one name, so
    // a temporary name made by adding to a long target name would no longer fit. The second write
    // takes the replacing path with the same name.
    for (size_t length : {248u, 250u, 255u}) {
        std::string name(length - 4, 'n');
        name += ".mkv";
        std::string target = path(name);
        ASSERT_FALSE(fm.writeAtomically(target, Data("first"))) << length;
        ASSERT_FALSE(fm.writeAtomically(target, Data("second"))) << length;
        EXPECT_EQ(read(name), "second") << length;
        fs::remove(target);
    }
    // One byte too long: refused, and no temporary file is left behind.
    expectFileError(fm.writeAtomically(path(std::string(256, 'n')), Data("x")), NSFileWriteInvalidFileNameError,
                    ENAMETOOLONG);
    EXPECT_TRUE(fm.contentsOfDirectory(root_.string()).value().empty());
}

TEST_F(FileManagerTests, FailuresCarryCocoaAndPosixCodes) {
    write("a.txt", "A");
    write("b.txt", "B");
    expectFileError(fm.removeItem(path("nothing")), NSFileNoSuchFileError, ENOENT);
    auto missing = fm.readFile(path("nothing"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, NSFileReadNoSuchFileError);
    EXPECT_EQ(missing.error().userInfo.at(NSFilePathErrorKey), path("nothing"));
    // Copy and move both refuse an existing target, although a plain POSIX rename would replace it
    // silently. The reads below confirm that neither file was touched.
    expectFileError(fm.copyItem(path("a.txt"), path("b.txt")), NSFileWriteFileExistsError, EEXIST);
    expectFileError(fm.moveItem(path("a.txt"), path("b.txt")), NSFileWriteFileExistsError, EEXIST);
    EXPECT_EQ(read("a.txt"), "A");
    EXPECT_EQ(read("b.txt"), "B");
    // The parent here is a regular file, so the errno is ENOTDIR while the Cocoa code is the same
    // as for a missing path.
    expectFileError(fm.createDirectory(path("a.txt/sub")), NSFileNoSuchFileError, ENOTDIR);
    EXPECT_FALSE(fm.contentsOfDirectory(path("nothing")));
    EXPECT_FALSE(fm.readFile(root_.string()));
    EXPECT_FALSE(fm.contents(path("nothing")));
}

TEST_F(FileManagerTests, CopyMoveAndReplaceTrees) {
    write("src/a.txt", "alpha");
    write("src/sub/b.txt", "beta");
    // The link text is relative and must come out of the copy unchanged; a copy that followed the
    // link would leave a regular file there.
    ASSERT_FALSE(fm.createSymbolicLink(path("src/link"), "a.txt"));
    // Sets only the date and leaves the permissions empty. A date far in the past makes a copy
    // stamped with the current time stand out.
    ASSERT_FALSE(fm.setAttributes({Date(1600000000), std::nullopt}, path("src/a.txt")));

    ASSERT_FALSE(fm.copyItem(path("src"), path("copy")));
    EXPECT_EQ(read("copy/a.txt"), "alpha");
    EXPECT_EQ(read("copy/sub/b.txt"), "beta");
    EXPECT_EQ(fm.destinationOfSymbolicLink(path("copy/link")).value(), "a.txt");
    EXPECT_EQ(fm.attributesOfItem(path("copy/a.txt"))->modificationDate, Date(1600000000));

    ASSERT_FALSE(fm.moveItem(path("copy"), path("moved")));
    EXPECT_FALSE(fm.fileExists(path("copy")));
    EXPECT_EQ(read("moved/sub/b.txt"), "beta");

    write("new/only-new.txt", "n");
    // Replacing is not merging: the old tree's a.txt, sub and link must be gone, and the new
    // item's own path no longer exists.
    auto replaced = fm.replaceItemAt(path("moved"), path("new"));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(*replaced, path("moved"));
    EXPECT_EQ(fm.contentsOfDirectory(path("moved")).value(), std::vector<std::string>{"only-new.txt"});
    EXPECT_FALSE(fm.fileExists(path("new")));

    write("f1", "one");
    write("f2", "two");
    ASSERT_TRUE(fm.replaceItemAt(path("f1"), path("f2")));
    EXPECT_EQ(read("f1"), "two");
    EXPECT_FALSE(fm.fileExists(path("f2")));

    ASSERT_FALSE(fm.linkItem(path("f1"), path("hard")));
    // A hard link is a second name for the same file, so the count read through the first name
    // goes from 1 to 2.
    EXPECT_EQ(fm.attributesOfItem(path("f1"))->referenceCount, 2u);
    ASSERT_FALSE(fm.removeItem(path("src")));
    EXPECT_FALSE(fm.fileExists(path("src")));
}

TEST_F(FileManagerTests, AttributesAndEnumeration) {
    write("tree/b.mkv", "12345");
    write("tree/a/x.srt", "1");
    write("tree/a/deep/y.srt", "2");
    write("tree/c/z.ass", "3");
    ASSERT_FALSE(fm.createSymbolicLink(path("tree/link"), "b.mkv"));

    auto attributes = fm.attributesOfItem(path("tree/b.mkv"));
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->type, FileType::regular);
    EXPECT_EQ(attributes->size, 5u);
    // Attributes describe the link itself, not the file it points to.
    EXPECT_EQ(fm.attributesOfItem(path("tree/link"))->type, FileType::symbolicLink);
    EXPECT_EQ(fm.attributesOfItem(path("tree/a"))->type, FileType::directory);
    ASSERT_FALSE(fm.setAttributes({Date(1234567890.5), 0600u}, path("tree/b.mkv")));
    // The half second must survive the trip through the file system, so whole-second timestamps
    // would fail here.
    EXPECT_EQ(fm.attributesOfItem(path("tree/b.mkv"))->modificationDate, Date(1234567890.5));
    EXPECT_EQ(fm.attributesOfItem(path("tree/b.mkv"))->posixPermissions, 0600u);

    EXPECT_EQ(fm.contentsOfDirectory(path("tree")).value(), (std::vector<std::string>{"a", "b.mkv", "c", "link"}));
    // A folder comes right before its contents, and names are sorted within it, so "a/deep" and
    // what it holds precede "a/x.srt".
    EXPECT_EQ(fm.subpathsOfDirectory(path("tree")).value(),
              (std::vector<std::string>{"a", "a/deep", "a/deep/y.srt", "a/x.srt", "b.mkv", "c", "c/z.ass", "link"}));

    auto walker = fm.enumerator(path("tree"));
    ASSERT_TRUE(walker);
    std::vector<std::string> seen;
    while (auto next = walker->nextObject()) {
        seen.push_back(*next + "@" + std::to_string(walker->level()));
        // Skipping applies to the item just returned, so nothing below "a" is visited. The walk
        // still enters "c", whose file is reported at level 2.
        if (*next == "a") walker->skipDescendants();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a@1", "b.mkv@1", "c@1", "c/z.ass@2", "link@1"}));
    EXPECT_FALSE(fm.enumerator(path("tree/b.mkv")));
    EXPECT_EQ(fm.displayName(path("tree/b.mkv")), "b.mkv");
    // A trailing slash doesn't make the name empty.
    EXPECT_EQ(fm.displayName(path("tree/a/")), "a");
}

} // namespace

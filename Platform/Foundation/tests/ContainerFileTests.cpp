/*
 * Checks that writes inside the container, the folder named by LUMORA_HOME, do not pass through
 * symbolic links planted in their way. A table of writers runs through the same two tests, one
 * with a link in the file's place and one with a link in the folder's place; each plants the link,
 * writes, then inspects both sides. The other tests cover the limits: links in Documents and a
 * linked container are followed, while a plain file in a folder's place and ".." in a path are
 * errors. LUMORA_HOME must be set before the tests run.
 */
#include "Platform/Foundation/ContainerFile.h"

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/RotatingLogFile.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, the same as an empty file.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Works only while a test is running, as there is no current test otherwise. For the parameterized
// tests the name includes a slash and the writer's name, so paths built from it gain one more
// folder level.
std::string testName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Beside the container, where a planted link points.
fs::path outsideFolder() {
    // Emptied on every call, so leftovers of an earlier run cannot pass for something the test
    // made.
    fs::path folder = fs::path(std::getenv("LUMORA_HOME")).parent_path() / ("outside-" + testName());
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The links set aside in `folder` for the entry `name`.
std::vector<fs::path> linksAside(const fs::path& folder, const std::string& name) {
    std::vector<fs::path> found;
    // symlink_status() looks at the entry itself, whereas status() would follow the link and
    // report its target. A link set aside from "entry.log" has a name starting with
    // "entry.log.link-".
    for (auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(name + ".link-") &&
            fs::is_symlink(entry.symlink_status()))
            found.push_back(entry.path());
    return found;
}

// The container's writers, each writing `bytes` as the whole of the file at `path`.
struct Writer {
    // Becomes part of the test's name, so it must be unique and hold only letters and digits.
    const char* name;
    // Where it writes.
    std::function<fs::path()> place;
    // Returns true when the write succeeded, whatever convention the wrapped call uses.
    std::function<bool(const fs::path& path, const std::string& bytes)> write;
    // What the file holds once written.
    std::function<bool(const std::string& contents, const std::string& bytes)> holds;
};

bool exactly(const std::string& contents, const std::string& bytes) {
    return contents == bytes;
}

fs::path inCaches() {
    return fs::path(FileManager::defaultManager().cachesDirectory()) / testName() / "Logs" / "entry.log";
}

bool writeStream(const fs::path& path, const std::string& bytes, const char* mode) {
    // The caller gets false both when the stream cannot be opened and when bytes are lost. fclose
    // stands first in the return so that it runs even after a short write; buffered bytes may fail
    // only there.
    std::FILE* file = ContainerFile::openStream(path.string(), mode);
    if (!file) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// Built before any test runs, when there is no test name yet. That is why the place is a function
// called inside the test and not a finished path.
const Writer writers[] = {
    {"AppendedStream", inCaches, [](auto& path, auto& bytes) { return writeStream(path, bytes, "a"); },
     exactly},
    {"EmptiedStream", inCaches, [](auto& path, auto& bytes) { return writeStream(path, bytes, "w"); },
     exactly},
    {"AtomicWrite", inCaches,
     [](auto& path, auto& bytes) {
         // writeAtomically returns an error, empty on success, hence the negation.
         return !FileManager::defaultManager().writeAtomically(path.string(), Data(std::string_view(bytes)));
     },
     exactly},
    {"RotatingLog", inCaches,
     [](auto& path, auto& bytes) {
         // The log builds its own file name from folder and stem, here "Logs" and "entry".
         // Comparing its path makes sure that it writes to the very place where the link was
         // planted.
         RotatingLogFile log(path.parent_path().string(), path.stem().string());
         return log.path() == path.string() && log.write(bytes);
     },
     exactly},
    {"Preferences",
     [] { return fs::path(std::getenv("LUMORA_HOME")) / "Library" / "Preferences" / "planted.plist"; },
     [](auto&, auto& bytes) {
         UserDefaults defaults("planted");
         defaults.set(bytes, "written");
         return defaults.synchronize();
     },
     [](const std::string& contents, const std::string& bytes) {
         // A property list wraps the value in markup, so this looks for the string element instead
         // of comparing the whole file.
         return contents.find("<string>" + bytes + "</string>") != std::string::npos;
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Writer's namespace;
// otherwise failures print the parameter's raw bytes.
void PrintTo(const Writer& writer, std::ostream* out) {
    *out << writer.name;
}

class PlantedLinks : public ::testing::TestWithParam<Writer> {};

// A link planted in the file's place: its target keeps its bytes, the link is kept aside, and
// the write makes a file of its own.
TEST_P(PlantedLinks, ALinkInTheFilesPlaceIsSetAsideAndTheWriteMakesAFreshFile) {
    const Writer& writer = GetParam();
    auto outside = outsideFolder();
    writeAll(outside / "target", "the target's own bytes\n");
    fs::path file = writer.place();
    fs::create_directories(file.parent_path());
    // Removes the entry itself, never a link's target. create_symlink fails if the name is taken.
    fs::remove(file);
    fs::create_symlink(outside / "target", file);

    ASSERT_TRUE(writer.write(file, "ours"));
    EXPECT_EQ(readAll(outside / "target"), "the target's own bytes\n");
    // Stops here if the link is still there, since reading the file would then read the target.
    ASSERT_FALSE(fs::is_symlink(fs::symlink_status(file)));
    EXPECT_TRUE(writer.holds(readAll(file), "ours")) << readAll(file);
    auto aside = linksAside(file.parent_path(), file.filename().string());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fs::read_symlink(aside.front()), outside / "target")
        << "the link itself is kept, not its target";
}

// A link planted in the place of the file's folder: nothing is made where it points, and the
// folder is made afresh.
TEST_P(PlantedLinks, ALinkInTheFoldersPlaceGetsNothingMadeWhereItPoints) {
    const Writer& writer = GetParam();
    auto outside = outsideFolder();
    fs::path file = writer.place();
    fs::path folder = file.parent_path();
    // Only the parent is created, because the folder's own name has to be free for the link.
    fs::create_directories(folder.parent_path());
    // remove_all does not follow links, so a link left here is deleted without touching the folder
    // it points to.
    fs::remove_all(folder);
    fs::create_symlink(outside, folder);

    ASSERT_TRUE(writer.write(file, "ours"));
    EXPECT_TRUE(fs::is_empty(outside)) << "a file was made through the link";
    ASSERT_TRUE(fs::is_directory(fs::symlink_status(folder)));
    EXPECT_TRUE(writer.holds(readAll(file), "ours")) << readAll(file);
    EXPECT_EQ(linksAside(folder.parent_path(), folder.filename().string()).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Writers, PlantedLinks, ::testing::ValuesIn(writers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ContainerFile, TheUsersOwnLinksInDocumentsAreFollowed) {
    auto outside = outsideFolder();
    fs::path documents = FileManager::defaultManager().documentsDirectory();
    fs::remove(documents / "Videos");
    fs::create_symlink(outside, documents / "Videos");
    // An error would count as true, so ASSERT_FALSE means that the write succeeded.
    ASSERT_FALSE(FileManager::defaultManager().writeAtomically((documents / "Videos" / "film.srt").string(),
                                                               Data(std::string_view("subtitles"))));
    EXPECT_EQ(readAll(outside / "film.srt"), "subtitles");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(documents / "Videos")))
        << "a folder the user linked stays linked";
    EXPECT_TRUE(linksAside(documents, "Videos").empty());
}

TEST(ContainerFile, AContainerThatIsItselfALinkIsFollowed) {
    // A user may keep the whole container on another disk.
    const std::string home = std::getenv("LUMORA_HOME");
    auto real = outsideFolder();
    fs::path linked = fs::path(home).parent_path() / "linked-home";
    fs::remove(linked);
    fs::create_symlink(real, linked);
    setenv("LUMORA_HOME", linked.c_str(), 1);
    auto file =
        ContainerFile::openFile((linked / "Library" / "Caches" / "note").string(), O_WRONLY | O_CREAT, 0600);
    // Put back before the first ASSERT, which leaves the test on failure and would otherwise let
    // later tests run with the linked container.
    setenv("LUMORA_HOME", home.c_str(), 1);
    ASSERT_TRUE(file.ok()) << file.error().localizedDescription();
    // The real folder started out empty, so openFile also made Library and Caches on the way.
    EXPECT_TRUE(fs::exists(real / "Library" / "Caches" / "note"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(linked)));
}

TEST(ContainerFile, AFileWhereAFolderBelongsIsAnErrorAndStaysAsItIs) {
    fs::path folder = fs::path(FileManager::defaultManager().cachesDirectory()) / testName();
    fs::remove_all(folder);
    fs::create_directories(folder);
    writeAll(folder / "Logs", "a file of the user's");
    auto file = ContainerFile::openFile((folder / "Logs" / "entry.log").string(), O_WRONLY | O_CREAT, 0600);
    ASSERT_FALSE(file.ok());
    // The error keeps the system's code. Unlike a link, a regular file in the way is not moved
    // aside, as the next check shows.
    EXPECT_EQ(file.error().underlyingError->code, ENOTDIR);
    EXPECT_EQ(readAll(folder / "Logs"), "a file of the user's");
}

TEST(ContainerFile, TheDotDotOfAPathIsNotWalkedOutOfTheContainer) {
    fs::path caches = FileManager::defaultManager().cachesDirectory();
    // Joining paths does not resolve "..", so the dots reach openFile as written. Followed, they
    // would climb from Caches through Library and the container to its parent folder, where the
    // last check looks for the file.
    auto file =
        ContainerFile::openFile((caches / ".." / ".." / ".." / "escaped").string(), O_WRONLY | O_CREAT, 0600);
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().underlyingError->code, EINVAL);
    EXPECT_FALSE(fs::exists(fs::path(std::getenv("LUMORA_HOME")).parent_path() / "escaped"));
}

} // namespace

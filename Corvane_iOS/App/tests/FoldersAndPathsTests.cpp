/*
 * Exercises the folder, path, file type, name matching and URL helpers of the app against the real
 * Documents directory of the test process. Stored paths are made relative to Documents and put
 * back under the current one, because the container's location can change between runs. Tests that
 * put a file where a folder belongs, or change a setting, undo it before they end, since the
 * others share the same disk and defaults.
 */
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/DirectoryConstants.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/MediaFileTypes.h"
#include "Corvane_iOS/App/Foundation/SandboxPaths.h"
#include "Corvane_iOS/App/Foundation/URLUtilities.h"
#include "Corvane_iOS/Model/FileNameMatching.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

namespace {

std::string documents() {
    return FileManager::defaultManager().documentsDirectory();
}

TEST(AppFolders, NamedFoldersAreCreatedUnderDocuments) {
    auto& files = FileManager::defaultManager();
    // Plain function pointers fit because the folder makers are static and take no arguments; each
    // is called once and must both return the URL and leave a directory there.
    struct Case {
        Result<URL> (*make)();
        const char* name;
    } cases[] = {{CXUtils::localScrapperFolder, "LocalScrapper"},
                 {CXUtils::onlineSubtitlesFolder, "Online_Subs"}};
    for (const auto& c : cases) {
        auto url = c.make();
        ASSERT_TRUE(url.ok()) << c.name;
        EXPECT_EQ(url->path(), documents() + "/" + c.name);
        bool isDirectory = false;
        EXPECT_TRUE(files.fileExists(url->path(), &isDirectory) && isDirectory);
    }
    // The folder name follows the provider's type, SMB giving "SMB_Subs". A null provider is
    // allowed and gets "Unknown_Subs", which is created as well.
    FileSourceProvider smb;
    smb.type = FileSourceProviderType::SMB;
    EXPECT_EQ(CXUtils::subtitlesFolder(&smb)->path(), documents() + "/SMB_Subs");
    EXPECT_EQ(CXUtils::subtitlesFolder(nullptr)->path(), documents() + "/Unknown_Subs");
    EXPECT_TRUE(files.fileExists(documents() + "/Unknown_Subs"));
    EXPECT_EQ(*documentsSubfolderPath("gifTmp"), documents() + "/gifTmp");
}

// When a plain file has the folder's name, the maker reports an error and does not replace the
// file, which could be the user's.
TEST(AppFolders, AFileInTheWayIsAnError) {
    auto& files = FileManager::defaultManager();
    // An earlier run may have left the folder here, and the file can only be created once the name
    // is free.
    files.removeItem(documents() + "/Local_Subs");
    ASSERT_TRUE(files.createFile(documents() + "/Local_Subs", Data(std::string_view("x"))));
    auto url = CXUtils::localSubtitlesFolder();
    EXPECT_FALSE(url.ok());
    EXPECT_EQ(files.readFile(documents() + "/Local_Subs")->toString(), "x") << "the file is left alone";
    // With the file gone the same call succeeds, so the failure was not remembered. It also leaves
    // a proper folder behind.
    files.removeItem(documents() + "/Local_Subs");
    EXPECT_TRUE(CXUtils::localSubtitlesFolder().ok());
}

TEST(AppFolders, DownloadsAreReRootedToTheCurrentContainer) {
    // The stored URL names a container that no longer exists. The part from Lumora_Downloads on is
    // kept and set under today's Documents; a URL with another folder below Documents comes back
    // unchanged.
    auto old = URL::fileURLWithPath(
        "/var/mobile/Containers/Data/Application/OLD/Documents/Lumora_Downloads/a.mp4", false);
    EXPECT_EQ(CXUtils::relocatedDownloadURL(old).path(), documents() + "/Lumora_Downloads/a.mp4");
    auto other = URL::fileURLWithPath("/old/Documents/Other/a.mp4", false);
    EXPECT_EQ(CXUtils::relocatedDownloadURL(other), other);
    EXPECT_EQ(DirectoryConstants::downloadsFolderURL().path(), documents() + "/Lumora_Downloads");
    EXPECT_TRUE(FileManager::defaultManager().fileExists(documents() + "/Lumora_Downloads"));
    EXPECT_EQ(DirectoryConstants::shareExtensionURL().absoluteString(), "lumora://shareExtension");
    ASSERT_TRUE(DirectoryConstants::sharedInboxURL().has_value());
    EXPECT_EQ(DirectoryConstants::sharedInboxURL()->lastPathComponent(), "DocumentsInbox");
}

// Unlike the subtitle folders, this path is returned even if a file blocks it, so a caller can't
// take the result as proof that a directory exists.
TEST(AppFolders, TheDownloadsPathMakesItsFolderOnlyWhenNothingIsThere) {
    auto& files = FileManager::defaultManager();
    const std::string path = documents() + "/Lumora_Downloads";
    files.removeItem(path);
    EXPECT_EQ(DirectoryConstants::downloadsDirectoryPath(), path);
    bool isDirectory = false;
    EXPECT_TRUE(files.fileExists(path, &isDirectory) && isDirectory);

    // A file in the way stays; the path comes back all the same.
    files.removeItem(path);
    ASSERT_TRUE(files.createFile(path, Data(std::string_view("x"))));
    EXPECT_EQ(DirectoryConstants::downloadsDirectoryPath(), path);
    EXPECT_EQ(files.readFile(path)->toString(), "x");
    files.removeItem(path);
    // Called for its effect: it makes the folder again, so that later tests find a directory here.
    DirectoryConstants::downloadsDirectoryPath();
}

// Eight threads read the downloads URL at once: 0 when they all got the one URL, built with its
// folder, and a later read neither rebuilt it nor made the deleted folder again.
int firstReadsOfTheDownloadsURL() {
    auto& files = FileManager::defaultManager();
    const std::string path = documents() + "/Lumora_Downloads";
    files.removeItem(path);
    constexpr int readers = 8;
    // Serves as a starting gate: each thread adds one and spins until all eight have arrived, so
    // that the first reads overlap as closely as possible. Without it the first thread could
    // finish before the last one starts.
    std::atomic<int> arrived = 0;
    // Each thread writes only its own slot and the slots are read after the joins, so the array
    // needs no lock.
    std::array<const URL*, readers> seen{};
    std::vector<std::thread> threads;
    for (int i = 0; i < readers; ++i)
        threads.emplace_back([&arrived, &seen, i] {
            ++arrived;
            while (arrived.load() < readers)
                std::this_thread::yield();
            seen[i] = &DirectoryConstants::downloadsFolderURL();
        });
    for (auto& t : threads)
        t.join();
    // Addresses are compared, not texts: two equal URLs built by two threads would still be an
    // error. The return codes 1, 2 and 3 tell which check failed.
    for (const URL* url : seen)
        if (url != seen[0]) return 1;
    if (seen[0]->path() != path || !seen[0]->isFileURL() || !files.fileExists(path)) return 2;
    // With the folder deleted, a second build would create it again, so its absence after the next
    // read shows that the URL came from the first one.
    files.removeItem(path);
    if (&DirectoryConstants::downloadsFolderURL() != seen[0] || files.fileExists(path)) return 3;
    return 0;
}

// In a process of its own, so that these are the first reads.
TEST(AppFolders, TheDownloadsURLIsBuiltOnceUnderConcurrentFirstReads) {
    // The "threadsafe" style starts the test binary again for the child. A plain fork would
    // inherit a URL that an earlier test had already built, and the first read would be missed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _Exit ends the child at once with the helper's result as exit code, without running static
    // destructors or exit handlers.
    EXPECT_EXIT(std::_Exit(firstReadsOfTheDownloadsURL()), ::testing::ExitedWithCode(0), "");
}

// With an empty separator the cut falls after a container's Documents, and other paths stay whole.
// With a separator the text after its last occurrence is taken: "/a/share/b/share/c.mkv" cut at
// "share/" gives "c.mkv", not "b/share/c.mkv". A separator that does not occur leaves the path as
// it is.
TEST(AppFolders, TrailingPath) {
    struct Case {
        const char* path;
        const char* separator;
        const char* expected;
    } cases[] = {
        {"/var/Containers/Data/Application/X/Documents/Movies/a.mkv", "", "/Movies/a.mkv"},
        {"/share/films/a.mkv", "", "/share/films/a.mkv"},
        {"/share/films/a.mkv", "/share/", "films/a.mkv"},
        {"/a/share/b/share/c.mkv", "share/", "c.mkv"},
        {"/films/a.mkv", "/share/", "/films/a.mkv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trailingPath(c.path, c.separator), c.expected) << c.path;
}

TEST(SandboxPaths, RelativeToDocumentsOnWholeComponents) {
    std::string docs = documents();
    // Documents must match as whole components, so a sibling "Documents2" is not inside it. A
    // leading "/private" is dropped only if the rest lies in Documents, and a "private" folder
    // further down is kept. A path with ".." comes back untouched, although it starts with the
    // Documents text.
    struct Case {
        std::string path;
        std::string expected;
    } cases[] = {
        {docs + "/Lumora_Downloads/a.mkv", "/Lumora_Downloads/a.mkv"},
        {"/private" + docs + "/Lumora_Downloads/a.mkv", "/Lumora_Downloads/a.mkv"},
        {docs, ""},
        {docs + "2/a.mkv", docs + "2/a.mkv"},
        {"/private/other/a.mkv", "/private/other/a.mkv"},
        {docs + "/private/a.mkv", "/private/a.mkv"},
        {docs + "/../elsewhere/a.mkv", docs + "/../elsewhere/a.mkv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relativePathToDocuments(c.path), c.expected) << c.path;
}

TEST(SandboxPaths, AbsolutePathsAreReRootedIncludingOlderContainers) {
    std::string docs = documents();
    // The result is either a path under the current Documents or empty for a refusal, so callers
    // must check for empty. An empty input is valid and means Documents itself. With two
    // "Documents" in an old container path the cut is at the container's own, which keeps
    // "/x/Documents/b.srt" whole. Dots are refused only as whole components: "a..b.mkv" passes.
    struct Case {
        std::string stored;
        std::string expected;
    } cases[] = {
        {"/Movies/a.mkv", docs + "/Movies/a.mkv"},
        {"", docs},
        {docs + "/Movies/a.mkv", docs + "/Movies/a.mkv"},
        {"/var/mobile/Containers/Data/Application/OLD-ID/Documents/Movies/a.mkv", docs + "/Movies/a.mkv"},
        {"/private/var/mobile/Containers/Data/Application/OLD-ID/Documents/x/Documents/b.srt",
         docs + "/x/Documents/b.srt"},
        // Outside the older container's Documents: nothing here can reach it.
        {"/var/mobile/Containers/Data/Application/OLD-ID/Library/a.mkv", ""},
        // Paths that could climb out of Documents are refused, not resolved.
        {"/../../etc/passwd", ""},
        {"/Movies/../../secret", ""},
        {docs + "/../Library/Preferences/x.plist", ""},
        {"/./a.mkv", ""},
        {"/Movies/a..b.mkv", docs + "/Movies/a..b.mkv"},
        // An absolute path of another folder is read as one below Documents.
        {"/etc/passwd", docs + "/etc/passwd"},
        {"Movies/a.mkv", docs + "/Movies/a.mkv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(absolutePathFromDocuments(c.stored), c.expected) << c.stored;
    // Both directions must be inverse for relative paths, the empty one and one with a space
    // included, or a path would change each time it is stored and loaded.
    for (std::string relative : {"/Movies/a.mkv", "/a b/c.srt", ""}) {
        EXPECT_EQ(relativePathToDocuments(absolutePathFromDocuments(relative)), relative);
    }
}

TEST(SandboxPaths, ARememberedFileOutsideDocumentsIsReadWhereItIs) {
    auto& files = FileManager::defaultManager();
    const std::string docs = documents();
    // The user's own folder beside the container's Documents, as ~/Videos is.
    const std::string outside = docs.substr(0, docs.rfind('/')) + "/Videos-remembered";
    files.createDirectory(outside, true);
    files.createDirectory(docs + "/Subs", true);
    // Both folders hold a Film.srt, so a lookup that went by name alone could return the wrong one
    // and fail a row below.
    files.createFile(outside + "/Film.srt", Data(std::string_view("1")));
    files.createFile(docs + "/Subs/Film.srt", Data(std::string_view("1")));
    // For a file outside Documents relativePathToDocuments returns the full path, and that file is
    // used if it exists there. Otherwise the text is read as one below Documents, which gives docs
    // + outside + "/Gone.srt". The last row names an existing file through "..", and is refused
    // all the same.
    struct Case {
        std::string stored;
        std::string expected;
    } cases[] = {
        {relativePathToDocuments(docs + "/Subs/Film.srt"), docs + "/Subs/Film.srt"},
        {relativePathToDocuments(outside + "/Film.srt"), outside + "/Film.srt"},
        // Gone from outside: no file of the user's is guessed, the Documents reading stays.
        {outside + "/Gone.srt", docs + outside + "/Gone.srt"},
        {outside + "/../Videos-remembered/Film.srt", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rememberedLocalFilePath(c.stored), c.expected) << c.stored;
}

TEST(SandboxPaths, DirectoryAndAttributes) {
    auto& files = FileManager::defaultManager();
    // The folder has a subtitle's extension on purpose: what is on disk decides, not the name.
    std::string folder = documents() + "/movie.srt";
    files.createDirectory(folder, true);
    files.createFile(documents() + "/a.srt", Data(std::string_view("1")));
    EXPECT_TRUE(isDirectory(URL::fileURLWithPath(folder)));
    EXPECT_FALSE(isDirectory(URL::fileURLWithPath(documents() + "/a.srt")));
    // The URL is marked as a directory, yet nothing exists there, so the mark alone must not
    // count. Nor does the trailing slash of a web URL on the next line.
    EXPECT_FALSE(isDirectory(URL::fileURLWithPath(documents() + "/missing", true)));
    EXPECT_FALSE(isDirectory(*URL::string("https://example.com/dir/")));
    EXPECT_EQ(fileAttributes(URL::fileURLWithPath(documents() + "/a.srt"))->size, 1u);
    EXPECT_FALSE(fileAttributes(URL::fileURLWithPath(documents() + "/missing", false)));
}

TEST(FileTypes, SubtitleListsFollowTheEngine) {
    auto& files = FileManager::defaultManager();
    files.createDirectory(documents() + "/movie.srt", true);
    // The accepted extensions depend on the engine: .sub and .smi count only without the player
    // core, and letter case is ignored. A directory named movie.srt is no subtitle, while
    // "/remote/x.ASS" is judged by its extension.
    struct Case {
        std::string path;
        bool withCore;
        bool withMpv;
    } cases[] = {
        {documents() + "/a.srt", true, true},   {documents() + "/a.SUB", false, true},
        {documents() + "/a.vtt", true, true},   {documents() + "/a.smi", false, true},
        {documents() + "/a.mkv", false, false}, {documents() + "/movie.srt", false, false},
        {"/remote/x.ASS", true, true},
    };
    for (bool core : {true, false}) {
        // The setting is read again at each check, so one process can test both engines in turn.
        CXDefaults::set(core, kUse2_0CoreKey);
        for (const auto& c : cases) {
            EXPECT_EQ(isSubtitleFile(URL::fileURLWithPath(c.path, false)), core ? c.withCore : c.withMpv)
                << c.path << (core ? " core" : " mpv");
        }
    }
    EXPECT_TRUE(isSubtitleFile(*URL::string("https://example.com/subs/a.sup")));
    // Removing the key instead of storing false brings back the built-in default, which is what
    // the next line checks, and leaves no setting for later tests.
    CXDefaults::set(std::nullopt, kUse2_0CoreKey);
    EXPECT_FALSE(usesPlayerCore()) << "off by default outside the test channel";
}

TEST(FileTypes, ImageStyledAndBluray) {
    EXPECT_TRUE(isImageSubtitleFile("/a/b.SUP"));
    EXPECT_FALSE(isImageSubtitleFile("/a/b.ass"));
    EXPECT_TRUE(isStyledSubtitleFile("/a/b.ass"));
    EXPECT_FALSE(isStyledSubtitleFile("/a/b.srt"));
    // Three things must agree: the BDMV folder, STREAM inside it and the .m2ts extension. The rows
    // below each break one of them.
    EXPECT_TRUE(isBDMVStreamFile("/Movies/Film/BDMV/STREAM/00001.m2ts"));
    EXPECT_FALSE(isBDMVStreamFile("/Movies/Film/STREAM/00001.m2ts"));
    EXPECT_FALSE(isBDMVStreamFile("/Movies/Film/BDMV/STREAM/00001.mkv"));
    // The disc is named after the folder that holds BDMV, in lower case: "Film" gives "film". A
    // path without that layout gives no value.
    EXPECT_EQ(blurayDiscName("/Movies/Film/BDMV/STREAM/00001.m2ts"), "film");
    EXPECT_EQ(blurayDiscName("/Movies/Film.mkv"), std::nullopt);
    // Only Han characters count. Kana and Hangul do not, so Japanese or Korean text without Han
    // gives false.
    EXPECT_TRUE(containsHanCharacters("The 流浪地球 2019"));
    EXPECT_FALSE(containsHanCharacters("ひらがな カタカナ 한국어 Latin"));
}

// Letter case is ignored, and a shared beginning is enough only if it ends at a boundary: "Episode
// 1" begins "Episode 10.en", but a digit follows. A subtitle may also lack trailing parts of the
// video's name such as "1080p", as long as title and episode agree. An empty video name does not
// match.
TEST(NameMatching, SubtitlesBelongToVideosOnNameBoundaries) {
    struct Case {
        const char* video;
        const char* subtitle;
        bool expected;
    } cases[] = {
        {"Show.S01E02", "show.s01e02.en", true},
        {"Show.S01E02", "SHOW.S01E02", true},
        {"Episode 1", "Episode 10.en", false},
        {"Episode 1", "Episode 1.en", true},
        {"Show.S01E02.1080p", "Show.S01E02", true},
        {"Show.S01E02.1080p", "Show.S01E03", false},
        {"Show.S01E02.1080p", "Other.S01E02", false},
        {"Movie", "Movie2", false},
        {"", "a", false},
        {"流浪地球", "流浪地球.chs", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileNamesMatch(c.video, c.subtitle), c.expected) << c.video << " / " << c.subtitle;
}

TEST(NameMatching, NamesWithoutTitlesMatchOnlyByText) {
    // A bare episode mark holds no title, and no folder is given to take one from.
    EXPECT_FALSE(fileNamesMatch("S01E02.1080p", "S01E02"));
    // Here the whole video name begins the subtitle's name, so the text alone decides. In the next
    // line the names differ at the end, and the title "Show" makes the match possible.
    EXPECT_TRUE(fileNamesMatch("S01E02", "s01e02.en"));
    EXPECT_TRUE(fileNamesMatch("Show.S01E02.1080p", "Show.S01E02"));
}

TEST(URLHelpers, QueryParameters) {
    // %FF is a well-formed escape of a byte that is no UTF-8 text.
    auto url = *URL::string("lumora://x?x=1&flag&y=%FF&x=2&p=a+b&e=1=2&n=%E4%B8%AD");
    // For a repeated name the last value wins, so x is "2". A name without "=" and a value that
    // does not decode to UTF-8 are left out, "+" stays a plus sign, and a value ends at a second
    // "=", so "e=1=2" gives "1".
    auto parameters = queryParameters(url);
    EXPECT_EQ(parameters,
              (std::map<std::string, std::string>{{"x", "2"}, {"p", "a+b"}, {"e", "1"}, {"n", "中"}}));
    EXPECT_TRUE(queryParameters(*URL::string("lumora://x")).empty());
    // Only the query is cut; the fragment behind it is joined to the path again.
    EXPECT_EQ(absoluteStringWithoutQuery(*URL::string("https://h/p/a.mkv?token=1#t=5")),
              "https://h/p/a.mkv#t=5");
}

// The mapping holds only for the POSIX domain. Its texts do not always follow the usual meaning of
// the errno: EPERM gives the NoNetwork text and EINPROGRESS the LoginFailed one.
TEST(URLHelpers, ShareErrorMessages) {
    struct Case {
        long code;
        const char* key;
    } cases[] = {{EPERM, "FileBrowser.UI.error.NoNetwork"},
                 {EIO, "FileBrowser.UI.error.NoPermissionServer"},
                 {EACCES, "FileBrowser.UI.error.NoPermissionShare"},
                 {EINPROGRESS, "FileBrowser.UI.error.LoginFailed"},
                 {ETIMEDOUT, "FileBrowser.UI.error.Timeout"}};
    for (const auto& c : cases) {
        std::string message = fileBrowserMessage(NSError(NSPOSIXErrorDomain, c.code));
        EXPECT_EQ(message, localized(c.key));
        // A lookup that handed back the key itself would satisfy the line above, so the message
        // must also differ from the key.
        EXPECT_NE(message, c.key) << "the table has a text";
    }
    // The same number in another domain means something else, so the error's own description is
    // shown.
    EXPECT_EQ(fileBrowserMessage(NSError(NSURLErrorDomain, ETIMEDOUT, {{NSLocalizedDescriptionKey, "own"}})),
              "own");
    // Errno numbers differ between platforms, which is why the cases use the macros. This line
    // expects a bare 60 to be unmapped, so it holds only where no mapped errno has that value.
    EXPECT_EQ(fileBrowserMessage(NSError(NSPOSIXErrorDomain, 60, {{NSLocalizedDescriptionKey, "darwin"}})),
              "darwin");
}

} // namespace

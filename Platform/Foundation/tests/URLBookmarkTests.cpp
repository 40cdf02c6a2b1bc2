// Bookmark data: made from a file URL, resolved back, stale once its path names another item.
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/URLBookmark.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Makes the folder on construction and removes it with its contents on destruction, which also
// happens when a failed ASSERT leaves the test early. LUMORA_HOME must be set, since the path is
// built straight from it.
struct Folder {
    Folder() : path(fs::path(std::getenv("LUMORA_HOME")) / "bookmarks") { fs::create_directories(path); }
    ~Folder() { fs::remove_all(path); }
    std::string file(const std::string& name, const std::string& text = "x") const {
        auto full = (path / name).string();
        // The unnamed stream is closed at the end of the statement, so the text is on disk before
        // the path is returned.
        std::ofstream(full) << text;
        return full;
    }
    fs::path path;
};

TEST(URLBookmark, ResolvesToTheSameFileAndFolder) {
    Folder folder;
    for (const auto& url :
         {URL::fileURLWithPath(folder.file("a.mkv")), URL::fileURLWithPath(folder.path.string(), true)}) {
        auto data = bookmarkData(url);
        ASSERT_TRUE(data) << url.path();
        auto resolved = resolveBookmarkData(*data);
        ASSERT_TRUE(resolved) << url.path();
        EXPECT_EQ(resolved->url.path(), url.path());
        EXPECT_FALSE(resolved->isStale);
        EXPECT_TRUE(startAccessingSecurityScopedResource(resolved->url));
    }
}

TEST(URLBookmark, IsStaleWhenThePathNowNamesAnotherFile) {
    Folder folder;
    auto path = folder.file("a.mkv");
    auto data = bookmarkData(URL::fileURLWithPath(path));
    ASSERT_TRUE(data);
    // Made while the first one exists, so it has its own inode.
    auto other = folder.file("b.mkv", "other");
    // The rename replaces the first file in one step: the path stays the same, but the inode
    // behind it is now the second file's.
    fs::rename(other, path);
    auto resolved = resolveBookmarkData(*data);
    ASSERT_TRUE(resolved);
    // Stale is not a failure: resolving still gives a usable URL and leaves it to the caller to
    // notice the flag.
    EXPECT_TRUE(resolved->isStale);
    EXPECT_EQ(resolved->url.path(), path);
}

TEST(URLBookmark, FailsForMissingItemsForeignURLsAndForeignData) {
    Folder folder;
    auto path = folder.file("gone.mkv");
    auto data = bookmarkData(URL::fileURLWithPath(path));
    ASSERT_TRUE(data);
    fs::remove(path);
    auto resolved = resolveBookmarkData(*data);
    ASSERT_FALSE(resolved);
    // Sound data whose file is gone gives a different error from damaged data, so callers can tell
    // the two apart.
    EXPECT_EQ(resolved.error().code, NSFileReadNoSuchFileError);

    EXPECT_FALSE(bookmarkData(URL::fileURLWithPath(path)));
    EXPECT_FALSE(bookmarkData(*URL::string("https://example.com/a.mkv")));
    EXPECT_FALSE(startAccessingSecurityScopedResource(URL::fileURLWithPath(path)));

    // The strings fail in different ways: empty, ending after the first, second or third line, a
    // letter where a number belongs, a path that is not absolute, and another first line.
    for (std::string_view bad : {"", "LBM1\n", "LBM1\n1\n", "LBM1\n1\n2\n", "LBM1\nx\n2\n/a",
                                 "LBM1\n1\n2\nrelative", "XXXX\n1\n2\n/a"}) {
        auto r = resolveBookmarkData(Data(bad));
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().code, NSFileReadCorruptFileError) << bad;
    }
}

} // namespace

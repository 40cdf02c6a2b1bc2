// Waiting on the provider's completions, and a fixture tree for the real servers.
#pragma once

#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "ArdoFileProvider/Web/tests/Await.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace webdavtest {

using Listing = std::pair<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>>;
using Item = std::pair<std::shared_ptr<FileObject>, std::optional<NSError>>;

// Turns the asynchronous call into a blocking one. Await carries one value, so the items and the
// error travel as a pair. If no completion comes, the test is marked failed and the caller gets an
// empty listing without an error.
inline Listing list(WebDAVFileProvider& provider, const std::string& path) {
    Await<Listing> done;
    auto handler = done.handler();
    provider.contentsOfDirectory(path, [handler](auto items, auto error) { handler({std::move(items), error}); });
    auto result = done.wait();
    EXPECT_TRUE(result) << "no completion";
    return result.value_or(Listing{});
}

inline Listing search(WebDAVFileProvider& provider, const std::string& path, bool recursive,
                      const FilePredicate& query) {
    Await<Listing> done;
    auto handler = done.handler();
    // With null as the fourth argument, the matches are read from the completion alone.
    provider.searchFiles(path, recursive, query, nullptr,
                         [handler](auto items, auto error) { handler({std::move(items), error}); });
    auto result = done.wait();
    EXPECT_TRUE(result) << "no completion";
    return result.value_or(Listing{});
}

inline Item attributes(WebDAVFileProvider& provider, const std::string& path) {
    Await<Item> done;
    auto handler = done.handler();
    provider.attributesOfItem(path, [handler](auto file, auto error) { handler({std::move(file), error}); });
    auto result = done.wait();
    EXPECT_TRUE(result) << "no completion";
    return result.value_or(Item{});
}

// Sorted by bytes, so tests need not know the server's order. Capitals come before small letters,
// and duplicates stay visible.
inline std::vector<std::string> names(const std::vector<std::shared_ptr<FileObject>>& items) {
    std::vector<std::string> result;
    for (const auto& item : items)
        result.push_back(item->name());
    std::sort(result.begin(), result.end());
    return result;
}

inline std::vector<std::string> paths(const std::vector<std::shared_ptr<FileObject>>& items) {
    std::vector<std::string> result;
    for (const auto& item : items)
        result.push_back(item->path());
    std::sort(result.begin(), result.end());
    return result;
}

// What a video walk reported.
struct Walk {
    // Guards the two lists below, which the walk's callbacks fill.
    std::mutex mutex;
    std::vector<std::string> found;
    std::vector<std::string> failedFolders;
    Await<std::optional<NSError>> done;

    // The callbacks hold a bare pointer to this Walk, so it must outlive the search: wait on done
    // before letting it go. The lists are not cleared, so a second start would add to the first
    // one's results.
    std::shared_ptr<Progress> start(WebDAVFileProvider& provider, const std::string& root) {
        return provider.searchVideos(
            root,
            [this](std::shared_ptr<FileObject> file) {
                std::lock_guard lock(mutex);
                found.push_back(file->path());
            },
            [this](const std::string& path, const std::string& text) {
                std::lock_guard lock(mutex);
                failedFolders.push_back(path + ": " + text);
            },
            done.handler());
    }
    // Returns a sorted copy made under the lock, which leaves found itself in the order of
    // arrival.
    std::vector<std::string> sortedFound() {
        std::lock_guard lock(mutex);
        auto copy = found;
        std::sort(copy.begin(), copy.end());
        return copy;
    }
};

// The library a user keeps on a server: nested folders, names with spaces and accents (both
// Unicode forms), dot files, videos with their NFO files and posters.
inline void layOutLibrary(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    // The parent folders come first because an output stream does not create them. The stream is a
    // temporary that closes at the end of its statement, so the content is written before the next
    // file.
    auto file = [&](const std::string& relative, const std::string& text = "x") {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << text;
    };
    file("Movies/Big Buck Bunny (2008)/Big Buck Bunny.mkv", "video");
    file("Movies/Big Buck Bunny (2008)/Big Buck Bunny.nfo", "<movie/>");
    file("Movies/Big Buck Bunny (2008)/poster.jpg", "jpg");
    file("Movies/Caf\xC3\xA9 (composed).mp4");
    // Here the accent is a separate mark (CC 81) after a plain e, where the name above has the
    // single character C3 A9. The words in brackets keep the two names apart even on a file system
    // that treats both forms as equal.
    file("Movies/Cafe\xCC\x81 (decomposed).mp4");
    file("Movies/notes.txt");
    file("Movies/.hidden.mkv");
    // The video's own name has no leading dot; its folder's has.
    file("Movies/.secret/inside.mkv");
    file("Shows/Season 1/S01E01.mkv");
    file("Shows/Season 1/S01E02.avi");
    file("Shows/readme.md");
}

} // namespace webdavtest

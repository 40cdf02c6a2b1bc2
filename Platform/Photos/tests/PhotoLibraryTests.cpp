// The photo library's albums as folders: a change block creates an album and files an asset
// into it, its completion arrives off the main thread, and a request that cannot be met fails
// the block with an error instead of writing anywhere else.

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Photos/PHPhotoLibrary.h"
#include "Platform/UIKit/UIImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

namespace {

struct Outcome {
    bool success = false;
    std::optional<NSError> error;
};

// Turns the asynchronous call into a blocking one. It must not be called on the library's own
// queue, where it would wait for a completion that cannot run.
Outcome perform(std::function<void(PHPhotoLibraryChanges&)> changes) {
    std::promise<Outcome> done;
    PHPhotoLibrary::shared().performChanges(std::move(changes), [&](bool ok, std::optional<NSError> error) {
        // Capturing `done` by reference works because the function does not return before the
        // completion has set the value.
        done.set_value({ok, std::move(error)});
    });
    return done.get_future().get();
}

// Counts subfolders too. A folder that is missing or cannot be opened sets the error code and
// counts as 0 instead of throwing.
size_t filesIn(const std::string& folder) {
    std::error_code ec;
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         ++it)
        ++n;
    return n;
}

TEST(PhotoLibrary, AlbumIsMadeOnceAndTakesPicturesAndFiles) {
    const std::string title = "Lumora";
    // Needs a home without this album, so a second run over the same home would fail here.
    EXPECT_TRUE(PHAssetCollection::fetchAlbums(title).empty());
    auto made = perform([&](PHPhotoLibraryChanges& c) { c.creationRequestForAssetCollection(title); });
    ASSERT_TRUE(made.success) << (made.error ? made.error->localizedDescription() : "");
    auto albums = PHAssetCollection::fetchAlbums(title);
    ASSERT_EQ(albums.size(), 1u);
    EXPECT_EQ(albums[0].folderPath, PHPhotoLibrary::rootPath() + "/Albums/Lumora");

    auto picture = UIImage::transparent({8, 8});
    auto file = FileManager::defaultManager().temporaryDirectory() + "/clip.png";
    // writePNG's result tests true on failure, hence ASSERT_FALSE for success.
    ASSERT_FALSE(picture->writePNG(file));
    auto saved = perform([&](PHPhotoLibraryChanges& c) {
        // The inner call is an argument, so it records its request first. The two lines give image
        // 0, addition 1, file 2, addition 3, and the additions point at 0 and 2.
        c.addAssets(albums[0], c.creationRequestForAsset(*picture));
        c.addAssets(albums[0], c.creationRequestForAssetFromImage(URL::fileURLWithPath(file)));
    });
    ASSERT_TRUE(saved.success);
    EXPECT_EQ(filesIn(albums[0].folderPath), 2u);
    // At least two, not exactly two: Recents is shared, and assets from other tests in the same
    // home are counted as well.
    EXPECT_GE(filesIn(PHPhotoLibrary::rootPath() + "/Recents"), 2u);
}

TEST(PhotoLibrary, ChangesAndCompletionRunOnTheLibraryQueue) {
    std::promise<std::pair<bool, bool>> where;
    // A plain bool is enough: the queue writes it before the completion sets the promise, and the
    // test reads it after get() returns.
    bool blockOnQueue = false;
    PHPhotoLibrary::shared().performChanges(
        [&](PHPhotoLibraryChanges&) { blockOnQueue = PHPhotoLibrary::shared().queue()->isCurrent(); },
        [&](bool, std::optional<NSError>) {
            where.set_value({PHPhotoLibrary::shared().queue()->isCurrent(), DispatchQueue::isMainThread()});
        });
    auto [completionOnQueue, onMain] = where.get_future().get();
    EXPECT_TRUE(blockOnQueue);
    EXPECT_TRUE(completionOnQueue);
    EXPECT_FALSE(onMain);
}

TEST(PhotoLibrary, BadRequestsFailTheBlock) {
    struct Case {
        const char* name;
        std::function<void(PHPhotoLibraryChanges&)> changes;
    } cases[] = {
        {"title leaving the albums folder", [](auto& c) { c.creationRequestForAssetCollection("../escape"); }},
        {"title ..", [](auto& c) { c.creationRequestForAssetCollection(".."); }},
        {"missing file", [](auto& c) { c.creationRequestForAssetFromImage(URL::fileURLWithPath("/no/such.png")); }},
        {"not a picture",
         [](auto& c) {
             // The name says PNG but the content is text, so the refusal has to come from reading
             // the file and not from its extension.
             auto path = FileManager::defaultManager().temporaryDirectory() + "/text.png";
             FileManager::defaultManager().writeAtomically(path, Data(std::string_view("hello")));
             c.creationRequestForAssetFromImage(URL::fileURLWithPath(path));
         }},
        {"album that does not exist",
         [](auto& c) {
             // The picture itself is created as request 0 and stays in Recents; it is the
             // addition, request 1, that fails because no album has that title.
             c.addAssets(PHAssetCollection{"Nowhere", "/tmp/Nowhere"}, c.creationRequestForAsset(*UIImage::transparent({2, 2})));
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = perform(c.changes);
        EXPECT_FALSE(outcome.success);
        // Success and error must agree: a failed block always comes with a reason.
        ASSERT_TRUE(outcome.error);
    }
    std::error_code ec;
    // Joined to the albums folder, "../escape" would land one level up, directly under the
    // library's root, so that is where a stray folder is looked for.
    EXPECT_FALSE(std::filesystem::exists(PHPhotoLibrary::rootPath() + "/escape", ec));
}

} // namespace

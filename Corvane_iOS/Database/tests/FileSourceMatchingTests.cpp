// Which folders the add-source screen offers: a folder inside a saved source of its provider is
// covered (no nested sources), for local, path-based, identifier-based and SMB-share browsing.
#include "ArdoFileProvider/MediaServer/MediaServerFileObject.h"
#include "ArdoFileProvider/Drives/DriveFileObjects.h"
#include "ArdoFileProvider/Local/LocalFileObject.h"
#include "ArdoFileProvider/Local/LocalFileProvider.h"
#include "Corvane_iOS/Database/FileSourceMatching.h"
#include "Corvane_iOS/Model/CachedPlayedItems.h"
#include "Corvane_iOS/Model/FileSource.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <unistd.h>

namespace {

// Sets only the path and the share and leaves the other fields at their defaults. Leaving the
// share out gives a source that belongs to no share, which is a different thing from a source in
// the share being browsed.
FileSource source(const std::string& path, std::optional<std::string> share = std::nullopt) {
    FileSource s;
    s.path = path;
    s.share = std::move(share);
    return s;
}

// The template argument picks the concrete object class, and with it the rule the matcher applies.
// The tests pass an identifier through the path argument for drives that know folders by id, so
// "abc" here can be an id and not a location.
template <class Object = FileObject>
std::shared_ptr<FileObject> folder(const std::string& path,
                                   std::optional<std::string> identifier = std::nullopt) {
    std::shared_ptr<FileObject> object;
    // The branches not taken are discarded at compile time, so the three-argument constructor in
    // the last one has to exist only for the classes that reach it.
    if constexpr (std::is_same_v<Object, Drive123FileObject>)
        object = Drive123FileObject::make(nlohmann::json{{"filename", "f"}, {"type", 1}});
    else if constexpr (std::is_same_v<Object, Drive115FileObject>)
        object = Drive115FileObject::make(nlohmann::json{{"fn", "f"}, {"fc", "0"}});
    else if constexpr (std::is_same_v<Object, MediaServerFileObject>)
        object = MediaServerFileObject::make(nlohmann::json{{"Name", "f"}, {"Id", path}, {"IsFolder", true}},
                                             *URL::string("http://127.0.0.1/emby/"));
    else
        object = std::make_shared<Object>(std::nullopt, "f", path);
    // Set after construction, so that the object holds exactly the path the test gave, whatever
    // the factory derived from its JSON. The type is forced to directory in the same way; a test
    // that needs a file changes it afterwards.
    object->setPath(path);
    object->setType(URLFileResourceType::directory);
    // The server's own object always has its item id; the identifier given stands in for it.
    if (identifier || std::is_same_v<Object, MediaServerFileObject>) object->setResourceIdentifier(identifier);
    return object;
}

// Passes no provider, which is enough for path-based, identifier-based and share matching. The
// local-folder test calls the matcher directly because that case needs one.
bool covered(const std::vector<FileSource>& sources, const FileObject& object,
             std::optional<std::string> share = std::nullopt,
             const std::vector<std::shared_ptr<FileObject>>& parents = {}) {
    return isCoveredByExistedFileSource(sources, nullptr, object, parents, share);
}

TEST(FileSourceMatching, PathBasedFoldersAreCoveredOnlyStrictlyInsideASource) {
    struct Case {
        std::string sourcePath, folderPath;
        bool covered;
    };
    // The boundary is the "/" after the source's path: "/MoviesOld" begins with the same seven
    // characters as "/Movies", but its next one is "O", so it lies outside. "Movies/" has to gain
    // a leading slash and lose the trailing one before it can match "/Movies/Action/".
    const Case cases[] = {
        {"/Movies", "/Movies", false},        // the source itself
        {"/Movies", "/Movies/Action", true},  //
        {"/Movies", "/MoviesOld", false},     // a prefix without "/" after it
        {"Movies/", "/Movies/Action/", true}, // both normalised
        {"/", "/Anything", true},             // the root covers every folder
        {"", "/Anything/Deeper", true},       //
        {"/TV/Shows", "/TV", false},          // a parent of the source
    };
    for (const auto& c : cases) {
        // Names the pair in a failure message, since all cases share one expectation.
        SCOPED_TRACE(c.sourcePath + " / " + c.folderPath);
        EXPECT_EQ(covered({source(c.sourcePath)}, *folder(c.folderPath)), c.covered);
    }
    EXPECT_FALSE(covered({}, *folder("/Movies/Action")));
    // As a folder this path would be covered by "/Movies", so the false below can come only from
    // the type.
    auto file = folder("/Movies/Action/film.mkv");
    file->setType(URLFileResourceType::regular);
    EXPECT_FALSE(covered({source("/Movies")}, *file)) << "only folders are offered";
}

TEST(FileSourceMatching, InsideAShareOnlyThatSharesSourcesCount) {
    const std::vector<FileSource> sources{source("/TV", "media")};
    EXPECT_TRUE(covered(sources, *folder("/TV/Show"), "media"));
    EXPECT_FALSE(covered(sources, *folder("/TV/Show"), "backup"));
    // The paths alone would match, as "/TV/Show" lies inside "/TV". The missing share on the
    // source is what rules it out.
    EXPECT_FALSE(covered({source("/TV")}, *folder("/TV/Show"), "media")) << "a source without a share";
    // A drive folder inside a share is compared by path too.
    auto google = GoogleDriveFileObject::make(
        nlohmann::json{{"id", "/TV/Show"}, {"name", "f"}, {"mimeType", "application/vnd.google-apps.folder"}},
        *URL::string("https://drive.example/drive/v3/files"));
    ASSERT_TRUE(google);
    // No parents are passed, so an identifier match has no ancestor to find. Inside the share the
    // object's path "/TV/Show" is enough.
    EXPECT_TRUE(covered(sources, *google, "media"));
}

TEST(FileSourceMatching, IdentifierFoldersAreCoveredThroughTheirOpenedAncestors) {
    // For an identifier-based drive the source's path field holds a folder id, so "abc" is
    // compared whole with the ids of the opened ancestors and not as a prefix.
    const std::vector<FileSource> sources{source("abc")};
    auto opened = folder<Drive123FileObject>("abc");
    EXPECT_TRUE(covered(sources, *folder<Drive123FileObject>("child-id"), std::nullopt, {opened}));
    // With no parents given, the folder's own id equals the source's and still doesn't count: a
    // source never covers itself.
    EXPECT_FALSE(covered(sources, *folder<Drive123FileObject>("abc"))) << "the source's own folder";
    EXPECT_FALSE(covered(sources, *folder<Drive123FileObject>("child-id"), std::nullopt,
                         {folder<Drive123FileObject>("other")}));
    // The root covers any folder of the drive, even with no ancestors to look through.
    EXPECT_TRUE(covered({source("/")}, *folder<Drive115FileObject>("any")));
    // A path-based provider would need the folder's path to start with the source's.
    EXPECT_FALSE(covered(sources, *folder("child-id"), std::nullopt, {folder("abc")}));

    // Media-server folders are known by their resource identifier, not their path.
    const std::vector<FileSource> server{source("library-7")};
    // The ancestor's path "/Films" matches nothing; its identifier "library-7" is what equals the
    // source. The folder itself has neither in common with the source.
    EXPECT_TRUE(covered(server, *folder<MediaServerFileObject>("/x"), std::nullopt,
                        {folder<MediaServerFileObject>("/Films", "library-7")}));
    EXPECT_FALSE(covered(server, *folder<MediaServerFileObject>("/x"), std::nullopt,
                         {folder<MediaServerFileObject>("library-7")}))
        << "an ancestor without an identifier contributes nothing";
}

TEST(FileSourceMatching, LocalFoldersAreComparedByTheirURLsPath) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folders.
    fs::path root = fs::temp_directory_path() / ("matching-" + std::to_string(getpid()));
    fs::create_directories(root / "Movies" / "Action");
    auto provider = LocalFileProvider::make(URL::fileURLWithPath(root.string()));
    ASSERT_TRUE(provider);
    // The object carries two paths: the URL's absolute one and "/Movies/Action" relative to the
    // provider's root. The source below stores an absolute path, so a match is possible only if
    // the URL's path is compared.
    auto action =
        LocalFileObject::make(URL::fileURLWithPath((root / "Movies" / "Action").string()), "/Movies/Action");
    ASSERT_TRUE(action);
    const std::vector<FileSource> sources{source((root / "Movies").string())};
    EXPECT_TRUE(isCoveredByExistedFileSource(sources, provider.value(), *action, {}, std::nullopt));
    EXPECT_FALSE(isCoveredByExistedFileSource(sources, nullptr, *action, {}, std::nullopt))
        << "without a provider there is no folder path";
    auto movies = LocalFileObject::make(URL::fileURLWithPath((root / "Movies").string()), "/Movies");
    ASSERT_TRUE(movies);
    // The strict rule holds for local folders too: the source's own folder isn't inside itself.
    EXPECT_FALSE(isCoveredByExistedFileSource(sources, provider.value(), *movies, {}, std::nullopt));
    fs::remove_all(root);
}

TEST(FileSourceMatching, PlayedTVItemsOfDeletedSourcesAreDropped) {
    // Each default-constructed UUID is a new one, so the two differ. The middle item below has no
    // file-source id at all, so deleting file sources can't drop it.
    UUID gone, kept;
    std::vector<CachedPlayedTVItem> items{{gone, std::nullopt, "a", 1, {}, {}},
                                          {std::nullopt, UUID(), "b", 1, {}, {}},
                                          {kept, std::nullopt, "c", 2, {}, {}}};
    // Only "a" carries the deleted id. The others stay in their old order, which the index checks
    // below rely on.
    auto left = playedTVItems(items, {gone});
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].tvId, "b");
    EXPECT_EQ(left[1].tvId, "c");
    // An empty list of deleted sources drops nothing, and the size of 3 also shows that the
    // earlier call left its input as it was.
    EXPECT_EQ(playedTVItems(items, {}).size(), 3u);
}

} // namespace

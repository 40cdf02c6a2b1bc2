// The filters of a fresh listing that need no folder on disk: the search text, and the privacy
// keys of drives that address files by id (name paths) and of path-based shares (real paths).
#include "ArdoFileProvider/Drives/AliyunDriveDisk.h"
#include "Corvane_iOS/Files/FileListFilters.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"

namespace {

// Builds an entry without touching a disk. The type is set explicitly because folders and files
// are treated differently by the listing.
std::shared_ptr<FileObject> item(const std::string& name, const std::string& path, bool directory) {
    auto object = std::make_shared<FileObject>(std::nullopt, name, path);
    object->setType(directory ? URLFileResourceType::directory : URLFileResourceType::regular);
    return object;
}

// mov.mkv is the near miss: it lacks the full key once the blanks and line break around Movie are
// trimmed. The accented name checks that case is ignored beyond ASCII letters, and a key of white
// space keeps all four items.
TEST(FileListFilters, SearchKeepsNamesHoldingTheTrimmedKeyInAnyCase) {
    FileObjects items{item("movie.mkv", "/1", false), item("My MOVIE 2.mp4", "/2", false),
                      item("mov.mkv", "/3", false), item("Émile MOVIE.mkv", "/4", false)};
    EXPECT_EQ(names(FileListFilters::search(items, "  Movie \n")),
              (std::vector<std::string>{"movie.mkv", "My MOVIE 2.mp4", "Émile MOVIE.mkv"}));
    EXPECT_EQ(names(FileListFilters::search(items, "émile")), std::vector<std::string>{"Émile MOVIE.mkv"});
    EXPECT_EQ(FileListFilters::search(items, " \t\n").size(), items.size());
}

using ListFilters = BrowserTest;

// A browser of the kind's account whose listing is handed in as a provider answers it.
std::shared_ptr<FilesBrowserVC> browserOf(FileSourceProviderType kind, FileObjects parents) {
    // No account is passed to make, so the provider and the chain of parent folders are set by
    // hand before a listing is handed in. The chain runs from the root to the open folder and
    // supplies the names for name paths.
    FileSource source;
    source.name = "Drive";
    source.providerType = kind;
    auto screen = FilesBrowserVC::make(source, std::nullopt, nullptr, false);
    screen->loadViewIfNeeded();
    screen->fileSourceProvider = FileSourceProvider(UUID(), "Drive", kind);
    screen->parentFileFolderObjects = std::move(parents);
    return screen;
}

// Hands the same kind of listing to a drive and to a share. On the drive, Private has the path
// /id-8, so it can be matched with /Shows/Private just by joining the parents' names with its own;
// on the share the item's path is compared directly.
TEST_F(ListFilters, DrivesAddressedByIdKeyTheirFoldersByNamePath) {
    CXDefaults::set(false, "showPrivacyFolders");
    // The disk at the root has an empty name and adds nothing to the path, which therefore starts
    // with /Shows.
    auto disk = item("", "/root-id", true);
    disk->setDriveDisk(AliyunDriveDisk(AliyunDriveType::Resource, "d1"));
    auto screen = browserOf(FileSourceProviderType::AliyunDrive, {disk, item("Shows", "/id-7", true)});
    screen->privacyFolderPathes = {"/Shows/Private"};
    screen->handleContentsResult(
        {item("Private", "/id-8", true), item("Kids", "/id-9", true), item("a.mkv", "/id-10", false)},
        std::nullopt);
    EXPECT_EQ(names(screen->fileObjects), (std::vector<std::string>{"Kids", "a.mkv"}));
    // What the scraper gets carries the name paths in place of the ids, and so do the shown items.
    auto scanned = screen->prepareForScrape(screen->fileObjects);
    EXPECT_EQ(scanned[0]->realPath(), "/Shows/Kids");
    EXPECT_EQ(scanned[1]->realPath(), "/Shows/a.mkv");
    // Read after prepareForScrape, which is the step that puts the name path on the shown item as
    // well.
    EXPECT_EQ(screen->fileObjects[0]->realPath(), "/Shows/Kids");

    // The share gets no parent folders, which shows that its keys do not depend on them.
    auto share = browserOf(FileSourceProviderType::SMB, {});
    share->privacyFolderPathes = {"/share/Private"};
    share->handleContentsResult({item("Private", "/share/Private", true), item("Kids", "/share/Kids", true)},
                                std::nullopt);
    EXPECT_EQ(names(share->fileObjects), std::vector<std::string>{"Kids"});
    EXPECT_EQ(share->prepareForScrape(share->fileObjects)[0]->realPath(), "/share/Kids");
}

// The root's entries are disks and not ordinary folders. They keep the order they were handed in,
// and the search key zzz, which matches neither r nor b, removes nothing.
TEST_F(ListFilters, AnAliyunRootListsItsDisksAsFoldersWithoutSortingOrSearch) {
    FileSource source;
    source.name = "Aliyun";
    source.providerType = FileSourceProviderType::AliyunDrive;
    auto screen = FilesBrowserVC::make(source, std::nullopt, nullptr, true);
    screen->loadViewIfNeeded();
    screen->searchKey = "zzz";
    auto resource = item("r", "resource-id", true);
    resource->setDriveDisk(AliyunDriveDisk(AliyunDriveType::Resource, "r1"));
    auto backup = item("b", "backup-id", true);
    backup->setDriveDisk(AliyunDriveDisk(AliyunDriveType::BackUp, "b1"));
    screen->handleContentsResult({resource, backup}, std::nullopt);
    ASSERT_EQ(screen->fileObjects.size(), 2u);
    EXPECT_EQ(screen->fileObjects[0]->name(), localized("Aliyun.DriveDisk.Resource"));
    EXPECT_EQ(screen->fileObjects[1]->name(), localized("Aliyun.DriveDisk.Backup"));
    // The shown name is replaced by a localized one, but the path and the disk must survive, as
    // they tell which disk the entry stands for.
    EXPECT_EQ(screen->fileObjects[1]->path(), "backup-id");
    EXPECT_TRUE(screen->fileObjects[1]->isDirectory());
    EXPECT_EQ(screen->fileObjects[1]->driveDisk()->id, "b1");
}

} // namespace

// The browser's two action menus per item kind and drive kind, and the actions they start on a
// real local folder: one rename, a batch rename, downloads through the download manager.
#include "ArdoFileProvider/Drives/AliyunDriveDisk.h"
#include "Corvane_iOS/App/Launch/LaunchStandIns.h"
#include "Corvane_iOS/Files/Browser/BatchRename/BatchRenameFileVC.h"
#include "Corvane_iOS/Files/Browser/RenameFileObjectAlert.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "tests/support/ScreenDownloads.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIMenu.h"

#include <set>

namespace {

// A missing menu gets a text of its own, so it cannot pass for a menu without entries. The Google
// Drive folder selection below expects the latter, an empty list.
std::vector<std::string> titles(const std::shared_ptr<UIMenu>& menu) {
    std::vector<std::string> out;
    if (!menu) return {"<no menu>"};
    for (const auto& action : menu->children)
        out.push_back(action->title);
    return out;
}

std::vector<std::string> keys(std::initializer_list<const char*> list) {
    std::vector<std::string> out;
    for (auto k : list)
        out.push_back(localized(k));
    return out;
}

// Only the model object is made, with no file behind it, as the context menu is built from the
// item's type and disk. With `disk` the folder stands for one of a drive's disks, whose menu
// offers nothing but a refresh.
std::shared_ptr<FileObject> object(const std::string& name, bool folder, bool disk = false) {
    auto item = std::make_shared<FileObject>(std::nullopt, name, "/" + name);
    item->setType(folder ? URLFileResourceType::directory : URLFileResourceType::regular);
    if (disk) item->setDriveDisk(AliyunDriveDisk(AliyunDriveType::Resource, "d1"));
    return item;
}

// The screen always shows a real local folder; setKind changes only the kind on the account object
// it holds. The menus and download rules of shares and drives can so be tested without their
// servers, while renames still work on real files.
class FileActionMenusTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        downloads = std::make_unique<ScreenDownloads>();
    }
    void TearDown() override {
        downloads.reset();
        BrowserTest::TearDown();
    }
    std::unique_ptr<ScreenDownloads> downloads;
    void setKind(FilesBrowserVC& screen, FileSourceProviderType type) { screen.fileSourceProvider->type = type; }

    // Selects the rows of these names in edit mode.
    void select(FilesBrowserVC& screen, std::set<std::string> wanted) {
        // Edit mode is entered and the queue drained before rows are selected, so the selection is
        // made on a table that is already editing. The index in fileObjects is also the row in
        // section 0. A name that is not listed is passed over without a failure.
        screen.enterEditingMode();
        host.drain();
        for (size_t i = 0; i < screen.fileObjects.size(); ++i)
            if (wanted.count(screen.fileObjects[i]->name()))
                screen.listTableView->selectRow(IndexPath(static_cast<int>(i), 0), false, UITableView::ScrollPosition::none);
    }
    std::shared_ptr<FileObject> listed(FilesBrowserVC& screen, const std::string& name) {
        for (const auto& item : screen.fileObjects)
            if (item->name() == name) return item;
        ADD_FAILURE() << name << " not listed";
        return nullptr;
    }
    bool alertShown() { return CXAlert::shared()->superview() != nullptr; }
};

TEST_F(FileActionMenusTest, TheContextMenuFollowsTheItemAndTheDriveKind) {
    file("a.mkv", 1, 1);
    auto screen = open(storeLocalSource());
    using T = FileSourceProviderType;
    // A local file has no download, and Google Drive allows neither rename nor delete. Aliyun and
    // 123 put a move to trash before the delete. Folders start with refresh and the privacy entry
    // and are never offered a download.
    struct Case {
        T kind;
        std::shared_ptr<FileObject> item;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {T::Local, object("a.mkv", false), keys({"Menu.FileSource.Rename", "FileSource.Delete"})},
        {T::SMB, object("a.mkv", false), keys({"Menu.FileSource.Rename", "Menu.Download", "FileSource.Delete"})},
        {T::GoogleDrive, object("a.mkv", false), keys({"Menu.Download"})},
        {T::AliyunDrive, object("a.mkv", false),
         keys({"Menu.FileSource.Rename", "Menu.Download", "FileSource.MoveToTrash", "FileSource.Delete"})},
        {T::WebDAV, object("Shows", true),
         keys({"Preferences.Resource.Refresh", "PrivacyFolder.Set", "Menu.FileSource.Rename", "FileSource.Delete"})},
        {T::GoogleDrive, object("Shows", true), keys({"Preferences.Resource.Refresh", "PrivacyFolder.Set"})},
        {T::Drive123, object("Shows", true),
         keys({"Preferences.Resource.Refresh", "PrivacyFolder.Set", "Menu.FileSource.Rename", "FileSource.MoveToTrash",
               "FileSource.Delete"})},
        {T::AliyunDrive, object("Resource", true, true), keys({"Preferences.Resource.Refresh"})},
    };
    for (const auto& c : cases) {
        setKind(*screen, c.kind);
        EXPECT_EQ(titles(screen->contextMenu(c.item, *screen->selectedFileSource)), c.expected) << rawValue(c.kind);
    }
    // Move to trash is not destructive; delete is.
    setKind(*screen, T::AliyunDrive);
    // The positions follow the Aliyun file case above: rename, download, trash, delete, so 2 is
    // the trash and 3 the delete.
    auto menu = screen->contextMenu(object("a.mkv", false), *screen->selectedFileSource);
    EXPECT_FALSE(menu->children[2]->isDestructive());
    EXPECT_TRUE(menu->children[3]->isDestructive());
    // A file without provider gets no menu.
    setKind(*screen, T::SMB);
    // Kept and put back afterwards, so the screen is torn down with the provider it was opened
    // with.
    auto provider = screen->fileProvider;
    screen->fileProvider.reset();
    EXPECT_FALSE(screen->contextMenu(object("a.mkv", false), *screen->selectedFileSource));
    screen->fileProvider = provider;
}

TEST_F(FileActionMenusTest, ThePrivacyEntryReadsUnsetForAPrivacyFolder) {
    folder("Secret", 1);
    auto screen = open(storeLocalSource());
    auto secret = listed(*screen, "Secret");
    // The set holds what privacyPath makes of a folder, so the test builds its entry the same way.
    // A path written by hand could miss the comparison. Position 1 is the entry after refresh.
    screen->privacyFolderPathes = {screen->privacyPath(*secret)};
    EXPECT_EQ(titles(screen->contextMenu(secret, *screen->selectedFileSource))[1], localized("PrivacyFolder.Unset"));
}

TEST_F(FileActionMenusTest, TheSelectionMenuFollowsTheSelectionAndTheDriveKind) {
    file("a.mkv", 1, 1);
    file("b.mkv", 1, 2);
    folder("Shows", 1);
    auto screen = open(storeLocalSource());
    using T = FileSourceProviderType;
    // The order differs from the context menu's: delete and trash come first when a drive has a
    // trash or a folder is selected. One folder in the selection removes the download for all of
    // it, and on Google Drive that leaves a menu with no entries. Local files do get a download
    // entry here, and it is refused later.
    struct Case {
        T kind;
        std::set<std::string> selection;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {T::SMB, {"a.mkv", "b.mkv"}, keys({"Menu.Download", "Menu.FileSource.Rename", "FileSource.Delete"})},
        {T::Local, {"a.mkv"}, keys({"Menu.Download", "Menu.FileSource.Rename", "FileSource.Delete"})},
        {T::AliyunDrive, {"a.mkv"},
         keys({"FileSource.Delete", "FileSource.MoveToTrash", "Menu.Download", "Menu.FileSource.Rename"})},
        {T::GoogleDrive, {"a.mkv"}, keys({"Menu.Download"})},
        {T::SMB, {"a.mkv", "Shows"}, keys({"FileSource.Delete", "Menu.FileSource.Rename"})},
        {T::Drive123, {"Shows"}, keys({"FileSource.Delete", "FileSource.MoveToTrash", "Menu.FileSource.Rename"})},
        {T::GoogleDrive, {"Shows"}, {}},
    };
    for (const auto& c : cases) {
        setKind(*screen, c.kind);
        select(*screen, c.selection);
        EXPECT_EQ(titles(screen->bottomActionMenu()), c.expected) << rawValue(c.kind) << " " << c.selection.size();
        screen->setEditingMode();
        host.drain();
    }
}

TEST_F(FileActionMenusTest, OneRenameMovesTheFileOrRefusesTheName) {
    file("movie.mkv", 1, 1);
    file("other.mkv", 1, 2);
    auto screen = open(storeLocalSource());
    auto movie = listed(*screen, "movie.mkv");
    screen->showRenameAlert(movie);
    host.advance(0.5);
    auto alert = std::dynamic_pointer_cast<RenameFileObjectAlert>(host.window()->subviews().back());
    ASSERT_TRUE(alert);
    // The typed text lands between the name and its extension, so "movie.mkv" becomes "movie
    // cut.mkv".
    host.type(" cut");
    host.tap(*alert->saveBtn.lock());
    ASSERT_TRUE(MainLoop::runUntil([&] { return fs::exists(root / "movie cut.mkv"); }, kWait));
    EXPECT_FALSE(fs::exists(root / "movie.mkv"));
    // The file moves on disk before the screen has listed the folder again. The steps below look
    // the item up by its new name and would get null from a listing that is still old.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            auto n = names(screen->fileObjects);
            return std::find(n.begin(), n.end(), "movie cut.mkv") != n.end();
        },
        kWait));
    host.advance(0.5);

    // A listed name clashes, the item's own included; nothing is sent.
    for (const char* clash : {"other.mkv", "movie cut.mkv"}) {
        // Calls the step behind the alert's save button directly, which lets the test offer names
        // without typing each one. The second name is the item's own current one, and it is
        // refused like any other listed name.
        screen->confirmRename(listed(*screen, "movie cut.mkv"), clash);
        host.advance(0.5);
        ASSERT_TRUE(alertShown());
        EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("BatchRename.Alert.NameExists"));
        host.tap(*CXAlert::shared()->confirmBtn);
        host.advance(0.5);
    }
    // A name that leaves the folder is refused.
    screen->confirmRename(listed(*screen, "movie cut.mkv"), "sub/../../escape.mkv");
    host.advance(0.5);
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("BatchRename.Alert.InvalidName"));
    host.tap(*CXAlert::shared()->confirmBtn);
    host.advance(0.5);
    // A hidden name asks first; cancel leaves the file.
    screen->confirmRename(listed(*screen, "movie cut.mkv"), ".movie.mkv");
    host.advance(0.5);
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("FileSource.Rename.HiddenFileExisted"));
    host.tap(*CXAlert::shared()->cancelBtn);
    host.advance(0.5);
    EXPECT_TRUE(fs::exists(root / "movie cut.mkv"));
    EXPECT_FALSE(fs::exists(root / ".movie.mkv"));
    // "sub/../../escape.mkv" enters sub, leaves it and then goes up once more, so a rename that
    // got through would put the file beside the listed folder instead of in it.
    EXPECT_FALSE(fs::exists(fs::path(documents) / "escape.mkv"));
}

TEST_F(FileActionMenusTest, BatchRenameOpensOnTheSortedSelectionAndReloadsAfterwards) {
    CXDefaults::set(4, "fileSortType");
    CXDefaults::set(0, "fileSortOrderType");
    // b.mkv is made first, so the expected a, b order comes from the sort settings and not from
    // the order of creation.
    file("b.mkv", 1, 1);
    file("a.mkv", 1, 2);
    auto screen = open(storeLocalSource());
    select(*screen, {"a.mkv", "b.mkv"});
    screen->batchRenameSelected();
    host.advance(0.5);
    auto batch = std::dynamic_pointer_cast<BatchRenameFileVC>(screen->presentedViewController());
    ASSERT_TRUE(batch);
    EXPECT_EQ(names(batch->fileObjects), (std::vector<std::string>{"a.mkv", "b.mkv"}));
    batch->changeMode(BatchRenameModeType::formatting, [] {});
    batch->customFormatText = "Ep";
    // Set up before the save, so that the refresh started by the rename cannot go by unseen.
    RefreshWatch watch;
    batch->saveAction();
    ASSERT_TRUE(MainLoop::runUntil([&] { return !screen->isInEditing && fs::exists(root / "Ep02.mkv"); }, kWait));
    EXPECT_TRUE(fs::exists(root / "Ep01.mkv"));
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return names(screen->fileObjects) == std::vector<std::string>{"Ep01.mkv", "Ep02.mkv"}; }, kWait));
    // The renamed folder's library items follow: its refresh runs.
    auto starts = watch.waitFor(1);
    ASSERT_GE(starts.size(), 1u);
    const auto id = screen->selectedFileSource->id.uuidString();
    // A start is a list of targets. Only the beginning is compared, because a target may name a
    // folder after the source's id; a refresh of the whole source is the bare id.
    EXPECT_TRUE(std::any_of(starts[0].begin(), starts[0].end(), [&](const std::string& t) { return t.starts_with(id); }))
        << "the source's folder is refreshed";
    // The new names reach the library: queued by the reloaded folder's scrapes, or stored by
    // the refresh, whichever saw them first.
    EXPECT_TRUE(MainLoop::runUntil(
        [&] {
            // Both places are read again on every turn, since an item may leave the queue and
            // appear in the store between two looks. A name missing from both keeps the wait
            // going.
            auto names = ScrapperWatch::queued();
            for (const char* name : {"Ep01.mkv", "Ep02.mkv"}) {
                auto stored = LocalDBManager::shared().fetchMediaItemAtPath(screen->selectedFileSource->id,
                                                                            (root / name).string());
                if (std::count(names.begin(), names.end(), name) == 0 && !(stored.ok() && *stored)) return false;
            }
            return true;
        },
        kWait));
    host.advance(0.5);
}

TEST_F(FileActionMenusTest, DownloadsReportAllSomeOrNoneAdded) {
    for (auto name : {"a.mkv", "b.mkv", "c.mkv"})
        file(name, 1, 1);
    auto screen = open(storeLocalSource());
    // The app's own storage is refused with an empty text; a share's files are all added.
    struct Case {
        FileSourceProviderType kind;
        ProgressHUD::Form form;
        std::string text;
        size_t added;
    };
    // The same three files are sent twice, and only the account's kind differs. As a share all
    // three are added and the success form shows; as the app's own storage none is, and the error
    // form shows without text.
    for (const auto& c : {Case{FileSourceProviderType::SMB, ProgressHUD::Form::success, localized("DownloadCenter.Added.Title"), 3},
                          Case{FileSourceProviderType::Local, ProgressHUD::Form::error, "", 0}}) {
        ScreenDownloads::clear();
        setKind(*screen, c.kind);
        select(*screen, {"a.mkv", "b.mkv", "c.mkv"});
        screen->downloadSelected();
        // Checked before any waiting: edit mode ends with the call itself, not when the downloads
        // have been answered.
        EXPECT_FALSE(screen->isInEditing);
        ASSERT_TRUE(MainLoop::runUntil([&] { return ProgressHUD::currentForm() == c.form; }, kWait));
        EXPECT_EQ(ProgressHUD::currentText(), c.text);
        EXPECT_EQ(ScreenDownloads::sourcePaths().size(), c.added);
        ProgressHUD::dismiss();
        host.drain();
    }
    // Pins the wording together with its %d, the place for the number of files that were refused.
    EXPECT_EQ(localized("DownloadCenter.Added.Error"), "%d files could not be added to downloads.");

    // One file: success, or the failed form with the manager's (empty) text.
    ScreenDownloads::clear();
    setKind(*screen, FileSourceProviderType::SMB);
    screen->download(listed(*screen, "a.mkv"), *screen->selectedFileSource);
    ASSERT_TRUE(MainLoop::runUntil([&] { return ProgressHUD::currentForm() == ProgressHUD::Form::success; }, kWait));
    EXPECT_EQ(ScreenDownloads::sourcePaths(), std::vector<std::string>{listed(*screen, "a.mkv")->path()});
    ProgressHUD::dismiss();
    host.drain();
    setKind(*screen, FileSourceProviderType::Local);
    screen->download(listed(*screen, "b.mkv"), *screen->selectedFileSource);
    ASSERT_TRUE(MainLoop::runUntil([&] { return ProgressHUD::currentForm() == ProgressHUD::Form::failed; }, kWait));
    EXPECT_EQ(ProgressHUD::currentText(), "");
    // The list was not emptied after the first download, so the one entry is still a.mkv and the
    // refused b.mkv has added nothing. A single refusal uses the `failed` form, where the batch
    // above used `error`.
    EXPECT_EQ(ScreenDownloads::sourcePaths().size(), 1u);
    ProgressHUD::dismiss();
    host.drain();
}

} // namespace

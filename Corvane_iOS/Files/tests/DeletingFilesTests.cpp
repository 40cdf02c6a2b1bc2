// Deleting from the browser and marking privacy folders, with the library records that follow:
// real deletes in a Documents tree and on nginx's WebDAV share (a file the server refuses with
// 403), the real store seeded with the items and privacy folders of the source.
#include "ArdoFileProvider/Core/FileProvider.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "tests/support/Peers.h"

#include <atomic>
#include <set>

namespace {

// Starts deletes, a rename and privacy marks from a browser screen, then checks the files or the
// drive's records, the screen's listing and edit mode, and the library store. The base fixture
// seeds records, selects rows by name and reads stored paths back as sets; the 123 fixture adds a
// fake drive, on which the name path and 115 fixtures build. The work ends asynchronously, so the
// tests wait for a visible outcome before they read results. The alert and the settings are shared
// by the process, so they are reset around each test.
class DeletingFiles : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        CXDefaults::set(4, "fileSortType"); // by name
        CXDefaults::set(0, "fileSortOrderType");
        // The password tip is shown once and then remembered; without the value removed, an
        // earlier run would decide whether it appears.
        CXDefaults::set(std::nullopt, "hasShowPrivacyFolderPasswordTips");
        closeAlert();
    }
    // Clears its own alert and setting first and leaves the base's tear-down for last, the reverse
    // of the set-up.
    void TearDown() override {
        closeAlert();
        CXDefaults::set(std::nullopt, "hasShowPrivacyFolderPasswordTips");
        BrowserTest::TearDown();
    }
    // Takes the shared alert off the screen without pressing either button, so neither answer is
    // given. Does nothing when the alert is not shown.
    static void closeAlert() {
        if (CXAlert::shared()->superview()) CXAlert::shared()->removeFromSuperview();
    }
    // The text alone proves nothing: the alert is one shared object and closing it here does not
    // clear its label, so it must also be on screen.
    static bool alertShows(const std::string& message) {
        return CXAlert::shared()->superview() && CXAlert::shared()->messageLabel->text() == message;
    }

    // A library record of the source at `path`.
    void seedItem(const FileSource& source, const std::string& path, const std::string& realPath) {
        MediaItem item;
        item.path = path;
        item.realPath = realPath;
        // The records are looked up by the source's id below, so an item must carry the ids of the
        // very source that the screen shows.
        item.fileSourceID = source.id;
        item.fileSourceProviderID = source.providerId;
        item.fileSourceProviderType = source.providerType;
        auto& store = LocalDBManager::shared();
        // The insert runs on the context's own queue, and the call returns when it is done, so the
        // save that follows includes the item.
        store.managedContext()->performAndWait(
            [&] { store.managedContext()->insertNew<MediaItemEntity>()->fill(item); });
        ASSERT_TRUE(store.coreDataStack().saveContext());
    }
    // Returns a set, so comparisons do not depend on the order in which the store gives its
    // records. A fetch without a result counts as no paths.
    static std::set<std::string> storedPaths(const FileSource& source) {
        std::set<std::string> paths;
        if (auto items = LocalDBManager::shared().fetchMediaItemsSubPath(source.id, ""))
            for (const auto& item : *items)
                paths.insert(item.path);
        return paths;
    }
    // The paths of the source's privacy folders, again as a set and empty when the fetch gives
    // nothing.
    static std::set<std::string> privacyPaths(const FileSource& source) {
        std::set<std::string> paths;
        if (auto folders = LocalDBManager::shared().fetchPrivacyFoldersOfSource(source.id))
            for (const auto& folder : *folders)
                paths.insert(folder.path);
        return paths;
    }
    // Enters edit mode and selects the rows whose names are wanted; a name that is not listed is
    // passed over, and an empty list just enters edit mode. Rows selected from code do not reach
    // the table's delegate, so the toolbar is brought up to date by hand at the end.
    static void select(FilesBrowserVC& screen, const std::vector<std::string>& wanted) {
        screen.enterEditingMode();
        for (size_t i = 0; i < screen.fileObjects.size(); ++i)
            if (std::find(wanted.begin(), wanted.end(), screen.fileObjects[i]->name()) != wanted.end())
                screen.listTableView->selectRow(IndexPath(int(i), 0), false, UITableView::ScrollPosition::none);
        screen.updateSelectionToolbar();
    }
    // Returns the first listed object with that name, or null. The caller shares ownership, so the
    // object stays valid after the screen has dropped it from its listing.
    static std::shared_ptr<FileObject> item(const FilesBrowserVC& screen, const std::string& name) {
        for (const auto& file : screen.fileObjects)
            if (file->name() == name) return file;
        return nullptr;
    }
    // This is also true before the progress display has come up, so waits join it with a second
    // sign that the work has run.
    static bool hudGone() { return ProgressHUD::currentForm() == ProgressHUD::Form::none; }

    // Counts "kMediaItemUpdated" and whether each came on the main thread.
    struct UpdateWatch {
        // The handler holds a pointer to this object, so a watch must stay where it was built. The
        // observer is added in the body, when both counters already exist.
        UpdateWatch() {
            auto center = NotificationCenter::defaultCenter();
            guard.emplace(center, center->addObserver(kMediaItemUpdated, nullptr, nullptr,
                                                      [this](const Notification& note) {
                                                          // The store's own announcements name the source.
                                                          if (!note.userInfo.empty()) return;
                                                          ++posts;
                                                          if (!DispatchQueue::isMainThread()) ++offMain;
                                                      }));
        }
        // Atomic because a post may come from another thread, which is just what the second
        // counter looks for.
        std::atomic<int> posts{0};
        std::atomic<int> offMain{0};
        // Declared last and so destroyed first: the counters outlive the guard that holds the
        // observer.
        std::optional<ObserverGuard> guard;
    };
};

// Cancels a batch of two files and a folder, then confirms it, and compares disk, listing, media
// records and privacy records with what was left unselected.
TEST_F(DeletingFiles, ABatchAsksFirstThenForgetsExactlyWhatWasDeleted) {
    file("a.mkv", 1, 1);
    file("b.mkv", 1, 1);
    file("c.srt", 1, 1);
    file("Show/e1.mkv", 1, 1);
    file("Keep/k.mkv", 1, 1);
    auto source = storeLocalSource();
    // Local files are keyed by their absolute paths.
    for (auto name : {"a.mkv", "b.mkv", "Show/e1.mkv", "Keep/k.mkv"})
        seedItem(source, (root / name).string(), (root / name).string());
    // One privacy folder is deleted and one stays, so that the clean-up is seen to remove the
    // right record and leave the other.
    for (auto name : {"Show", "Keep"})
        ASSERT_TRUE(LocalDBManager::shared()
                        .addPrivacyFolder((root / name).string(), std::nullopt, source.id, source.providerId,
                                          FileSourceProviderType::Local, std::nullopt)
                        .ok());
    auto screen = open(source);
    // Folders stand among the files here, and names are compared without regard to case: c.srt,
    // Keep, Show.
    ASSERT_EQ(names(screen->fileObjects), (std::vector<std::string>{"a.mkv", "b.mkv", "c.srt", "Keep", "Show"}));
    UpdateWatch updates;

    select(*screen, {"a.mkv", "c.srt", "Show"});
    screen->confirmRemoveSelectedFiles(false);
    std::string expected = localized("BatchDelete.Alert.Files.Title");
    // The title for several files has a place for the count, filled with 3 for two files and one
    // folder.
    expected.replace(expected.find("%d"), 2, "3");
    ASSERT_TRUE(alertShows(expected));
    host.tap(*CXAlert::shared()->cancelBtn);
    host.drain();
    closeAlert();
    EXPECT_TRUE(fs::exists(root / "a.mkv"));
    EXPECT_TRUE(screen->isInEditing);

    // Nothing is selected again: the same count in the title shows that Cancel kept the selection
    // as well as edit mode.
    screen->confirmRemoveSelectedFiles(false);
    ASSERT_TRUE(alertShows(expected));
    host.tap(*CXAlert::shared()->confirmBtn);
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            // These signs come at different moments: edit mode ends, the progress display goes,
            // the library change is announced and the folder is listed without the three names.
            // Waiting for just one of them would let the checks below run too early.
            return !screen->isInEditing && hudGone() && updates.posts > 0 &&
                   names(screen->fileObjects) == std::vector<std::string>{"b.mkv", "Keep"};
        },
        kWait));
    EXPECT_FALSE(fs::exists(root / "a.mkv"));
    EXPECT_FALSE(fs::exists(root / "c.srt"));
    EXPECT_FALSE(fs::exists(root / "Show"));
    // The record of Show/e1.mkv goes although just its folder was selected; b.mkv and Keep/k.mkv
    // were not touched and stay.
    EXPECT_EQ(storedPaths(source), (std::set<std::string>{(root / "b.mkv").string(), (root / "Keep/k.mkv").string()}));
    // Waited for on its own, since the conditions above say nothing about the privacy records.
    ASSERT_TRUE(MainLoop::runUntil([&] { return privacyPaths(source).size() == 1; }, kWait));
    const auto folderRecords = [&](const char* name) {
        auto found = LocalDBManager::shared().fetchPrivacyFolders(FileSourceProviderType::Local, source.id,
                                                                  (root / name).string());
        // A failed fetch counts as 99, so it can pass neither for no record nor for one.
        return found ? found->size() : size_t(99);
    };
    EXPECT_EQ(folderRecords("Show"), 0u);
    EXPECT_EQ(folderRecords("Keep"), 1u);
    EXPECT_EQ(updates.offMain, 0) << "announced on the main queue";
    EXPECT_FALSE(CXAlert::shared()->superview()) << "no failure reported";
}

// A table of ways to ask for a delete, with the text expected for each. The text speaks of the
// trash when the caller asks for it or when the account's kind is one of the two drives below,
// even if the caller passes false.
TEST_F(DeletingFiles, ConfirmationTextsFollowTheCountAndTheDrive) {
    file("a.mkv", 1, 1);
    file("b.mkv", 1, 1);
    auto source = storeLocalSource();
    auto screen = open(source);
    const auto one = localized("BatchDelete.Alert.File.Title");
    const auto trash = localized("BatchMoveToTrash.Alert.File.Title");
    struct Case {
        std::vector<std::string> selected;
        std::optional<FileSourceProviderType> kind; // the account's kind; none: as stored
        std::function<void(FilesBrowserVC&)> ask;
        std::string message;
    };
    // For example, two files with the flag true give the trash title without a count, and the same
    // two with the flag false give that title on Drive189 and Drive115. The cases without a
    // selection ask about a single file by its object.
    const std::vector<Case> cases{
        {{"a.mkv"}, {}, [](FilesBrowserVC& s) { s.confirmRemoveSelectedFiles(false); }, one},
        {{"a.mkv"}, {}, [](FilesBrowserVC& s) { s.confirmRemoveSelectedFiles(true); }, trash},
        {{"a.mkv", "b.mkv"}, {}, [](FilesBrowserVC& s) { s.confirmRemoveSelectedFiles(true); }, trash},
        {{"a.mkv", "b.mkv"},
         FileSourceProviderType::Drive189,
         [](FilesBrowserVC& s) { s.confirmRemoveSelectedFiles(false); },
         trash},
        {{"a.mkv", "b.mkv"},
         FileSourceProviderType::Drive115,
         [](FilesBrowserVC& s) { s.confirmRemoveSelectedFiles(false); },
         trash},
        {{"a.mkv"}, {}, [](FilesBrowserVC& s) { s.confirmDeleteSelectedFiles(); }, one},
        {{}, {}, [&](FilesBrowserVC& s) { s.confirmRemoveFile(item(s, "a.mkv"), false); }, one},
        {{}, FileSourceProviderType::Drive115, [&](FilesBrowserVC& s) { s.confirmRemoveFile(item(s, "a.mkv"), false); },
         trash},
        {{}, {}, [&](FilesBrowserVC& s) { s.confirmRemoveFile(item(s, "a.mkv"), true); }, trash},
        {{}, {}, [&](FilesBrowserVC& s) { s.confirmDeleteFile(item(s, "a.mkv")); }, one},
    };
    const auto stored = screen->fileSourceProvider;
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        // Put back before each case, so that a drive kind set for one case does not decide the
        // text of the next.
        screen->fileSourceProvider = stored;
        if (c.kind) screen->fileSourceProvider->type = *c.kind;
        select(*screen, c.selected);
        c.ask(*screen);
        EXPECT_TRUE(alertShows(c.message)) << "case " << i << ": " << CXAlert::shared()->messageLabel->text();
        // Each question is cancelled, so the same two files serve the whole table and must still
        // exist at its end.
        host.tap(*CXAlert::shared()->cancelBtn);
        host.drain();
        closeAlert();
        screen->setEditingMode();
    }
    screen->fileSourceProvider = stored;
    EXPECT_TRUE(fs::exists(root / "a.mkv"));
    EXPECT_TRUE(fs::exists(root / "b.mkv"));
}

// Deletes one file with a provider, then takes the provider away and runs both the single and the
// batch delete. Those must end with an alert and leave file and record alone.
TEST_F(DeletingFiles, ASingleDeleteForgetsTheVideoAndARunWithoutProviderEndsAtOnce) {
    file("a.mkv", 1, 1);
    file("b.mkv", 1, 1);
    auto source = storeLocalSource();
    seedItem(source, (root / "a.mkv").string(), (root / "a.mkv").string());
    seedItem(source, (root / "b.mkv").string(), (root / "b.mkv").string());
    auto screen = open(source);
    UpdateWatch updates;

    screen->removeFile(item(*screen, "a.mkv"));
    ASSERT_TRUE(MainLoop::runUntil([&] { return hudGone() && updates.posts > 0; }, kWait));
    EXPECT_FALSE(fs::exists(root / "a.mkv"));
    EXPECT_EQ(storedPaths(source), std::set<std::string>{(root / "b.mkv").string()});
    // The listing is waited for separately: the update notice and the vanished progress display do
    // not say that the row is gone.
    ASSERT_TRUE(MainLoop::runUntil([&] { return names(screen->fileObjects) == std::vector<std::string>{"b.mkv"}; },
                                   kWait));

    // No provider object: nothing can be sent, and the screen must not stay covered.
    screen->fileProvider.reset();
    // The two ways to delete, first one file by its object, then a selection. Both run against the
    // same b.mkv, which works because neither may remove it.
    for (auto run : {std::function<void()>([&] { screen->deleteFile(item(*screen, "b.mkv")); }),
                     std::function<void()>([&] {
                         select(*screen, {"b.mkv"});
                         screen->removeSelectedFiles();
                     })}) {
        // Closed before each run, so that the alert found afterwards was raised by this run and
        // not by the one before.
        closeAlert();
        run();
        ASSERT_TRUE(MainLoop::runUntil(
            [&] { return hudGone() && CXAlert::shared()->superview() != nullptr; }, kWait));
        EXPECT_EQ(CXAlert::shared()->titleLabel->text(), localized("Alert.Title.Failed"));
    }
    EXPECT_TRUE(screen->isInEditing) << "a failed batch keeps edit mode";
    EXPECT_TRUE(fs::exists(root / "b.mkv"));
    EXPECT_EQ(storedPaths(source), std::set<std::string>{(root / "b.mkv").string()});
}

// Needs the real server, since the refusal must come from it: two files can go and the third
// cannot. The batch has to carry on past the refusal and keep apart what went from what stayed.
TEST_F(DeletingFiles, APartlyRefusedBatchOnWebDAVDropsWhatWentAndReportsThe403) {
    if (!Peers::available()) GTEST_SKIP() << "nginx is not running (scripts/peers)";
    // A fresh name for each run, so that leftovers or a second run at the same time do not meet in
    // the published directory.
    const std::string name = "trash-" + UUID().uuidString();
    const std::string local = Peers::publishDirectory() + "/" + name;
    fs::create_directories(local + "/Gone");
    for (auto file : {"/a.mkv", "/b.mkv", "/locked.mkv", "/Gone/e.mkv"})
        std::ofstream(local + file) << "x";
    // The server cannot unlink an immutable file, and answers 403.
    ASSERT_EQ(std::system(("chattr +i '" + local + "/locked.mkv'").c_str()), 0);
    // Runs on each way out of the test, including a failed ASSERT. The flag must be cleared first,
    // or the locked file could not be removed; the error code form keeps a failed removal from
    // throwing out of the destructor.
    struct Cleanup {
        std::string path;
        ~Cleanup() {
            std::system(("chattr -i '" + path + "/locked.mkv' 2>/dev/null").c_str());
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cleanup{local};

    auto source =
        storePeerSource(FileSourceProviderType::WebDAV, CloudFileConfig(nginxPeerConfig()), nginxPeerPath(name), std::nullopt);
    ASSERT_TRUE(source);
    auto screen = open(*source);
    ASSERT_FALSE(screen->loadFailed);
    ASSERT_EQ(names(screen->fileObjects), (std::vector<std::string>{"a.mkv", "b.mkv", "Gone", "locked.mkv"}));
    // Seeded with the paths that the provider itself reports, so that they have the form the
    // clean-up will look for.
    for (auto video : {"a.mkv", "b.mkv", "locked.mkv"})
        seedItem(*source, item(*screen, video)->path(), item(*screen, video)->realPath());
    // The folder has not been opened, so the path of the video in it is built from the folder's
    // own two paths.
    seedItem(*source, item(*screen, "Gone")->path() + "/e.mkv", item(*screen, "Gone")->realPath() + "/e.mkv");
    UpdateWatch updates;

    select(*screen, {"a.mkv", "b.mkv", "locked.mkv"});
    screen->removeSelectedFiles();
    ASSERT_TRUE(MainLoop::runUntil([&] { return hudGone() && CXAlert::shared()->superview() != nullptr; }, kWait));
    // The 403 is shown as the text about permission, not as a bare status.
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("BatchRename.Failed.Permission"));
    EXPECT_EQ(CXAlert::shared()->titleLabel->text(), localized("Alert.Title.Error"));
    EXPECT_FALSE(fs::exists(local + "/a.mkv"));
    EXPECT_FALSE(fs::exists(local + "/b.mkv"));
    EXPECT_TRUE(fs::exists(local + "/locked.mkv"));
    // What went leaves the listing and the library; the refused file stays selected.
    EXPECT_TRUE(screen->isInEditing);
    // The two files that went are out of the listing, Gone was not selected, and locked.mkv keeps
    // its row and its selection, so the user can see what failed.
    EXPECT_EQ(names(screen->fileObjects), (std::vector<std::string>{"Gone", "locked.mkv"}));
    EXPECT_EQ(names(screen->selectedFileObjects()), std::vector<std::string>{"locked.mkv"});
    ASSERT_TRUE(MainLoop::runUntil([&] { return updates.posts > 0; }, kWait));
    // Two records are left: the video in the folder that has not been deleted yet and the refused
    // file.
    EXPECT_EQ(storedPaths(*source),
              (std::set<std::string>{item(*screen, "Gone")->path() + "/e.mkv", item(*screen, "locked.mkv")->path()}));

    // A folder goes with what it holds, and its videos leave the library.
    CXAlert::shared()->removeFromSuperview();
    select(*screen, {"Gone"});
    screen->removeSelectedFiles();
    // The folder's absence on disk is part of the condition, because the progress display may not
    // be up yet when the wait begins. If the wait fails, the alert's text is printed as the likely
    // reason.
    ASSERT_TRUE(MainLoop::runUntil([&] { return hudGone() && !fs::exists(local + "/Gone"); }, kWait))
        << (CXAlert::shared()->superview() ? CXAlert::shared()->messageLabel->text() : std::string("no alert"));
    ASSERT_TRUE(MainLoop::runUntil([&] { return names(screen->fileObjects) == std::vector<std::string>{"locked.mkv"}; },
                                   kWait));
    // The video's record goes with its folder, though the video was never listed or selected
    // itself.
    EXPECT_EQ(storedPaths(*source), (std::set<std::string>{item(*screen, "locked.mkv")->path()}));
}

// Sets a folder private, first cancelled and then confirmed, and unsets it again, twice over. The
// flag on the items must follow the folder record in both directions.
TEST_F(DeletingFiles, APrivacyFolderIsSetAfterAskingAndUnsetWithoutAsking) {
    file("Secret/s.mkv", 1, 1);
    file("open.mkv", 1, 1);
    auto source = storeLocalSource();
    seedItem(source, (root / "Secret/s.mkv").string(), (root / "Secret/s.mkv").string());
    seedItem(source, (root / "open.mkv").string(), (root / "open.mkv").string());
    auto screen = open(source);
    auto secret = item(*screen, "Secret");
    ASSERT_TRUE(secret);
    // The fetch may fail or find no record; both read as not private, so the two dereferences need
    // the checks before them.
    const auto privacyOf = [&](const std::string& path) {
        auto stored = LocalDBManager::shared().fetchMediaItemAtPath(source.id, path);
        return stored && *stored && (*stored)->isPrivacy;
    };

    // Cancel stores nothing.
    screen->togglePrivacyFolder(secret, source);
    ASSERT_TRUE(MainLoop::runUntil([&] { return alertShows(localized("PrivacyFolder.Set.Confirm")); }, kWait));
    host.tap(*CXAlert::shared()->cancelBtn);
    host.drain();
    closeAlert();
    EXPECT_TRUE(privacyPaths(source).empty());
    EXPECT_FALSE(screen->isPrivacyFolder(*secret));

    // OK stores it, hides its videos, shows its icon, then the tip once.
    for (int round = 0; round < 2; ++round) {
        screen->togglePrivacyFolder(secret, source);
        ASSERT_TRUE(MainLoop::runUntil([&] { return alertShows(localized("PrivacyFolder.Set.Confirm")); }, kWait));
        host.tap(*CXAlert::shared()->confirmBtn);
        host.drain();
        EXPECT_EQ(privacyPaths(source).size(), 1u);
        EXPECT_TRUE(screen->isPrivacyFolder(*secret));
        // The flag is kept on the stored item itself: the video below the folder gets it, and the
        // one beside the folder does not.
        EXPECT_TRUE(privacyOf((root / "Secret/s.mkv").string()));
        EXPECT_FALSE(privacyOf((root / "open.mkv").string()));
        EXPECT_EQ(alertShows(localized("PrivacyFolder.Set.Password")), round == 0) << "round " << round;
        closeAlert();

        // Unsetting asks nothing and clears the record, the items' flag and the icon.
        screen->togglePrivacyFolder(secret, source);
        ASSERT_TRUE(MainLoop::runUntil([&] { return !screen->isPrivacyFolder(*secret); }, kWait));
        // No alert appears: taking the mark away asks no question, unlike setting it.
        EXPECT_FALSE(CXAlert::shared()->superview());
        EXPECT_TRUE(privacyPaths(source).empty());
        EXPECT_FALSE(privacyOf((root / "Secret/s.mkv").string()));
    }
}

} // namespace

// ---- The 123 drive: ids in chunks of 100, trashed before they are deleted --------------------

#include "ArdoFileProvider/Drives/Drive123FileProvider.h"
#include "ArdoFileProvider/Drives/Drive123QPSFactory.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/DriveFake123.h"

#include <nlohmann/json.hpp>

namespace {

// Puts a fake 123 drive behind the browser while the screen and the library stay real. Tests that
// need it open the screen through openDrive and wait with runPaced where the drive's request
// pacing applies.
class DeletingOn123 : public DeletingFiles {
protected:
    void SetUp() override {
        DeletingFiles::SetUp();
        // Certificates and address must be in place before a provider is made. A failed ASSERT
        // here skips the test but still runs TearDown, which is why that one checks whether the
        // fake exists.
        ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile()));
        fake = std::make_unique<DriveFake>();
        ASSERT_TRUE(fake->ready());
        UserDefaults::standard()->set(fake->baseURL().c_str(), Drive123FileProvider::apiOriginSettingKey);
        // The pacing state is shared by the process; reset, it does not make this test wait for
        // requests sent by an earlier one.
        Drive123QPSFactory::resetShared();
        api = std::make_unique<Drive123FakeAPI>(*fake, "token-123");
    }
    void TearDown() override {
        // Requests that the fake holds back are let go before the rest is taken down, so nothing
        // is left waiting for an answer.
        if (fake) fake->releaseStalled();
        DeletingFiles::TearDown();
        UserDefaults::standard()->set(std::nullopt, Drive123FileProvider::apiOriginSettingKey);
    }

    // A browser whose provider is the 123 drive's, showing the drive's root.
    std::shared_ptr<FilesBrowserVC> openDrive() {
        // Opened as a local source first, which gives a finished screen without a sign-in;
        // provider and account kind are then exchanged on it.
        auto source = storeLocalSource();
        auto screen = open(source);
        // The token must be the one given to the fake in SetUp.
        auto provider = Drive123FileProvider::make(
            URLCredential(std::string(), std::string("token-123"), URLCredential::Persistence::none));
        screen->fileProvider = provider;
        // The kind is set as well as the provider, because the screen also decides by the
        // account's kind, as the confirmation texts show.
        screen->fileSourceProvider->type = FileSourceProviderType::Drive123;
        bool listed = false;
        provider->contentsOfDirectory("0", [&](FileObjects items, std::optional<NSError> error) {
            // The answer is handed to the main queue, where the screen's list and table are
            // changed.
            DispatchQueue::main()->async([&, items, error] {
                EXPECT_FALSE(error);
                screen->fileObjects = items;
                screen->listTableView->reloadData();
                listed = true;
            });
        });
        EXPECT_TRUE(MainLoop::runUntil([&] { return listed; }, kWait));
        return screen;
    }
    // The drive's pacing runs on the shared clock: it moves on while waiting.
    bool runPaced(const std::function<bool()>& done, double step = 0.25) {
        // The limit is in real time, on the steady clock, while the drive's waits are counted on
        // the host's clock.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            // A pass moves the host's clock by step and gives the main loop at most 0.05 real
            // seconds. With the default 0.25 that is at least some five paced seconds per real
            // second when a pass uses its full time; a larger step gets through long waits sooner.
            host.advance(step);
            MainLoop::runUntil(done, 0.05);
        }
        return true;
    }
    // The ids of each logged request to `path`, in arrival order.
    std::vector<size_t> idCounts(const char* path) const {
        std::vector<size_t> counts;
        for (const auto& request : fake->requests(path))
            counts.push_back(nlohmann::json::parse(request.body).value("fileIDs", nlohmann::json::array()).size());
        // Sorted by size, since chunks may arrive in a different order from run to run: 250 ids
        // read as 50, 100, 100.
        std::sort(counts.begin(), counts.end());
        return counts;
    }

    // Declared before the interface built on it, and so destroyed after it.
    std::unique_ptr<DriveFake> fake;
    std::unique_ptr<Drive123FakeAPI> api;
};

// The 250 files need three requests for the trash and three for the delete. The drive takes two
// steps, and no delete may start while a chunk is still on its way to the trash.
TEST_F(DeletingOn123, ABatchGoesInChunksOfAHundredAndIsTrashedBeforeItIsDeleted) {
    api->addFiles(0, "clip", 250);
    auto screen = openDrive();
    ASSERT_EQ(screen->fileObjects.size(), 250u);
    screen->enterEditingMode();
    screen->handleSelectAllAction();
    ASSERT_EQ(screen->selectedFileObjects().size(), 250u);

    screen->deleteSelectedFiles();
    // The requests are paced, so a wait that left the host's clock standing could run out before
    // the last chunk is sent.
    ASSERT_TRUE(runPaced([&] { return hudGone() && !screen->isInEditing; }));
    EXPECT_FALSE(CXAlert::shared()->superview());
    EXPECT_EQ(idCounts(Drive123FakeAPI::trashPath), (std::vector<size_t>{50, 100, 100}));
    EXPECT_EQ(idCounts(Drive123FakeAPI::deletePath), (std::vector<size_t>{50, 100, 100}));
    // Every delete left after the last trash request arrived.
    const auto trashes = fake->requests(Drive123FakeAPI::trashPath);
    const auto deletes = fake->requests(Drive123FakeAPI::deletePath);
    // The latest trash request is found by its time and not by its place in the log. Equal times
    // pass the comparison below.
    auto lastTrash = std::max_element(trashes.begin(), trashes.end(),
                                      [](const auto& a, const auto& b) { return a.time < b.time; });
    for (const auto& request : deletes)
        EXPECT_GE(request.time, lastTrash->time);
    EXPECT_TRUE(api->record(10001).is_null()) << "deleted for good";
}

// The two steps depend on each other: when the trash step is refused, the delete must not be sent
// and the file must still be there.
TEST_F(DeletingOn123, ASingleDeleteWhoseTrashStepFailsSendsNoDelete) {
    const auto id = api->addFile("a.mkv");
    auto screen = openDrive();
    ASSERT_EQ(screen->fileObjects.size(), 1u);
    // Applies to the next operation, which is the trash request that deleteFile sends first.
    api->refuseNextOperation(5066, "no such file");
    screen->deleteFile(screen->fileObjects.front());
    ASSERT_TRUE(MainLoop::runUntil([&] { return hudGone() && CXAlert::shared()->superview() != nullptr; }, kWait));
    EXPECT_EQ(CXAlert::shared()->titleLabel->text(), localized("Alert.Title.Failed"));
    EXPECT_EQ(fake->requestCount(Drive123FakeAPI::trashPath), 1u);
    // Taken together, the counts show where the run stopped: one trash request went out, and no
    // delete followed.
    EXPECT_EQ(fake->requestCount(Drive123FakeAPI::deletePath), 0u);
    EXPECT_FALSE(api->record(id).is_null());

    // Moved to the trash alone: one request, the id without a leading slash.
    closeAlert();
    // Works on the same object, which is still listed because the refused delete removed nothing.
    screen->removeFile(screen->fileObjects.front());
    // The count runs on from the refused request, so 2 stands for one new request.
    ASSERT_TRUE(MainLoop::runUntil([&] { return hudGone() && fake->requestCount(Drive123FakeAPI::trashPath) == 2; },
                                   kWait));
    // The id travels as a string in an array, even when there is just one.
    EXPECT_EQ(nlohmann::json::parse(fake->requests(Drive123FakeAPI::trashPath).back().body)["fileIDs"],
              nlohmann::json::array({std::to_string(id)}));
    EXPECT_EQ(fake->requestCount(Drive123FakeAPI::deletePath), 0u);
}

} // namespace

namespace {

// The 123 drive keys library and privacy records by name paths; a source rooted at a folder
// needs that folder's name, asked from the drive.
class NamePathsOn123 : public DeletingOn123 {
protected:
    // Lists a folder of the drive through the screen's provider and waits for it, without changing
    // what the screen shows. An error leaves the result empty, so the callers check names or items
    // afterwards.
    FileObjects listed(const std::string& id) {
        FileObjects found;
        bool done = false;
        screen->fileProvider->contentsOfDirectory(id, [&](FileObjects items, std::optional<NSError>) {
            DispatchQueue::main()->async([&, items] {
                found = items;
                done = true;
            });
        });
        EXPECT_TRUE(MainLoop::runUntil([&] { return done; }, kWait));
        return found;
    }
    // A browser of "Shows/Movies" on a source rooted at "Shows".
    void openMovies() {
        // The tree is Shows, in it Movies, and in that the folder Private and clip.mkv. The source
        // begins at Shows, so names below it start with Movies.
        shows = api->addFolder("Shows");
        movies = api->addFolder("Movies", shows);
        api->addFolder("Private", movies);
        clip = api->addFile("clip.mkv", movies);
        screen = openDrive();
        // A copy is changed and handed back, so that the test's source and the screen's agree. The
        // path is the root folder's id, not its name, which is why the name has to be asked from
        // the drive.
        source = *screen->selectedFileSource;
        source.path = std::to_string(shows);
        source.providerType = FileSourceProviderType::Drive123;
        screen->selectedFileSource = source;
        auto folder = listed(std::to_string(shows));
        ASSERT_EQ(names(folder), std::vector<std::string>{"Movies"});
        // The chain holds Movies alone: it starts below the source's root and ends with the folder
        // shown.
        screen->parentFileFolderObjects = folder;
        screen->selectedFileFolderObject = folder.front();
        screen->fileObjects = listed(std::to_string(movies));
        screen->listTableView->reloadData();
        ASSERT_TRUE(item(*screen, "Private"));
    }
    // The privacy record at exactly this path, or nothing when the fetch fails or finds none.
    std::optional<PrivacyFolder> stored(const std::string& path) {
        auto found = LocalDBManager::shared().fetchPrivacyFolders(FileSourceProviderType::Drive123, source.id, path);
        return found && !found->empty() ? std::optional(found->front()) : std::nullopt;
    }

    std::shared_ptr<FilesBrowserVC> screen;
    FileSource source;
    int64_t shows = 0, movies = 0, clip = 0;
};

// The record's path leaves out the root's name while the items' real paths contain it, so the two
// can be matched only once the drive has told that name.
TEST_F(NamePathsOn123, AFolderIsMadePrivateByItsNamePathBelowTheRootsName) {
    openMovies();
    seedItem(source, "x1", "/Shows/Movies/Private/x.mkv");
    // Privateer begins with the same letters as Private. It must not be taken for something inside
    // that folder, so comparing bare prefixes is not enough.
    seedItem(source, "x2", "/Shows/Movies/Privateer/y.mkv");
    screen->togglePrivacyFolder(item(*screen, "Private"), source);
    // The question appears after the look-up of the root's name, which is paced, so the clock has
    // to move while waiting.
    ASSERT_TRUE(runPaced([&] { return alertShows(localized("PrivacyFolder.Set.Confirm")); }));
    // The look-up asks about the source's root folder, not about the folder being marked.
    EXPECT_EQ(fake->requests(Drive123FakeAPI::detailPath).back().queryItem("fileID"), std::to_string(shows));
    EXPECT_TRUE(hudGone());
    host.tap(*CXAlert::shared()->confirmBtn);
    host.drain();
    // For the item at /Shows/Movies/Private/x.mkv, the folder is stored as /Movies/Private, with
    // Shows taken off the front.
    EXPECT_TRUE(stored("/Movies/Private"));
    EXPECT_TRUE(screen->isPrivacyFolder(*item(*screen, "Private")));
    const auto privacyOf = [&](const std::string& path) {
        auto found = LocalDBManager::shared().fetchMediaItemAtPath(source.id, path);
        return found && *found && (*found)->isPrivacy;
    };
    EXPECT_TRUE(privacyOf("x1")) << "matched below the root's name";
    EXPECT_FALSE(privacyOf("x2"));
}

TEST_F(NamePathsOn123, ARescanOfASubFolderNamesItByIdAndByNamePath) {
    openMovies();
    {
        // In a block of its own, so that this watch is gone before the second one starts to count.
        RefreshWatch watch;
        screen->refreshCurrentFolderMedia();
        auto starts = watch.waitFor(1);
        ASSERT_EQ(starts.size(), 1u);
        // The key is the source's id with the folder's id put straight behind it; a rescan of the
        // whole source has the source's id alone.
        EXPECT_EQ(starts[0], std::vector<std::string>{source.id.uuidString() + std::to_string(movies)})
            << "the folder, by its id";
    }
    // At the source's root the whole source is rescanned.
    screen->selectedFileFolderObject.reset();
    // Folder and chain are cleared together, which is the state of a screen at the source's root.
    screen->parentFileFolderObjects.clear();
    RefreshWatch watch;
    screen->refreshCurrentFolderMedia();
    auto starts = watch.waitFor(1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], std::vector<std::string>{source.id.uuidString()});
}

// The drive does not answer the question for the root's name. The delete must still finish, the
// library must still be cleaned, and the failed look-up is reported.
TEST_F(NamePathsOn123, ADeletedFolderLeavesTheLibraryAndASilentDriveDoesNotHoldTheCleanUp) {
    openMovies();
    ASSERT_TRUE(LocalDBManager::shared()
                    .addPrivacyFolder("/Movies/Private", std::string("Shows"), source.id, source.providerId,
                                      FileSourceProviderType::Drive123, std::nullopt)
                    .ok());
    // One item inside the deleted folder, one in a folder whose name merely begins the same, and
    // the clip, which is stored under its drive id.
    seedItem(source, "p1", "/Movies/Private/a.mkv");
    seedItem(source, "p2", "/Movies/Privateer/b.mkv");
    seedItem(source, std::to_string(clip), "/Movies/clip.mkv");
    // The drive stops answering look-ups: the clean-up waits no longer than a request would.
    fake->script("GET", Drive123FakeAPI::detailPath, {DriveFake::Response::stalled()});
    UpdateWatch updates;

    select(*screen, {"Private", "clip.mkv"});
    screen->removeSelectedFiles();
    // A step of two seconds brings the request's time limit on the host's clock closer without a
    // long real wait.
    ASSERT_TRUE(runPaced([&] {
        return updates.posts > 0 && !stored("/Movies/Private") && hudGone() &&
               alertShows(localized("PrivacyFolder.Set.Failed"));
    }, 2.0));
    // Gone are p1 with its folder and the clip by its id; p2 stays, because Privateer is another
    // folder.
    EXPECT_EQ(storedPaths(source), std::set<std::string>{"p2"});
    // The alert concerns the look-up. The delete itself went through, so edit mode has ended as
    // after a success.
    EXPECT_FALSE(screen->isInEditing);
}

} // namespace

// ---- A rename that an Alist share refuses over WebDAV ----------------------------------------

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "tests/support/HttpFake.h"

namespace {

// The share refuses the move with status 400, and the provider then tries Alist's own interface.
// The two rounds differ in that second answer: refused, the user sees the first error; accepted,
// the source is rescanned and the old privacy record is dropped.
TEST_F(DeletingFiles, AMoveRefusedByAnAlistShareIsRenamedThroughAlistThenRescanned) {
    file("Secret/s.mkv", 1, 1);
    auto source = storeLocalSource();
    auto screen = open(source);
    auto folder = item(*screen, "Secret");
    ASSERT_TRUE(folder);
    // The refused round comes first and leaves its privacy record in place; the next round adds
    // the same path again and ends with it removed.
    for (bool alistRenames : {false, true}) {
        SCOPED_TRACE(alistRenames ? "Alist renames" : "Alist refuses too");
        ASSERT_TRUE(LocalDBManager::shared()
                        .addPrivacyFolder(folder->realPath(), std::nullopt, source.id, source.providerId,
                                          FileSourceProviderType::Local, std::nullopt)
                        .ok());
        closeAlert();
        RefreshWatch watch;
        // A new fake for each round, so the count of rename requests starts at zero.
        HttpFake fake;
        // The share's own move is refused.
        fake.route("/dav/Movies/a", HttpFake::Response::withStatus(400));
        fake.route("/api/auth/login", [](const HttpFake::Request& request) {
            // Parsed without exceptions: a broken body gives a discarded value and is answered
            // like a wrong login.
            auto body = nlohmann::json::parse(request.body, nullptr, false);
            const bool known = !body.is_discarded() && body.value("username", "") == "ann" &&
                               body.value("password", "") == "pw";
            return HttpFake::Response::text(known ? R"({"code":200,"data":{"token":"tok"}})" : R"({"code":400})",
                                            "application/json");
        });
        fake.route("/api/fs/rename", [alistRenames](const HttpFake::Request& request) {
            // The rename is accepted only with the token handed out by the login, so a success
            // proves that the login came first. Refusals are told by the code in the body.
            const bool ok = alistRenames && request.header("Authorization") == "tok";
            return HttpFake::Response::text(ok ? R"({"code":200})" : R"({"code":500})", "application/json");
        });
        auto webDAV = WebDAVFileProvider::make(*URL::string(fake.url("/dav/")), URLCredential("ann", "pw"));
        webDAV->setIsAlistWebDav(true);
        screen->fileProvider = webDAV;
        // Held weakly, so that a pending callback does not keep the screen alive.
        std::weak_ptr<FilesBrowserVC> weak = screen;
        // Shared with the callback, so the error can be read after the callback has run and been
        // dropped. The two dereferences further down go through the pointer and then the optional.
        auto moveError = std::make_shared<std::optional<NSError>>();
        webDAV->moveItem("Movies/a", "Movies/b", [weak, folder, moveError](std::optional<NSError> error) {
            *moveError = error;
            // The screen gets the result of the move with the old path, the new name and the
            // folder whose records are concerned.
            if (auto self = weak.lock()) self->renameFinished(error, "/Movies/a", "b", folder);
        });
        if (alistRenames) {
            auto starts = watch.waitFor(1);
            ASSERT_EQ(starts.size(), 1u);
            EXPECT_EQ(starts[0], std::vector<std::string>{source.id.uuidString()}) << "the source's root is rescanned whole";
            ASSERT_TRUE(MainLoop::runUntil([&] { return privacyPaths(source).empty(); }, kWait))
                << "the old name's privacy record goes";
            EXPECT_FALSE(CXAlert::shared()->superview());
        } else {
            ASSERT_TRUE(MainLoop::runUntil([&] { return CXAlert::shared()->superview() != nullptr; }, kWait));
            // The move's own error, not Alist's.
            ASSERT_TRUE(moveError->has_value());
            auto http = FileProviderHTTPError::from(**moveError);
            ASSERT_TRUE(http);
            EXPECT_EQ(CXAlert::shared()->titleLabel->text(), localized("Alert.Title.Failed"));
            EXPECT_EQ(CXAlert::shared()->messageLabel->text(), http->description());
            // One try with Alist is made, and its refusal does not lead to another.
            EXPECT_EQ(fake.requests("/api/fs/rename").size(), 1u);
            EXPECT_EQ(watch.started(), 0u) << "a refused rename rescans nothing";
            EXPECT_EQ(privacyPaths(source).size(), 1u);
        }
        // The screen lives on into the next round but the fake does not, so the provider that
        // points at it is let go here.
        screen->fileProvider.reset();
    }
}

} // namespace

// ---- The 115 drive: the whole selection in one request ---------------------------------------

#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "ArdoFileProvider/Drives/Drive115QPSFactory.h"
#include "tests/support/DriveFake115.h"

namespace {

// Adds the 115 interface to the same fake server that the 123 fixture sets up, with an address
// setting, pacing state and token of its own.
class DeletingOn115 : public DeletingOn123 {
protected:
    void SetUp() override {
        DeletingOn123::SetUp();
        // Follows the base's set-up, because the address comes from the fake that is created
        // there.
        UserDefaults::standard()->set(fake->baseURL().c_str(), Drive115FileProvider::apiRootSettingKey);
        Drive115QPSFactory::resetShared();
        api115 = std::make_unique<Drive115FakeAPI>(*fake, "token-115");
    }
    void TearDown() override {
        DeletingOn123::TearDown();
        UserDefaults::standard()->set(std::nullopt, Drive115FileProvider::apiRootSettingKey);
    }
    // Belongs to the derived class and is therefore destroyed before the fake in the base, which
    // it uses.
    std::unique_ptr<Drive115FakeAPI> api115;
};

// Unlike the 123 drive, a selection is not followed by a separate delete: one form carries the
// ids, joined by a comma, with the folder they are in.
TEST_F(DeletingOn115, TheSelectionGoesAsOneRequestOfIdsAndTheLastItemsFolder) {
    const auto films = api115->addFolder("Films");
    const auto a = api115->addFile("a.mkv", films);
    const auto b = api115->addFile("b.mkv", films);
    auto source = storeLocalSource();
    auto screen = open(source);
    auto provider = Drive115FileProvider::make(
        URLCredential(std::string(), std::string("token-115"), URLCredential::Persistence::none));
    screen->fileProvider = provider;
    // The kind decides the text below: the call passes false, and still the trash is named.
    screen->fileSourceProvider->type = FileSourceProviderType::Drive115;
    bool listed = false;
    provider->contentsOfDirectory(films, [&](FileObjects items, std::optional<NSError> error) {
        DispatchQueue::main()->async([&, items, error] {
            EXPECT_FALSE(error);
            screen->fileObjects = items;
            screen->listTableView->reloadData();
            listed = true;
        });
    });
    // Listings are paced here too, so the wait moves the host's clock.
    ASSERT_TRUE(runPaced([&] { return listed; }));
    ASSERT_EQ(names(screen->fileObjects), (std::vector<std::string>{"a.mkv", "b.mkv"}));

    select(*screen, {"a.mkv", "b.mkv"});
    screen->confirmRemoveSelectedFiles(false);
    ASSERT_TRUE(alertShows(localized("BatchMoveToTrash.Alert.File.Title")));
    host.tap(*CXAlert::shared()->confirmBtn);
    ASSERT_TRUE(runPaced([&] { return hudGone() && !screen->isInEditing; }));
    const auto forms = api115->operationForms();
    // Exactly one form for two files; a request per file would give two.
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].at("file_ids"), a + "," + b);
    EXPECT_TRUE(api115->record(a).is_null());
    // Checked first, since reading a missing key with at would throw instead of failing the check.
    ASSERT_TRUE(forms[0].count("parent_id"));
    EXPECT_EQ(forms[0].at("parent_id"), films) << "the folder of the last item";
}

} // namespace

// ---- An SMB share on smbd ---------------------------------------------------------------------

#include "tests/support/SmbPeer.h"
#include "tests/support/SmbPeerConfig.h"

namespace {

// The same partial failure over SMB, but with a file, a refused file and a folder in one batch.
// The refusal must not keep the folder from being deleted with its contents.
TEST_F(DeletingFiles, OnAnSMBShareTheFilesAndFolderGoAndTheRefusedFileStays) {
    if (!SmbPeer::available()) GTEST_SKIP() << "smbd is not running (scripts/peers)";
    SmbPeer::isolateHome();
    auto folder = SmbPeer::makeFolder();
    fs::create_directories(folder.local + "/Season");
    for (auto name : {"/a.mkv", "/b.mkv", "/locked.mkv", "/Season/e.mkv"})
        std::ofstream(folder.local + name) << "x";
    // The share cannot unlink an immutable file.
    ASSERT_EQ(std::system(("chattr +i '" + folder.local + "/locked.mkv'").c_str()), 0);
    // Declared after the folder, so the flag is cleared before the folder object goes out of
    // scope, also when an ASSERT ends the test early.
    struct Cleanup {
        std::string path;
        ~Cleanup() { std::system(("chattr -i '" + path + "/locked.mkv' 2>/dev/null").c_str()); }
    } cleanup{folder.local};

    auto source = storePeerSource(FileSourceProviderType::SMB, CloudFileConfig(smbPeerConfig("Peer", "media")),
                                  folder.path, std::string("media"));
    ASSERT_TRUE(source);
    auto screen = open(*source);
    ASSERT_FALSE(screen->loadFailed);
    ASSERT_EQ(names(screen->fileObjects), (std::vector<std::string>{"a.mkv", "b.mkv", "locked.mkv", "Season"}));
    for (auto video : {"a.mkv", "b.mkv", "locked.mkv"})
        seedItem(*source, item(*screen, video)->path(), item(*screen, video)->realPath());
    // Season is not opened, so its video's record is put together from the folder's paths; it must
    // go when the folder does.
    seedItem(*source, item(*screen, "Season")->path() + "/e.mkv", item(*screen, "Season")->realPath() + "/e.mkv");
    UpdateWatch updates;

    // b.mkv is left out on purpose: it must keep its row and its record, while locked.mkv keeps
    // them because of the refusal.
    select(*screen, {"a.mkv", "locked.mkv", "Season"});
    screen->removeSelectedFiles();
    ASSERT_TRUE(MainLoop::runUntil([&] { return hudGone() && CXAlert::shared()->superview() != nullptr; }, kWait));
    EXPECT_FALSE(fs::exists(folder.local + "/a.mkv"));
    EXPECT_FALSE(fs::exists(folder.local + "/Season"));
    EXPECT_TRUE(fs::exists(folder.local + "/locked.mkv"));
    EXPECT_TRUE(screen->isInEditing);
    EXPECT_EQ(names(screen->fileObjects), (std::vector<std::string>{"b.mkv", "locked.mkv"}));
    // What is left of the selection is what failed, and edit mode stays on for it.
    EXPECT_EQ(names(screen->selectedFileObjects()), std::vector<std::string>{"locked.mkv"});
    // The store is read after the update has been announced, not as soon as the alert is up.
    ASSERT_TRUE(MainLoop::runUntil([&] { return updates.posts > 0; }, kWait));
    EXPECT_EQ(storedPaths(*source),
              (std::set<std::string>{item(*screen, "b.mkv")->path(), item(*screen, "locked.mkv")->path()}));
}

} // namespace

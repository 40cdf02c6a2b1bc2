// A new user's first steps, through the screens in a fresh container: a local folder picked in
// the app's own chooser, an SMB share on smbd and a WebDAV folder on nginx are added (in that
// order, and in the other), each is browsed from the sources list, and a video of each plays:
// the classic (mpv) engine in one order, the core engine in the other.
#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/Files/FilesNC.h"
#include "Corvane_iOS/Files/Setup/AddFileProviderVC.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceAlert.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceVC.h"
#include "Corvane_iOS/Files/Setup/FileProvidersAddListVC.h"
#include "Corvane_iOS/Files/Setup/FileProvidersVC.h"
#include "Corvane_iOS/Files/Sources/CXBookMark.h"
#include "Corvane_iOS/Files/Sources/FileSourcesVC.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIDocumentPickerViewController.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"
#include "tests/support/SmbPeer.h"

namespace {

// Traces print the kind as a number, so this order is the key to a failure message: 0 is local, 1
// is smb and 2 is webdav.
enum class Kind { local, smb, webdav };
enum class Engine { classic, core };

// Searches depth first and returns the first match, or null when there is none. The root itself is
// not compared, only the views below it.
std::shared_ptr<UIView> findView(UIView& root, const std::string& identifier) {
    for (const auto& view : root.subviews()) {
        if (view->accessibilityIdentifier == identifier) return view;
        if (auto inner = findView(*view, identifier)) return inner;
    }
    return nullptr;
}

// Each test starts without accounts and with one clip copied to three places. The add helpers
// drive the forms and dialogs, browseAndPlay opens a source and waits for its engine, and run puts
// both halves together. The screens are reached by taps where possible, so a helper depends on the
// screen that the previous step left on top.
class NewUser : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        // The skip leaves SetUp at once, but TearDown still runs, with the members set below still
        // empty.
        if (!SmbPeer::available() || !Peers::available())
            GTEST_SKIP() << "smbd or nginx is not running (scripts/peers)";
        registerAppInterfaceFiles();
        SmbPeer::isolateHome();
        // A new user: no accounts yet and the tutorial never offered, whatever ran before.
        CXDefaults::set(std::nullopt, "hasShowTutorialAlert");
        if (auto all = LocalDBManager::shared().fetchFileSourceProviders(false))
            for (const auto& provider : *all)
                LocalDBManager::shared().deleteFileSourceProvider(provider.id);
        // The same four-second clip serves the three sources under different names, so the name
        // alone tells which source a listing or a player got its file from.
        FixtureSpec fixture;
        fixture.name = "new-user";
        fixture.duration = 4;
        fixture.audio = {AudioTrackSpec()};
        video = MediaFixtures::path(fixture);
        // A desktop home of the test's own: the chooser starts there.
        const char* home = std::getenv("HOME");
        keptHome = home ? home : "";
        desktop = fs::temp_directory_path() / ("lumora-newuser-" + UUID().uuidString());
        // The chooser offers Videos among its places and shows Films inside it, so the local test
        // walks one place and one folder.
        fs::create_directories(desktop / "Videos" / "Films");
        fs::copy_file(video, desktop / "Videos" / "Films" / "local clip.mkv");
        setenv("HOME", desktop.c_str(), 1);
        // The share's and the WebDAV folder's files.
        smbFolder = SmbPeer::makeFolder();
        fs::create_directories(smbFolder.local + "/Films");
        fs::copy_file(video, smbFolder.local + "/Films/smb clip.mkv");
        // A fresh name per test keeps this folder apart from whatever else the server publishes,
        // and TearDown can remove it whole.
        davName = "newuser-" + UUID().uuidString();
        davLocal = Peers::publishDirectory() + "/" + davName;
        fs::create_directories(davLocal + "/Films");
        fs::copy_file(video, davLocal + "/Films/dav clip.mkv");
        // The screens are made only now, after the old accounts and the tutorial's mark are gone,
        // so they come up as a new user sees them.
        files = FilesNC::make();
        navigation = files;
        host.setRoot(files);
        host.drain();
        sources = std::dynamic_pointer_cast<FileSourcesVC>(files->viewControllers().front());
        ASSERT_TRUE(sources);
        // A new user is greeted by the tutorial offer first, and skips it.
        host.advance(0.5);
        ASSERT_EQ(CXAlert::shared()->superview(), host.window().get());
        host.tap(*CXAlert::shared()->cancelBtn);
        host.advance(0.5);
        // No alert may stay on the window: saveDialog later takes the window's last subview to be
        // its dialog.
        ASSERT_FALSE(CXAlert::shared()->superview());
    }
    void TearDown() override {
        // A screen left up by a failed test is taken down first, and the clock then runs on for
        // its dismissal before the base fixture ends.
        if (files && files->presentedViewController()) files->dismiss(false);
        host.advance(1);
        setenv("HOME", keptHome.c_str(), 1);
        std::error_code ec;
        // The paths are empty when SetUp stopped early, and there is then nothing to remove. The
        // error code form keeps a failed removal from throwing out of TearDown.
        if (!desktop.empty()) fs::remove_all(desktop, ec);
        if (!davLocal.empty()) fs::remove_all(davLocal, ec);
        // Drops the engine chosen by this test, so that the next one does not inherit it.
        CXDefaults::set(std::nullopt, "use2_0Core");
        BrowserTest::TearDown();
    }

    // Work on real threads and animations on the host's clock both have to move, so each step runs
    // the main loop for up to 0.02 s and then advances the host by 0.05 s. The limit is counted in
    // host time: 2 seconds give 40 steps, with at most about 0.8 s spent in the loop waits. The
    // condition is evaluated once more at the end, so whatever it captures is up to date.
    bool settle(const std::function<bool()>& done, double seconds = kWait) {
        for (int step = 0; step < int(seconds / 0.05) && !done(); ++step) {
            MainLoop::runUntil(done, 0.02);
            host.advance(0.05);
        }
        return done();
    }
    // Null when another kind of screen is on top, which callers use both as a check and as a
    // condition to wait for.
    template <class Screen> std::shared_ptr<Screen> top() {
        return std::dynamic_pointer_cast<Screen>(files->topViewController());
    }
    bool tapRow(UITableView& table, const IndexPath& index) {
        host.drain();
        // Cells exist only for rows that have been laid out, so the table is brought up to date
        // before it is asked for one.
        table.layoutIfNeeded();
        auto cell = table.cellForRow(index);
        if (!cell) {
            // This function returns a value, where a fatal assertion cannot be used; the failure
            // is recorded and false tells the caller to stop.
            ADD_FAILURE() << "no cell at row " << index.row() << " of section " << index.section;
            return false;
        }
        const bool tapped = host.tap(*cell);
        // Lets the transition started by the tap run out, so top() then sees the new screen.
        host.advance(0.6);
        return tapped;
    }
    // Files tab → Add or Edit Sources → its add row → the kind's row: the kind's form.
    std::shared_ptr<AddFileProviderVC> openForm(int section, int row) {
        // Starting from the root makes the helper independent of the screen on which the previous
        // source was saved.
        files->popToRootViewController(false);
        host.drain();
        sources->addFileSourceAction();
        host.advance(0.6);
        auto providers = top<FileProvidersVC>();
        EXPECT_TRUE(providers);
        if (!providers) return nullptr;
        auto& table = *providers->listTableView;
        // The add row is the last row of the last section, below the sources that exist already,
        // so its place is worked out anew on each call.
        const int last = providers->numberOfSections(table) - 1;
        EXPECT_TRUE(tapRow(table, IndexPath(providers->numberOfRowsInSection(table, last) - 1, last)));
        auto kinds = top<FileProvidersAddListVC>();
        EXPECT_TRUE(kinds);
        if (!kinds) return nullptr;
        // IndexPath takes the row first, this helper the section first: openForm(1, 0) taps row 0
        // of section 1.
        EXPECT_TRUE(tapRow(*kinds->listTableView.lock(), IndexPath(row, section)));
        auto form = top<AddFileProviderVC>();
        EXPECT_TRUE(form);
        return form;
    }
    // The add-source dialog over the window, saved with its suggested name.
    void saveDialog(const std::string& expectedName) {
        std::shared_ptr<AddFileSourceAlert> dialog;
        ASSERT_TRUE(settle([&] {
            // The dialog is added straight to the window, so it is the last subview once it has
            // appeared. Until then the cast gives null and the wait goes on.
            dialog = std::dynamic_pointer_cast<AddFileSourceAlert>(host.window()->subviews().back());
            return dialog != nullptr;
        })) << "no add-source dialog";
        // The suggestion is checked and then saved unchanged, so it becomes the source's name.
        EXPECT_EQ(dialog->nameTextfield.lock()->text(), expectedName);
        host.tap(*dialog->saveBtn.lock());
        host.advance(1.5);
    }
    // Over a server's shares or folders: the row at the end of `path` becomes the source, offered
    // the name typed into the account's form.
    void chooseFolder(const std::vector<std::string>& path, const std::string& formName) {
        std::shared_ptr<AddFileSourceVC> screen;
        // Waits for the screen and for its listing too, as the rows are empty or incomplete while
        // it loads.
        ASSERT_TRUE(settle([&] {
            screen = top<AddFileSourceVC>();
            return screen && !screen->isLoading;
        })) << "no listing of the account";
        // Each name but the last is opened and the last is selected. For media, x, Films the loop
        // opens media and x, then selects Films and hands over to saveDialog.
        for (size_t depth = 0; depth < path.size(); ++depth) {
            size_t index = 0;
            while (index < screen->rows.size() && screen->rows[index].name != path[depth])
                ++index;
            // The search above stops at the number of rows when no name matches, so this check
            // must come before the row is used.
            ASSERT_LT(index, screen->rows.size()) << "no row " << path[depth];
            if (depth + 1 == path.size()) {
                screen->selectRow(index);
                host.drain();
                return saveDialog(formName);
            }
            // The old screen is still on top right after the row is opened, and it is not loading.
            // Without comparing against it the wait would end at once and the next name would be
            // looked up in the old rows.
            auto before = screen;
            screen->openRow(index);
            ASSERT_TRUE(settle([&] {
                screen = top<AddFileSourceVC>();
                return screen && screen != before && !screen->isLoading;
            })) << "did not open "
                << path[depth];
        }
    }

    void addLocal() {
        auto form = openForm(0, 0);
        ASSERT_TRUE(form);
        // For a local folder the form's save item opens the chooser; the source itself is saved
        // later, in the dialog.
        form->saveItem->action();
        host.advance(0.6);
        auto picker =
            std::dynamic_pointer_cast<UIDocumentPickerViewController>(form->presentedViewController());
        ASSERT_TRUE(picker) << "the app's own chooser";
        auto view = picker->view();
        auto videos = findView(*view, "place." + (desktop / "Videos").string());
        ASSERT_TRUE(videos) << "Videos among the places";
        host.tap(*videos);
        // Looked up only after the tap on the place, since the folder is listed there and not
        // before.
        auto films = findView(*view, "Films");
        ASSERT_TRUE(films);
        host.tap(*films);
        host.tap(*findView(*view, "picker.open"));
        host.advance(0.6);
        // A local source is offered the folder's own name, whereas the two servers are offered the
        // name typed into their forms.
        saveDialog("Films");
    }
    void addSMB() {
        auto form = openForm(1, 0);
        ASSERT_TRUE(form);
        form->nameField->setText("NAS");
        form->serverField->setText(SmbPeer::url());
        form->userField->setText(SmbPeer::user());
        form->passwordField->setText(SmbPeer::password());
        form->saveItem->action();
        // The shares, then the test's folder in "media", then its Films.
        std::vector<std::string> path{"media"};
        // The relative path leaves out the leading slash, which would otherwise come as a first
        // part of its own. A folder /a/b gives a and b, so the whole way is media, a, b, Films.
        for (const auto& part : fs::path(smbFolder.path).relative_path())
            path.push_back(part.string());
        path.push_back("Films");
        chooseFolder(path, "NAS");
    }
    void addWebDAV() {
        auto form = openForm(1, 1);
        ASSERT_TRUE(form);
        auto base = *URL::string(Peers::nginxURL());
        form->nameField->setText("Dav");
        // The form takes host, port and path in separate fields, so the server's URL is split
        // here; a URL without a port gives 80.
        form->serverField->setText(base.host().value_or("127.0.0.1"));
        form->portField->setText(std::to_string(base.port().value_or(80)));
        // Cutting the server's URL off the front of the publish URL leaves the path alone: if the
        // latter is the former followed by /pub, /pub remains, and the test's own folder is added
        // to it.
        form->pathField->setText(Peers::publishDirectoryURL().substr(Peers::nginxURL().size()) + "/" +
                                 davName);
        form->saveItem->action();
        // The account's path already ends in the test's folder, so one step is left here, while
        // the SMB listing begins at the shares.
        chooseFolder({"Films"}, "Dav");
    }

    // From the sources list: the source's browser lists its video, and a tap on it plays.
    void browseAndPlay(Kind kind, Engine engine) {
        const std::string clip = kind == Kind::local ? "local clip.mkv"
                                 : kind == Kind::smb ? "smb clip.mkv"
                                                     : "dav clip.mkv";
        files->popToRootViewController(false);
        host.advance(0.6);
        size_t index = 0;
        const auto want = kind == Kind::local ? FileSourceProviderType::Local
                          : kind == Kind::smb ? FileSourceProviderType::SMB
                                              : FileSourceProviderType::WebDAV;
        // The source is found by its type, not by a position that depends on the order of adding.
        // One source of each type exists, so the first match is the right one.
        while (index < sources->fileSourceList.size() && sources->fileSourceList[index].providerType != want)
            ++index;
        ASSERT_LT(index, sources->fileSourceList.size()) << "the source is listed";
        ASSERT_TRUE(tapRow(*sources->resourcesTableView, IndexPath(int(index), 0)));
        auto browser = top<FilesBrowserVC>();
        ASSERT_TRUE(browser);
        ASSERT_TRUE(settle([&] { return !browser->isLoading; }));
        ASSERT_FALSE(browser->loadFailed);
        // Films holds a single file, so comparing the whole list also shows that the right folder
        // was opened.
        ASSERT_EQ(names(browser->fileObjects), std::vector<std::string>{clip});
        // The choice is stored before the tap, because the tap is what starts playback.
        CXDefaults::set(engine == Engine::core, "use2_0Core");
        ASSERT_TRUE(tapRow(*browser->listTableView, IndexPath(0, 0)));
        if (engine == Engine::classic) {
            std::shared_ptr<VideoPlayerVC> player;
            // A player on screen is not enough: a duration above zero means that mpv has opened
            // the file and read it. The checks before it cover the parts that do not exist yet
            // while the screen comes up.
            ASSERT_TRUE(settle([&] {
                player = std::dynamic_pointer_cast<VideoPlayerVC>(browser->presentedViewController());
                auto manager = player ? player->playerManager() : nullptr;
                return manager && manager->currentPlayableMediaItem && manager->mpvManager &&
                       manager->mpvManager->getDouble("duration") > 0;
            })) << "mpv opened "
                << clip;
            EXPECT_EQ(player->playerManager()->currentPlayableMediaItem->url.lastPathComponent(), clip);
        } else {
            std::shared_ptr<KZPlayerLayer> layer;
            // The core player is reached through the launcher's model and coordinator, either of
            // which may be missing at first. A missing layer counts as inited, so the wait simply
            // goes on.
            ASSERT_TRUE(settle([&] {
                auto model = PlayLauncher::shared().playViewModel.lock();
                auto coordinator = model ? model->coordinator.lock() : nullptr;
                layer = coordinator ? coordinator->playerLayer() : nullptr;
                const auto state = layer ? layer->state().get() : KZPlayerState::inited;
                // The state may pass from ready to playing between two looks, so both count as
                // opened.
                return state == KZPlayerState::readyToPlay || isPlaying(state);
            })) << "the core engine opened "
                << clip;
        }
        host.advance(0.6);
        // The part of the clip's name before the space goes into the picture's name: smb clip.mkv
        // in the core engine gives new-user-playing-smb-core.
        EXPECT_FALSE(host.saveSnapshot(screenshotPath("new-user-playing-" + clip.substr(0, clip.find(' ')) +
                                                      (engine == Engine::core ? "-core" : "-classic"))));
        // The player is taken down and given time to go, since the next source starts with taps on
        // the screens below it.
        if (auto presented = files->presentedViewController()) presented->dismiss(false);
        host.advance(1.5);
    }

    // Adds the three sources first and plays them afterwards, so the list is checked once with all
    // of them in it and each source is opened beside the others.
    void run(const std::vector<Kind>& order, Engine engine) {
        for (auto kind : order) {
            SCOPED_TRACE(int(kind));
            if (kind == Kind::local)
                addLocal();
            else if (kind == Kind::smb)
                addSMB();
            else
                addWebDAV();
            // A fatal assertion leaves only the helper it stands in, so the loop has to ask
            // whether one failed before it goes on.
            if (HasFatalFailure()) return;
        }
        files->popToRootViewController(false);
        host.advance(0.6);
        // The list is fetched again, off the main queue, on each announced change.
        EXPECT_TRUE(settle([&] { return sources->fileSourceList.size() == 3; }));
        EXPECT_FALSE(host.saveSnapshot(screenshotPath("new-user-sources")));
        for (auto kind : order) {
            SCOPED_TRACE(int(kind));
            browseAndPlay(kind, engine);
            if (HasFatalFailure()) return;
        }
        // Removes the bookmark kept under the local folder's path, as that folder is deleted at
        // the end of the test. Providers of the other types are passed over, and so is a local one
        // without a path.
        if (auto all = LocalDBManager::shared().fetchFileSourceProviders(false))
            for (const auto& provider : *all)
                if (provider.type == FileSourceProviderType::Local && provider.path)
                    CXBookMark::shared().removeBookMark(*provider.path);
    }

    std::string video, keptHome, davName, davLocal;
    fs::path desktop;
    SmbPeer::Folder smbFolder;
    // The same controller as the base fixture's navigation, held here under its own type.
    std::shared_ptr<FilesNC> files;
    std::shared_ptr<FileSourcesVC> sources;
};

TEST_F(NewUser, AddsALocalFolderAnSMBShareAndAWebDAVFolderBrowsesThemAndPlaysInTheClassicEngine) {
    run({Kind::local, Kind::smb, Kind::webdav}, Engine::classic);
}

// The order is exactly reversed, so the local folder is now added when two servers are already
// listed.
TEST_F(NewUser, AddsThemInTheOtherOrderAndPlaysInTheCoreEngine) {
    run({Kind::webdav, Kind::smb, Kind::local}, Engine::core);
}

} // namespace

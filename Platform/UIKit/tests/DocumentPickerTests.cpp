// The document picker picking folders, and asking the desktop's chooser through its portal on a
// private session bus (a small portal of the test's own answers it); the app's own chooser with
// its places, parent entry, keys and cancels, as a desktop user meets it when no portal answers.

#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/UIKit/DesktopFileChooser.h"
#include "Platform/UIKit/FileChooserPlaces.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIDocumentPickerViewController.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/support/SessionBus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Drives the document picker on a headless host, from presenting it to what its delegate hears.
// DocumentPicker runs it on a temporary folder, first alone and then with the desktop's chooser
// switched on over a private bus. OwnChooser gives it a made-up home and mount table and works its
// panel by taps and keys. In both, present() hands over the delegate and the starting data before
// the picker goes on screen, and Picks counts the outcome. Views are found by accessibility
// identifier, so those strings are part of what is tested.
std::string screenshotPath(const std::string& name) {
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    return std::string(build ? build : ".") + "/screenshots/" + name + ".png";
}

// Keeps one inner list per delegate call, so a single pick of several URLs can be told from
// several picks. The counts run on through a whole test, over each picker it presents.
struct Picks : UIDocumentPickerDelegate {
    std::vector<std::vector<URL>> picked;
    int cancelled = 0;
    void documentPickerDidPickDocumentsAtURLs(UIDocumentPickerViewController&, const std::vector<URL>& urls) override {
        picked.push_back(urls);
    }
    void documentPickerWasCancelled(UIDocumentPickerViewController&) override { ++cancelled; }
};

// Gives each test a folder holding two subfolders and one file, and a root controller to present
// from. The chooser of the desktop is switched on only by the tests that need it.
class DocumentPicker : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("lumora-picker-" + std::to_string(::getpid()));
        fs::create_directories(folder / "Films");
        fs::create_directories(folder / "Music");
        std::ofstream(folder / "clip.mp4") << "x";
        root = std::make_shared<UIViewController>();
        host.setRoot(root);
        host.drain();
    }
    void TearDown() override {
        // The switch is static and would stay on for the tests that follow, so it is put back here
        // whatever the test did.
        DesktopFileChooser::setEnabled(false);
        // With an error_code, remove_all reports a failure instead of throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // Sets the delegate and the start folder before presenting, as presenting may already ask the
    // desktop's chooser. After drain the picker is ready for the test to act on.
    std::shared_ptr<UIDocumentPickerViewController> present(std::vector<UTType> types) {
        auto picker = std::make_shared<UIDocumentPickerViewController>(std::move(types), false);
        picker->delegate = picks;
        picker->directoryURL = URL::fileURLWithPath(folder.string());
        root->present(picker, false);
        host.drain();
        return picker;
    }
    fs::path folder;
    HeadlessHost host;
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<Picks> picks = std::make_shared<Picks>();
};

TEST_F(DocumentPicker, PicksFoldersInPlaceAndRefusesFiles) {
    auto picker = present({UTType::folder()});
    EXPECT_TRUE(picker->picksFolders());
    EXPECT_EQ(picker->offeredFiles(), (std::vector<std::string>{"Films", "Music"}));
    // A file handed to a picker of folders is not passed on: the delegate hears a cancel and no
    // pick.
    picker->pick({URL::fileURLWithPath((folder / "clip.mp4").string())});
    EXPECT_EQ(picks->cancelled, 1);
    EXPECT_TRUE(picks->picked.empty());

    // The refused pick ended the first picker, so a new one is presented for the valid folder.
    picker = present({UTType::folder()});
    const auto films = URL::fileURLWithPath((folder / "Films").string());
    picker->pick({films});
    ASSERT_EQ(picks->picked.size(), 1u);
    EXPECT_EQ(picks->picked[0][0].path(), films.path()) << "never a copy";
}

TEST_F(DocumentPicker, TheDesktopChooserIsAskedAndItsChoiceIsPicked) {
    // The portal connects to this bus by its address, so the bus is started first. Declared first,
    // it is also destroyed last, after the portal that uses it.
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.started()) << bus.error();
    FakeFileChooserPortal portal(bus.address());
    ASSERT_TRUE(portal.connected());
    DesktopFileChooser::setEnabled(true);
    const auto music = URL::fileURLWithPath((folder / "Music").string());
    // The answer has to be in place before the picker is presented, because presenting is what
    // sends the request.
    portal.answer({music.absoluteString()});

    auto picker = present({UTType::folder()});
    // The reply comes over the bus, so the main loop has to run until the delegate has heard it;
    // checking right after present() would be too early.
    ASSERT_TRUE(MainLoop::runUntil([&] { return !picks->picked.empty(); }, 30));
    ASSERT_EQ(portal.calls().size(), 1u);
    const auto call = portal.calls()[0];
    EXPECT_TRUE(call.directory);
    EXPECT_FALSE(call.multiple);
    EXPECT_EQ(call.currentFolder, folder.string());
    EXPECT_EQ(picks->picked[0][0].path(), music.path());
    // Lets the dismissal finish, so that the root is free to present the second picker.
    host.advance(0.5);
    EXPECT_FALSE(root->presentedViewController()) << "the picker left with the choice";

    // A file chooser is given the types' patterns; a cancel there is the picker's cancel.
    portal.answer({});
    auto mp4 = UTType::fromFilenameExtension("mp4");
    // The lookup gives an optional, which is tested before it is dereferenced below.
    ASSERT_TRUE(mp4);
    present({*mp4});
    ASSERT_TRUE(MainLoop::runUntil([&] { return picks->cancelled == 1; }, 30));
    // The portal keeps its calls for the whole test, so the second picker's request is the one at
    // index 1.
    ASSERT_EQ(portal.calls().size(), 2u);
    EXPECT_FALSE(portal.calls()[1].directory);
    EXPECT_EQ(portal.calls()[1].patterns, std::vector<std::string>{"*.mp4"});
}

TEST_F(DocumentPicker, WithoutAPortalTheChooserSaysSoAndThePickerKeepsItsOwnList) {
    PrivateSessionBus bus; // nobody owns the portal's name on it
    ASSERT_TRUE(bus.started()) << bus.error();
    // Two variables are needed: an empty answer is the expected result here, so the answer alone
    // could not show whether the callback had run.
    bool answered = false;
    std::optional<std::vector<URL>> answer;
    DesktopFileChooser::Options options;
    options.directory = true;
    DesktopFileChooser::open(options, [&](std::optional<std::vector<URL>> chosen) {
        answered = true;
        answer = std::move(chosen);
    });
    ASSERT_TRUE(MainLoop::runUntil([&] { return answered; }, 30));
    EXPECT_FALSE(answer);

    // The same bus now serves a picker. A chooser that cannot be reached is not a cancel: the
    // picker stays presented and the delegate hears nothing.
    DesktopFileChooser::setEnabled(true);
    auto picker = present({UTType::folder()});
    EXPECT_EQ(root->presentedViewController(), picker);
    EXPECT_EQ(picks->cancelled, 0);
}

// ---- The app's own chooser ----------------------------------------------------------------

std::shared_ptr<UIView> findView(UIView& root, const std::string& identifier) {
    // Searches depth first and gives the first match, comparing a child before looking inside it.
    // The root itself is never compared, and nullptr means that nothing below it has the
    // identifier.
    for (const auto& view : root.subviews()) {
        if (view->accessibilityIdentifier == identifier) return view;
        if (auto inner = findView(*view, identifier)) return inner;
    }
    return nullptr;
}

// Gives the identifiers of the direct children in subview order, so comparing the result checks
// the order of the rows as well as their names.
std::vector<std::string> rowsOf(UIView& list) {
    std::vector<std::string> rows;
    for (const auto& view : list.subviews())
        rows.push_back(view->accessibilityIdentifier);
    return rows;
}

// Creates the parent folders first, since an ofstream cannot create them, and replaces what the
// file held before.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

UIKey key(UIKey::Code code) {
    UIKey k;
    k.code = code;
    return k;
}

// A desktop home with user-dirs, a mount table with a volume under a media root of the test's own.
class OwnChooser : public ::testing::Test {
protected:
    void SetUp() override {
        // A new UUID per test, so a folder that could not be removed cannot leak into a later one.
        base = fs::temp_directory_path() / ("lumora-chooser-" + UUID().uuidString());
        home = base / "home";
        // Each entry serves a check: the dot folders must stay hidden, and Films is a plain folder
        // that must not become a place. Templates is left out on purpose, although the user-dirs
        // file names it.
        for (auto sub : {"Videos/Series", "Downloads", "Desktop", "Films", ".cache", ".local"})
            fs::create_directories(home / sub);
        write(home / "Videos" / "clip.mp4", "x");
        write(home / "Videos" / "clip.en.srt", "x");
        write(home / "Videos" / "notes.txt", "x");
        fs::create_directories(base / "media" / "alice" / "USB Stick");
        write(base / "config" / "user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                                  "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                  "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                                                  "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n"
                                                  "XDG_MUSIC_DIR=\"$HOME/\"\n"
                                                  "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
        // Mount tables write a space as the octal escape \040, so the entry has to be decoded to
        // match the folder "USB Stick" made above. The last entry names a folder that is never
        // created, and "/" and "/proc" lie outside the volume roots.
        write(base / "mounts", "/dev/sda1 / ext4 rw 0 0\nproc /proc proc rw 0 0\n/dev/sdb1 " + (base / "media").string() +
                                   "/alice/USB\\040Stick vfat rw 0 0\n/dev/sdc1 " + (base / "mnt").string() +
                                   "/gone ext4 rw 0 0\n");
        // With all four sources inside the test's folder, the places do not depend on the home or
        // the mounts of the machine that runs the test.
        sources.home = home.string();
        sources.userDirsFile = (base / "config" / "user-dirs.dirs").string();
        sources.mountsFile = (base / "mounts").string();
        sources.volumeRoots = {(base / "media").string(), (base / "mnt").string()};
        host.setRoot(root);
        host.drain();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    // Gives no start folder, unlike the other fixture, so the picker begins at the home of the
    // place sources.
    std::shared_ptr<UIDocumentPickerViewController> present(std::vector<UTType> types) {
        auto picker = std::make_shared<UIDocumentPickerViewController>(std::move(types), false);
        picker->delegate = picks;
        picker->placeSources = sources;
        root->present(picker, false);
        host.drain();
        return picker;
    }
    // An extension without a known type is left out instead of being dereferenced.
    static std::vector<UTType> videosAndSubtitles() {
        std::vector<UTType> types;
        for (auto ext : {"mp4", "mkv", "srt"})
            if (auto type = UTType::fromFilenameExtension(ext)) types.push_back(*type);
        return types;
    }
    fs::path base, home;
    FileChooserPlaceSources sources;
    HeadlessHost host{UIUserInterfaceIdiom::pad, {1280, 800}};
    std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
    std::shared_ptr<Picks> picks = std::make_shared<Picks>();
};

TEST_F(OwnChooser, PlacesAreTheHomeTheUserFoldersTheMountedVolumesAndTheRoot) {
    using K = FileChooserPlace::Kind;
    // The order is checked too: the home, the user folders, the volumes, then the root. A volume
    // takes its name from the last part of its mount point.
    const std::string media = (base / "media").string();
    EXPECT_EQ(sources.places(), (std::vector<FileChooserPlace>{
                                    {K::home, "Home", home.string()},
                                    {K::userFolder, "Desktop", (home / "Desktop").string()},
                                    {K::userFolder, "Downloads", (home / "Downloads").string()},
                                    {K::userFolder, "Videos", (home / "Videos").string()},
                                    {K::volume, "USB Stick", media + "/alice/USB Stick"},
                                    {K::root, "Computer", "/"},
                                }))
        << "Templates is missing, Music is the home itself (none), the /mnt mount point is gone";
    EXPECT_EQ(sources.userFolder("VIDEOS"), (home / "Videos").string());
    EXPECT_FALSE(sources.userFolder("MUSIC"));

    // Without a user-dirs file the desktop's usual folder names count where they exist.
    auto bare = sources;
    // Paths to files that do not exist stand for a desktop without them. Reading them must not
    // fail: the missing mount table just gives no volumes, and Films stays out as it is not one of
    // the usual names.
    bare.userDirsFile = (base / "no-such-file").string();
    bare.mountsFile = (base / "no-such-mounts").string();
    std::vector<std::string> names;
    for (const auto& place : bare.places())
        names.push_back(place.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Home", "Desktop", "Downloads", "Videos", "Computer"}));
}

TEST_F(OwnChooser, AFileChooserShowsTitlePathParentFoldersAndOfferedFilesAndEnterTakesTheHighlight) {
    auto picker = present(videosAndSubtitles());
    auto view = picker->view();
    // The cast gives null both for a missing view and for one that is no label, and the assertion
    // below catches either before the text is read.
    auto title = std::dynamic_pointer_cast<UILabel>(findView(*view, "picker.title"));
    auto path = std::dynamic_pointer_cast<UILabel>(findView(*view, "picker.path"));
    ASSERT_TRUE(title && path);
    EXPECT_EQ(title->text(), "Choose a File");
    EXPECT_EQ(path->text(), home.string()) << "no start folder: the home";
    // The list and the path label are looked up once and read again after each change of folder,
    // so the picker has to refill these views and not replace them.
    auto list = findView(*view, "picker.list");
    ASSERT_TRUE(list);
    // The parent entry comes first because the home is not the root of the file system.
    EXPECT_EQ(rowsOf(*list), (std::vector<std::string>{"picker.parent", "Desktop", "Downloads", "Films", "Videos"}))
        << "hidden folders left out";
    EXPECT_TRUE(findView(*view, "place." + (base / "media" / "alice" / "USB Stick").string()));
    EXPECT_TRUE(findView(*view, "picker.cancel"));

    // Into Videos by its place: its folders, then its videos and subtitles, never the text file.
    ASSERT_TRUE(host.tap(*findView(*view, "place." + (home / "Videos").string())));
    EXPECT_EQ(path->text(), (home / "Videos").string());
    EXPECT_EQ(rowsOf(*list), (std::vector<std::string>{"picker.parent", "Series", "clip.en.srt", "clip.mp4"}));
    EXPECT_EQ(host.saveSnapshot(screenshotPath("file-chooser-1280x800")), std::nullopt);

    // The parent entry climbs to "/", where it is gone.
    for (int up = 0; up < 64 && findView(*view, "picker.parent"); ++up)
        ASSERT_TRUE(host.tap(*findView(*view, "picker.parent")));
    // The loop above ends when the parent entry is gone; its limit of 64 only keeps an entry that
    // never goes away from hanging the test.
    EXPECT_EQ(path->text(), "/");
    EXPECT_FALSE(findView(*view, "picker.parent"));

    // The keys: down arrows to a file, Enter picks it.
    picker->showFolder(URL::fileURLWithPath((home / "Videos").string()));
    for (int step = 0; step < 3; ++step)
        host.press(key(UIKey::Code::down));
    EXPECT_EQ(picker->highlightedRow(), "clip.en.srt");
    host.press(key(UIKey::Code::down));
    host.press(key(UIKey::Code::returnKey));
    ASSERT_EQ(picks->picked.size(), 1u);
    EXPECT_EQ(picks->picked[0][0].path(), (home / "Videos" / "clip.mp4").string());
    host.advance(0.5);
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(OwnChooser, CancelEscapeAndAClickBesideThePanelCancelEnterChoosesTheFolderShown) {
    // Each way to cancel is a function on the presented picker and its host, so all of them share
    // the checks in the loop.
    struct Case {
        const char* what;
        std::function<void(UIDocumentPickerViewController&, HeadlessHost&)> act;
    };
    const std::vector<Case> cancels = {
        {"Cancel", [](auto& picker, auto& host) { host.tap(*findView(*picker.view(), "picker.cancel")); }},
        {"Escape", [](auto&, auto& host) { host.press(key(UIKey::Code::escape)); }},
        {"click outside", [](auto&, auto& host) { host.tap(CGPoint{12, 12}); }},
    };
    // The delegate's count is not reset between the cases, so the expected value grows with it: 1,
    // 2, 3. A way that cancelled twice would show at once.
    int expected = 0;
    for (const auto& c : cancels) {
        SCOPED_TRACE(c.what);
        auto picker = present({UTType::folder()});
        ASSERT_EQ(root->presentedViewController(), picker);
        c.act(*picker, host);
        // The panel has to be gone before the next case presents on the same root.
        host.advance(0.5);
        EXPECT_EQ(picks->cancelled, ++expected);
        EXPECT_FALSE(root->presentedViewController());
    }
    // A click on the panel itself is no cancel.
    auto picker = present({UTType::folder()});
    auto panel = findView(*picker->view(), "picker.panel");
    ASSERT_TRUE(panel);
    // The host taps in window coordinates, so the point, in the middle and 20 below the panel's
    // top edge, is converted from the panel's own.
    host.tap(panel->convert(CGPoint{panel->bounds().width() / 2, 20}, host.window().get()));
    // The count is unchanged, and the same picker is used on below.
    EXPECT_EQ(picks->cancelled, expected);
    // Enter with nothing highlighted picks the folder shown; the title says what is asked for.
    EXPECT_EQ(std::dynamic_pointer_cast<UILabel>(findView(*picker->view(), "picker.title"))->text(), "Choose a Folder");
    picker->showFolder(URL::fileURLWithPath((home / "Films").string()));
    // No arrow key was pressed since the folder was shown, so Enter takes Films itself and not its
    // parent entry.
    host.press(key(UIKey::Code::returnKey));
    ASSERT_EQ(picks->picked.size(), 1u);
    EXPECT_EQ(picks->picked[0][0].path(), (home / "Films").string());
    EXPECT_TRUE(picks->picked[0].size() == 1);
}

} // namespace

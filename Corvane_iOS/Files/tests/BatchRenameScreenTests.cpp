// The batch rename screen over real folders of the local provider: the rule rows per mode, the
// live preview, the save checks and the run's outcomes.
#include "ArdoFileProvider/Local/LocalFileProvider.h"
#include "Corvane_iOS/Files/Browser/BatchRename/BatchRenameCells.h"
#include "Corvane_iOS/Files/Browser/BatchRename/BatchRenameFileVC.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIMenu.h"

#include <set>

namespace {

// Works the rename screen as a user does, with taps and typed keys, over real files. A test
// creates files, lists them as file objects, presents the screen, picks a mode, types the rule's
// texts and saves. It then compares the preview cells or the folder on disk with the expected
// names, and reads the changed count, the shared alert and the presenter to tell how the run
// ended. The last test needs no presented screen: it checks only the source and target that a move
// gets for several drive kinds.
std::set<std::string> onDisk(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        out.insert(entry.path().filename().string());
    return out;
}

class BatchRenameScreenTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        registerAppInterfaceFiles();
        source = storeLocalSource();
        auto made = LocalFileProvider::make(URL::fileURLWithPath(documents, true));
        ASSERT_TRUE(made.ok());
        provider = *made;
        presenter = std::make_shared<UIViewController>();
        host.setRoot(presenter);
        host.drain();
    }
    void TearDown() override {
        // Only the fixture's own reference is dropped here; it goes before the provider that the
        // screen was made with.
        if (screen) {
            // The run's blocks hold the screen weakly: wait for them before it goes.
            screen.reset();
        }
        provider.reset();
        BrowserTest::TearDown();
    }

    // The items of the tree's top folder as the provider lists them, by name.
    FileObjects items(const std::vector<std::string>& wanted) {
        // The provider is rooted at documents and lists by a path relative to that, so the
        // absolute path of root is converted first.
        std::string relative = provider->relativePathOf(URL::fileURLWithPath(root.string(), true));
        FileObjects listed;
        bool done = false;
        provider->contentsOfDirectory(relative, [&](FileObjects contents, std::optional<NSError>) {
            DispatchQueue::main()->async([&, contents] {
                listed = contents;
                done = true;
            });
        });
        EXPECT_TRUE(MainLoop::runUntil([&] { return done; }, kWait));
        FileObjects out;
        // The outer loop runs over the wanted names, so the result keeps the caller's order, not
        // the listing's. Numbering depends on it: a.mkv, b.mkv, c.srt become Ep01, Ep02, Ep03 in
        // that order. A name that was not listed shows up as a size mismatch below.
        for (const auto& name : wanted)
            for (const auto& item : listed)
                if (item->name() == name) out.push_back(item);
        EXPECT_EQ(out.size(), wanted.size());
        return out;
    }

    void present(FileObjects objects) {
        screen = BatchRenameFileVC::make(std::move(objects), provider, account, true, source, nullptr, {});
        screen->changed = [this] { ++changedCalls; };
        presenter->present(screen, false);
        host.drain();
        host.advance(0.5);
    }

    // The screen's link to its table is weak, so this gives null once the table is gone; the
    // helpers that use it need a presented screen.
    std::shared_ptr<UITableView> table() { return screen->contentTableView.lock(); }

    // Reads the names from the cells of section 2, so it checks what is shown and not just what
    // the rule works out. A row without a cell or a content configuration reads as "?", which
    // makes the comparison fail at that position instead of crashing.
    std::vector<std::string> preview() {
        std::vector<std::string> out;
        for (int i = 0; i < static_cast<int>(screen->fileObjects.size()); ++i) {
            auto cell = table()->cellForRow(IndexPath(i, 2));
            out.push_back(cell && cell->contentConfiguration() ? cell->contentConfiguration()->text.value_or("") : "?");
        }
        return out;
    }

    // Section 1 holds the rule rows, and their numbers depend on the mode. Row 1 takes the added
    // text at first and the custom text when formatting, where row 2 takes the start number; the
    // two replacing modes search for row 0 and put in row 1. The result is null if the row is not
    // a text cell.
    std::shared_ptr<BatchRenameTextCell> textRow(int row) {
        return std::dynamic_pointer_cast<BatchRenameTextCell>(table()->cellForRow(IndexPath(row, 1)));
    }

    // Types into a rule row as the keyboard does: one key at a time.
    void typeInto(int row, const std::string& keys) {
        auto field = textRow(row)->contentTextLabel.lock();
        // The tap comes first so that the keys go to this field and not to one edited earlier.
        host.tap(*field);
        // One key is sent per char, so the text has to be plain ASCII. Each key passes the field's
        // own filter, which is how "1a" can leave just the digit.
        for (char c : keys)
            host.type(std::string(1, c));
        host.drain();
    }

    void chooseMode(const std::string& key) {
        // The mode's cell is the single row used in section 0. The menu entry is picked by its
        // localized title, so the key must be the one the menu itself uses.
        auto cell = std::dynamic_pointer_cast<BatchRenameMenuCell>(table()->cellForRow(IndexPath(0, 0)));
        ASSERT_TRUE(cell);
        host.tap(*cell->menuBtn.lock());
        ASSERT_TRUE(UIMenuView::current());
        UIMenuView::current()->choose(localized(key));
        host.drain();
    }

    void save() {
        // The button is found by its identifier, so renaming that identifier in the screen breaks
        // every test that saves.
        host.tap(*std::dynamic_pointer_cast<UIButton>(screen->view()->viewWithIdentifier("batchrename.save")));
        host.drain();
    }

    bool closed() { return presenter->presentedViewController() == nullptr; }
    // The alert is one object shared by the whole process, and having a superview is what tells
    // that it is up. Tests that raise it press one of its buttons before they end, so the next
    // test does not find it still showing.
    bool alertShown() { return CXAlert::shared()->superview() != nullptr; }

    FileSource source;
    std::shared_ptr<LocalFileProvider> provider;
    std::shared_ptr<UIViewController> presenter;
    std::shared_ptr<BatchRenameFileVC> screen;
    int changedCalls = 0;
};

TEST_F(BatchRenameScreenTest, RuleRowsAndPreviewFollowTheMode) {
    for (auto name : {"a.mkv", "b.mkv", "c.srt"})
        file(name, 1, 1);
    present(items({"a.mkv", "b.mkv", "c.srt"}));
    EXPECT_EQ(table()->headerLabel(0)->text(), localized("BatchRename.MenuType.Mode"));
    EXPECT_EQ(table()->headerLabel(2)->text(), localized("FileAction.BatchRename.Preview"));
    // The opening mode has two rule rows; formatting has four, as checked further down.
    EXPECT_EQ(screen->numberOfRowsInSection(*table(), 1), 2);
    typeInto(1, "[HD] ");
    EXPECT_EQ(preview(), (std::vector<std::string>{"[HD] a.mkv", "[HD] b.mkv", "[HD] c.srt"}));
    // The second line of a preview cell keeps the current name, so the user sees old and new
    // together.
    auto secondary = table()->cellForRow(IndexPath(0, 2))->contentConfiguration()->secondaryText;
    EXPECT_EQ(secondary, "a.mkv");
    host.saveSnapshot(screenshotPath("BatchRename-Add"));

    chooseMode("BatchRename.MenuType.Mode.Formatting");
    // The text typed in the previous mode must not carry over into this one.
    EXPECT_EQ(screen->addText, "");
    EXPECT_EQ(screen->numberOfRowsInSection(*table(), 1), 4);
    EXPECT_EQ(screen->namePositionType, BatchRenameNamePositionType::after);
    EXPECT_EQ(table()->footerLabel(1)->text(), localized("FileAction.BatchRename.FixedLengthLimit"));
    // No custom text yet: the names shown are the current ones.
    EXPECT_EQ(preview(), (std::vector<std::string>{"a.mkv", "b.mkv", "c.srt"}));
    // Counting starts at 1 with two digits and runs on across extensions: the third item is
    // Ep03.srt, not a new Ep01.srt. Each item keeps its own extension.
    typeInto(1, "Ep");
    EXPECT_EQ(preview(), (std::vector<std::string>{"Ep01.mkv", "Ep02.mkv", "Ep03.srt"}));
    // The field already holds the default 1, so the typed digit is added to it and gives 11; the
    // three items then become 11, 12 and 13.
    typeInto(2, "1a");  // the letter is refused, the digit taken
    EXPECT_EQ(screen->startIndexText, "11");
    EXPECT_EQ(textRow(2)->contentTextLabel.lock()->keyboardType, UITextField::KeyboardType::numberPad);
    EXPECT_EQ(preview(), (std::vector<std::string>{"Ep11.mkv", "Ep12.mkv", "Ep13.srt"}));
    host.saveSnapshot(screenshotPath("BatchRename-Formatting"));

    chooseMode("BatchRename.MenuType.Mode.Alernate");
    // Plain replacement covers the whole name with its extension: a.mkv becomes a.mp4, while c.srt
    // has no mkv in it and stays.
    typeInto(0, "mkv");
    typeInto(1, "mp4");
    EXPECT_EQ(preview(), (std::vector<std::string>{"a.mp4", "b.mp4", "c.srt"}));
    host.saveSnapshot(screenshotPath("BatchRename-Replace"));

    chooseMode("BatchRename.MenuType.Mode.RegularExpression");
    // The pattern matches only a text of exactly one character, so a match on a.mkv shows that
    // this mode looks at the name without its extension. $1 puts the letter back: a becomes xa,
    // and .mkv follows.
    typeInto(0, "^(.)$");
    typeInto(1, "x$1");
    EXPECT_EQ(preview(), (std::vector<std::string>{"xa.mkv", "xb.mkv", "xc.srt"}));
    host.saveSnapshot(screenshotPath("BatchRename-RegularExpression"));
}

TEST_F(BatchRenameScreenTest, TheDefaultRuleClosesWithoutRenaming) {
    file("a.mkv", 1, 1);
    present(items({"a.mkv"}));
    // Nothing was typed, so the new name equals the old one. The screen closes without calling
    // changed, and the browser has no reason to list again.
    save();
    host.advance(0.5);
    EXPECT_TRUE(closed());
    EXPECT_EQ(changedCalls, 0);
    EXPECT_EQ(onDisk(root), (std::set<std::string>{"a.mkv"}));
}

TEST_F(BatchRenameScreenTest, NumberingRenamesEveryFileThenCloses) {
    for (auto name : {"a.mkv", "b.mkv", "c.srt"})
        file(name, 1, 1);
    present(items({"a.mkv", "b.mkv", "c.srt"}));
    chooseMode("BatchRename.MenuType.Mode.Formatting");
    typeInto(1, "Ep");
    save();
    ASSERT_TRUE(MainLoop::runUntil([&] { return changedCalls == 1; }, kWait));
    // The changed callback comes first; the clock is then moved on so that the dismissal can
    // finish before closed is read.
    host.advance(0.5);
    EXPECT_TRUE(closed());
    EXPECT_FALSE(alertShown());
    EXPECT_EQ(onDisk(root), (std::set<std::string>{"Ep01.mkv", "Ep02.mkv", "Ep03.srt"}));
    EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::none);
}

TEST_F(BatchRenameScreenTest, APartialFailureReportsTheClashAndKeepsTheNewNames) {
    for (auto name : {"Show.720p.mkv", "Film.720p.mkv", "Other.mkv"})
        file(name, 1, 1);
    present(items({"Show.720p.mkv", "Film.720p.mkv", "Other.mkv"}));
    // Two names hold 720p and get new ones. Other.mkv does not, so its target is its own name,
    // which exists already: that item is reported as the clash while the other two stay renamed.
    chooseMode("BatchRename.MenuType.Mode.Alernate");
    typeInto(0, "720p");
    typeInto(1, "1080p");
    save();
    ASSERT_TRUE(MainLoop::runUntil([&] { return alertShown(); }, kWait));
    host.advance(0.5);
    EXPECT_EQ(CXAlert::shared()->titleLabel->text(), localized("Alert.Title.Failed"));
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("BatchRename.Alert.NameExists") + " (Other.mkv)");
    EXPECT_FALSE(closed());
    // After a partial failure the callback is held back while the screen is open; the close button
    // below brings the count to 1.
    EXPECT_EQ(changedCalls, 0);
    EXPECT_EQ(onDisk(root), (std::set<std::string>{"Show.1080p.mkv", "Film.1080p.mkv", "Other.mkv"}));
    // The screen now holds what the folder holds, so a second save starts from there.
    EXPECT_EQ(names(screen->fileObjects), (std::vector<std::string>{"Show.1080p.mkv", "Film.1080p.mkv", "Other.mkv"}));
    host.tap(*CXAlert::shared()->confirmBtn);
    host.advance(0.5);
    // Closing after a partial rename lets the browser list again.
    host.tap(*std::dynamic_pointer_cast<UIButton>(screen->view()->viewWithIdentifier("batchrename.close")));
    host.advance(0.5);
    EXPECT_TRUE(closed());
    EXPECT_EQ(changedCalls, 1);
}

TEST_F(BatchRenameScreenTest, NamesThatLeaveTheFolderAreRefusedBeforeAnythingMoves) {
    folder("Inner", 1);
    file("Inner/a.mkv", 1, 1);
    // The source is moved down to Inner, so that leaving the source's folder still lands inside
    // root, where the test can look for the file.
    source = LocalDBManager::shared().addFileSource("Inner", (root / "Inner").string(), account, std::nullopt).value();
    std::string relative = provider->relativePathOf(URL::fileURLWithPath((root / "Inner").string(), true));
    FileObjects listed;
    bool done = false;
    // The listing is done by hand because the items helper looks only at the top folder.
    provider->contentsOfDirectory(relative, [&](FileObjects contents, std::optional<NSError>) {
        DispatchQueue::main()->async([&, contents] { listed = contents, done = true; });
    });
    ASSERT_TRUE(MainLoop::runUntil([&] { return done; }, kWait));
    present(listed);
    chooseMode("BatchRename.MenuType.Mode.Alernate");
    typeInto(0, "a.mkv");
    // From Inner, x and the first .. cancel out, and the second .. climbs to root, so the target
    // would be root/a.mkv. The check further down that no such file exists covers exactly that
    // path.
    typeInto(1, "x/../../a.mkv");
    save();
    ASSERT_TRUE(MainLoop::runUntil([&] { return alertShown(); }, kWait));
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("BatchRename.Alert.InvalidName") + " (x/../../a.mkv)");
    EXPECT_EQ(onDisk(root / "Inner"), (std::set<std::string>{"a.mkv"}));
    EXPECT_FALSE(fs::exists(root / "a.mkv"));
    host.tap(*CXAlert::shared()->confirmBtn);
    host.advance(0.5);
}

TEST_F(BatchRenameScreenTest, HiddenNamesAskFirst) {
    file("_backup.mkv", 1, 1);
    present(items({"_backup.mkv"}));
    // A leading dot makes _backup.mkv into ._backup.mkv, a hidden name, and the screen asks before
    // it goes on.
    typeInto(1, ".");
    save();
    host.advance(0.5);
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("FileSource.Rename.HiddenFileExisted"));
    // Cancelling must leave both the file and the screen as they were. The typed rule stays too,
    // so the second save asks the same question again without any retyping.
    host.tap(*CXAlert::shared()->cancelBtn);
    host.advance(0.5);
    EXPECT_FALSE(closed());
    EXPECT_EQ(onDisk(root), (std::set<std::string>{"_backup.mkv"}));
    save();
    host.advance(0.5);
    host.tap(*CXAlert::shared()->confirmBtn);
    ASSERT_TRUE(MainLoop::runUntil([&] { return changedCalls == 1; }, kWait));
    EXPECT_EQ(onDisk(root), (std::set<std::string>{"._backup.mkv"}));
}

TEST_F(BatchRenameScreenTest, ARenamedPrivacyFolderLosesItsMark) {
    folder("Secret", 1);
    folder("Open", 1);
    // The order asked for makes objects[0] the Secret folder, the only one that gets a mark.
    auto objects = items({"Secret", "Open"});
    auto& db = LocalDBManager::shared();
    ASSERT_TRUE(db.addPrivacyFolder(objects[0]->realPath(), std::nullopt, source.id, account.id,
                                    FileSourceProviderType::Local, std::nullopt)
                    .ok());
    present(objects);
    typeInto(1, "Old ");
    save();
    ASSERT_TRUE(MainLoop::runUntil([&] { return changedCalls == 1; }, kWait));
    EXPECT_EQ(onDisk(root), (std::set<std::string>{"Old Secret", "Old Open"}));
    // The list must become empty: the mark on Secret is dropped, not moved to Old Secret. The wait
    // allows for a removal that ends after changed was called.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            auto left = db.fetchPrivacyFoldersOfSource(source.id);
            return left.ok() && left->empty();
        },
        kWait));
}

TEST(BatchRenameTargets, SourceAndTargetFollowTheDriveKind) {
    auto item = std::make_shared<FileObject>(std::nullopt, "ep1.mkv", "/Shows/Season 1/ep1.mkv");
    auto folder = std::make_shared<FileObject>(std::nullopt, "Season 1", "/Shows/Season 1");
    folder->setType(URLFileResourceType::directory);
    struct Case {
        FileSourceProviderType type;
        bool isRoot;
        std::string sourcePath;
        std::pair<std::string, std::string> expected;
    };
    // Three forms are expected. SMB and WebDAV take two full paths without the leading slash,
    // AliyunDrive and Drive189 keep the slash on the source and take the bare new name, and
    // Dropbox takes the source without the slash and the bare name.
    for (const auto& c : {Case{FileSourceProviderType::SMB, false, "/", {"Shows/Season 1/ep1.mkv", "Shows/Season 1/Ep01.mkv"}},
                          Case{FileSourceProviderType::WebDAV, true, "/Shows/Season 1/", {"Shows/Season 1/ep1.mkv", "Shows/Season 1/Ep01.mkv"}},
                          Case{FileSourceProviderType::AliyunDrive, false, "/", {"/Shows/Season 1/ep1.mkv", "Ep01.mkv"}},
                          Case{FileSourceProviderType::Drive189, true, "/", {"/Shows/Season 1/ep1.mkv", "Ep01.mkv"}},
                          Case{FileSourceProviderType::Dropbox, true, "", {"Shows/Season 1/ep1.mkv", "Ep01.mkv"}}}) {
        // The screen is built directly and never presented; the four fields set below are all that
        // this test gives it.
        auto vc = std::make_shared<BatchRenameFileVC>();
        FileSourceProvider account(UUID(), "account", c.type);
        FileSource source;
        source.path = c.sourcePath;
        source.providerType = c.type;
        vc->fileSourceProvider = account;
        vc->isSelectFileSource = c.isRoot;
        vc->selectedFileSource = source;
        // Items directly in a source have no folder object. The WebDAV case is one of these, and
        // its source path ends in a slash, which must not show up doubled in the target
        // Shows/Season 1/Ep01.mkv.
        vc->selectedFileFolderObject = c.isRoot ? nullptr : folder;
        EXPECT_EQ(vc->moveSourceAndTarget(*item, "Ep01.mkv"), c.expected) << rawValue(c.type);
    }
}

} // namespace

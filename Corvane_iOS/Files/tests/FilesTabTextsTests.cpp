// Every screen, menu and dialog of the Files tab, walked as a user opens them, shows texts and
// never a string-table key: a key the table lacks would stand there raw (it did on the file
// menu's "Delete"). A text counts as a key when it has a key's dotted shape and the table has no
// entry for it.
#include "Corvane_iOS/Files/FilesNC.h"
#include "Corvane_iOS/Files/Setup/AddFileProviderVC.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceAlert.h"
#include "Corvane_iOS/Files/Setup/FileProvidersAddListVC.h"
#include "Corvane_iOS/Files/Setup/FileProvidersVC.h"
#include "Corvane_iOS/Files/Sources/FileSourcesVC.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/KeyboardAvoidingAlert.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UITextField.h"

#include <regex>
#include <set>

namespace {

// The collect() overloads read texts from views, menus and screens and pass them to note(), which
// counts them and keeps those that are keys. look() and pressMenu() bring something up and collect
// it. Nothing fails on finding a key: the test checks the set at its end, so one run reports each
// key found on the whole walk.
class FilesTabTexts : public BrowserTest {
protected:
    // Stored accounts are removed after the base set-up, so the accounts list later shows those
    // that the test itself adds.
    void SetUp() override {
        BrowserTest::SetUp();
        if (auto all = LocalDBManager::shared().fetchFileSourceProviders(false))
            for (const auto& provider : *all)
                LocalDBManager::shared().deleteFileSourceProvider(provider.id);
        CXDefaults::set(true, "hasShowTutorialAlert");
    }
    // The overlays go first, while the host and its window are still there, and the base tears
    // down last.
    void TearDown() override {
        clearOverlays();
        CXDefaults::set(std::nullopt, "hasShowTutorialAlert");
        BrowserTest::TearDown();
    }

    // Both halves are needed. "Menu.Edit" has the shape, and counts only if looking it up gives it
    // back unchanged. "b.mkv" starts in lower case and "Movies" has no dot, so neither is taken
    // for a key.
    static bool isKey(const std::string& text) {
        // Static, so the pattern is compiled once and not for each text of the walk.
        static const std::regex shape(R"(^[A-Z][A-Za-z0-9_]*(\.[A-Za-z0-9_]+)*\.[A-Z][A-Za-z0-9_]*$)");
        return std::regex_match(text, shape) && localized(text) == text;
    }
    // The place is part of the entry, so a key seen in two places is listed twice, while one seen
    // again in the same place is listed once. The counter goes up for empty texts and repeats too.
    void note(const std::string& text, const std::string& where) {
        if (isKey(text)) keys.insert(text + " (" + where + ")");
        ++texts;
    }
    // A hidden view ends its branch, so texts that the user cannot see at that moment are not
    // read.
    void collect(const UIView& view, const std::string& where) {
        if (view.isHidden()) return;
        if (auto label = dynamic_cast<const UILabel*>(&view)) note(label->text(), where);
        if (auto button = dynamic_cast<const UIButton*>(&view))
            if (auto title = button->currentTitle()) note(*title, where);
        // The placeholder is read even when the field holds text, as it would show once the field
        // is emptied.
        if (auto field = dynamic_cast<const UITextField*>(&view)) {
            note(field->text().value_or(""), where);
            note(field->placeholder, where);
        }
        for (const auto& sub : view.subviews())
            collect(*sub, where);
    }
    // Read from the menu's model and not from the screen, so the texts of submenus count without
    // being opened. The recursion keeps the same place name for nested groups.
    void collect(const UIMenu& menu, const std::string& where) {
        note(menu.title, where);
        for (const auto& action : menu.allActions()) {
            note(action->title, where);
            note(action->subtitle, where);
        }
        for (const auto& group : menu.inlineMenus)
            collect(*group, where);
        for (const auto& group : menu.menus)
            collect(*group, where);
    }
    // Covers what the view walk may not reach, above all the menus behind bar buttons, which are
    // read here without being opened.
    void collect(const UIViewController& screen, const std::string& where) {
        note(screen.title, where);
        for (const auto* items : {&screen.navigationItem.leftBarButtonItems,
                                  &screen.navigationItem.rightBarButtonItems, &screen.toolbarItems})
            for (const auto& item : *items) {
                if (item->title) note(*item->title, where);
                if (item->menu) collect(*item->menu, where + " bar menu");
            }
    }
    // What the window shows now, the screens' bars and menus with it.
    void look(const std::string& where, const UIViewController* screen = nullptr) {
        // Time is advanced first so that a push or a fade has come to rest. The walk starts at the
        // window, which takes in alerts and menus lying over the screen.
        host.advance(0.5);
        collect(*host.window(), where);
        if (screen) collect(*screen, where);
    }
    // The menu a long press on a point opens, then closed.
    void pressMenu(CGPoint at, const std::string& where) {
        host.longPress(at, 0.8);
        host.advance(0.5);
        // A fatal assertion leaves only this helper, so after a failure here the test goes on with
        // its next step.
        auto shown = UIMenuView::current();
        ASSERT_TRUE(shown) << where;
        // Read twice on purpose: once from the model, and once through look() as the menu's views
        // show it.
        collect(*shown->menu(), where);
        look(where);
        shown->dismiss();
        host.advance(0.5);
    }
    void clearOverlays() {
        // Loops over a copy, because removing a view changes the window's own list of subviews.
        for (const auto& view : std::vector<std::shared_ptr<UIView>>(host.window()->subviews()))
            if (std::dynamic_pointer_cast<KeyboardAvoidingAlert>(view) ||
                std::dynamic_pointer_cast<CXAlert>(view) || std::dynamic_pointer_cast<UIMenuView>(view))
                view->removeFromSuperview();
        host.advance(0.5);
    }
    // The row must exist, as its rect is used without a test. The result is in window coordinates,
    // which is what the host's long press takes.
    CGPoint rowCentre(UITableView& table, int row, int section = 0) {
        auto frame = *table.rectForRow(IndexPath(row, section));
        return table.convert(CGPoint{frame.midX(), frame.midY()}, host.window().get());
    }

    std::set<std::string> keys;
    int texts = 0;
};

// One navigation stack is walked from the sources list through the accounts and their forms, then
// back to the root and into a folder. Each dialog is closed before the next step, or its texts
// would be collected again under the wrong place.
TEST_F(FilesTabTexts, NoScreenMenuOrDialogOfTheFilesTabShowsAStringKey) {
    // Two files make two entries at the top level, b.mkv and the folder "season", which is the
    // count expected of the browser later.
    file("b.mkv", 10, 1);
    file("season/e01.mkv", 10, 2);
    const auto local = storeLocalSource();
    const auto localAccount = account;
    // Three remote kinds and the local source make the four sources awaited below, so the source
    // menus are read for different kinds of account.
    for (auto kind :
         {FileSourceProviderType::SMB, FileSourceProviderType::WebDAV, FileSourceProviderType::AliyunDrive}) {
        auto stored =
            LocalDBManager::shared().addFileSourceProvider(kind, title(kind), std::nullopt, std::nullopt);
        ASSERT_TRUE(stored.ok());
        ASSERT_TRUE(LocalDBManager::shared()
                        .addFileSource(title(kind) + " films", "/films", *stored, std::nullopt)
                        .ok());
    }

    // The sources list, its menus, edit mode and its dialogs.
    auto files = FilesNC::make();
    navigation = files;
    host.setRoot(files);
    host.drain();
    auto sources = std::dynamic_pointer_cast<FileSourcesVC>(files->viewControllers().front());
    ASSERT_TRUE(sources);
    // The list is fetched off the main queue.
    ASSERT_TRUE(MainLoop::runUntil([&] { return sources->fileSourceList.size() == 4; }, kWait));
    look("sources list", sources.get());
    // Each source's menu is built and read directly, while only the first row is also pressed to
    // see a menu on screen.
    for (const auto& source : sources->fileSourceList)
        collect(*sources->contextMenu(source), "source menu");
    if (!sources->resourcesTableView->isHidden())
        pressMenu(rowCentre(*sources->resourcesTableView, 0), "source pressed menu");
    sources->beginEditingMode();
    look("sources editing", sources.get());
    sources->endEditingMode();
    sources->openVideoLink();
    look("open video link");
    clearOverlays();
    for (const auto& action : sources->contextMenu(sources->fileSourceList.front())->allActions())
        if (action->title == localized("Menu.FileSource.Rename")) action->perform();
    look("rename source");
    clearOverlays();
    sources->handleTipsBarItemAction();
    look("tutorial");
    clearOverlays();
    sources->openLocalVideo();
    look("open local video");
    // The picker is a presented screen and not an overlay of the window, so clearOverlays() would
    // not take it down.
    if (auto picker =
            std::dynamic_pointer_cast<UIDocumentPickerViewController>(sources->presentedViewController()))
        picker->cancel();
    host.advance(0.5);

    // The accounts, the kinds and every kind's form.
    sources->addFileSourceAction();
    host.advance(0.5);
    auto providers = std::dynamic_pointer_cast<FileProvidersVC>(files->topViewController());
    ASSERT_TRUE(providers);
    look("accounts", providers.get());
    pressMenu(rowCentre(*providers->listTableView, 0), "account menu");
    providers->showAddList();
    host.advance(0.5);
    auto kinds = std::dynamic_pointer_cast<FileProvidersAddListVC>(files->topViewController());
    ASSERT_TRUE(kinds);
    look("add list", kinds.get());
    for (const auto& group : FileProvidersAddListVC::groups())
        for (auto kind : group.types) {
            if (kind == FileSourceProviderType::otherDrives) continue;
            auto form = AddFileProviderVC::make(kind, std::nullopt, false);
            // Set before the form is pushed, so that what the form shows does not depend on the
            // network of the machine running the test.
            form->networkStatus = [] { return NetworkStatusType::offline; };
            files->pushViewController(form, false);
            look("form " + rawValue(kind), form.get());
            files->popViewController(false);
            host.drain();
        }
    auto dialog = loadFromNib<AddFileSourceAlert>();
    ASSERT_TRUE(dialog);
    dialog->show(localAccount, "season", std::nullopt, (root / "season").string());
    look("add-source dialog");
    dialog->cancelAction();
    // The folder is opened from the sources list, so the accounts screens are taken off the stack
    // first.
    files->popToRootViewController(false);
    host.drain();

    // A folder's browser, its menus (a drive that trashes too), edit mode and rename.
    size_t index = 0;
    // The local source is found by its id, as the order of the list is not relied on. If it is
    // missing, the index ends equal to the size and the assertion stops the test before it is
    // used.
    while (index < sources->fileSourceList.size() && sources->fileSourceList[index].id != local.id)
        ++index;
    ASSERT_LT(index, sources->fileSourceList.size());
    sources->openFileSource(index);
    host.advance(0.5);
    auto browser = std::dynamic_pointer_cast<FilesBrowserVC>(files->topViewController());
    ASSERT_TRUE(browser);
    ASSERT_TRUE(MainLoop::runUntil([&] { return !browser->isLoading; }, kWait));
    ASSERT_EQ(names(browser->fileObjects).size(), 2u);
    look("browser", browser.get());
    for (const auto& menu : {browser->moreMenu(), browser->sortMenu(), browser->filterMenu(),
                             browser->displayTypeMenu(), browser->visibilityMenu()})
        collect(*menu, "browser menu");
    if (!browser->listTableView->isHidden())
        pressMenu(rowCentre(*browser->listTableView, 0), "file pressed menu");
    for (const auto& item : browser->fileObjects)
        collect(*browser->contextMenu(item, local), "file menu " + item->name());
    // The provider is swapped for a copy with a drive's type, so the menus are built as for a
    // drive while the files stay local. Only menus are read in between, and the saved provider is
    // put back before the browser is looked at again.
    const auto saved = browser->fileSourceProvider;
    auto trashing = *saved;
    trashing.type = FileSourceProviderType::AliyunDrive;
    browser->fileSourceProvider = trashing;
    for (const auto& item : browser->fileObjects)
        collect(*browser->contextMenu(item, local), "drive file menu " + item->name());
    browser->enterEditingMode();
    // Selecting needs edit mode, and the toolbar is brought up to date by hand after this
    // selection from code, before its menu is read.
    browser->listTableView->selectRow(IndexPath(0, 0), false);
    browser->updateSelectionToolbar();
    collect(*browser->bottomActionMenu(), "drive selection menu");
    browser->fileSourceProvider = saved;
    // The same selection is read a second time under the local provider, so both forms of the menu
    // are covered.
    collect(*browser->bottomActionMenu(), "selection menu");
    look("browser editing", browser.get());
    browser->doneEditingAction();
    browser->showRenameAlert(browser->fileObjects.front());
    look("rename file");
    clearOverlays();

    // Without this, a walk that read nothing would leave the set of keys empty and pass.
    EXPECT_GT(texts, 100) << "the walk saw the screens";
    // The lambda runs only when the expectation fails, since gtest evaluates the streamed message
    // only then.
    EXPECT_TRUE(keys.empty()) << [&] {
        std::string all;
        for (const auto& key : keys)
            all += "\n  " + key;
        return "texts that are keys:" + all;
    }();
}

} // namespace

/*
 * Shows the file sources as a table or a grid and handles opening, sorting, editing, enabling and
 * deleting them, as well as playing a single link or local file. Both views read the one
 * fileSourceList, which loadFileSources replaces on the main queue after a background fetch.
 * Changes to the data are written to the database first and then fetched again, so the list is not
 * edited in place. Menus are built from the state of the moment and have to be rebuilt when the
 * list, the sort or the display type changes. isInEditing decides which bar items and buttons are
 * shown.
 */
#include "Corvane_iOS/Files/Sources/FileSourcesVC.h"

#include "Corvane_iOS/Files/Setup/FileProvidersVC.h"
#include "ArdoFileProvider/Core/FileObject.h"
#include "Corvane_iOS/Files/Sources/CXBookMark.h"
#include "Platform/Foundation/NSFileCoordinator.h"
#include "Platform/Foundation/URLBookmark.h"
#include "Platform/UIKit/UIViewControllerTransitioning.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Files/FileListViews.h"
#include "Corvane_iOS/SharedUI/SelectedCountTitleLabel.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserGridCell.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserListCell.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserVC.h"
#include "Corvane_iOS/Files/Sources/RenameFileSourceAlert.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/SharedUI/OpenVideoLinkAlert.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// The round add button over a list of sources.
constexpr double kAddButtonSide = 56;
} // namespace

// On a phone 390 points wide the result is (390 - 28 - 16) / 3, rounded down to 115. On a pad the
// column and gap counts are scaled by the window's share of the screen: a landscape window 597
// wide on a screen of 1194 has a share of 0.5 and gives (597 - 28 - 36) / 5, rounded down to 106.
// Orientations other than the two landscape ones use the portrait counts.
CGSize FileSourcesVC::gridItemSize(const UICollectionView& collectionView) {
    const bool pad = UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad;
    double share = 1;
    if (pad)
        if (auto window = KitFoundation::mainWindow()) {
            const double screen = UIScreen::main()->bounds().width();
            // Without a window or a screen width the share stays 1, which also avoids a division
            // by zero.
            if (screen > 0) share = window->bounds().width() / screen;
        }
    const auto orientation = CXUtils::currentDeviceOrientation();
    const bool landscape = orientation == UIDeviceOrientation::landscapeLeft ||
                           orientation == UIDeviceOrientation::landscapeRight;
    const double columns = pad ? (landscape ? 10 : 8) : 3;
    const double gaps = pad ? (landscape ? 9 : 7) : 2;
    // 8 points per gap, against a spacing of 6: the rest is left over in each row.
    const double width =
        std::floor((collectionView.bounds().width() - 28 - share * gaps * 8) / (share * columns));
    return {width, 128};
}

// ---- Making ---------------------------------------------------------------------------------

std::shared_ptr<FileSourcesVC> FileSourcesVC::make() {
    ensureInterfaceFilesRegistered();
    return std::shared_ptr<FileSourcesVC>(new FileSourcesVC());
}

// The initialiser of a function's static runs once, even under concurrent calls. It also registers
// the accounts screen, which addFileSourceAction asks for by name and which in turn registers the
// add list.
void FileSourcesVC::registerInterfaceFile() {
    static const bool once = [] {
        UIStoryboard::registerViewController(
            "Files", "FileSourcesVC", [] { return make(); }, true);
        FileProvidersVC::registerInterfaceFile();
        return true;
    }();
    (void)once;
}

// Needs an object already owned by a shared_ptr; shared_from_this throws otherwise, so this cannot
// be used in the constructor.
std::weak_ptr<FileSourcesVC> FileSourcesVC::weakSelf() {
    return std::static_pointer_cast<FileSourcesVC>(shared_from_this());
}

bool FileSourcesVC::showsGrid() {
    return FileListViews::showsGrid();
}

// ---- Bar items ------------------------------------------------------------------------------

std::shared_ptr<UIBarButtonItem> FileSourcesVC::doneBtnItem() {
    // Made on first use and then kept, so later changes to title or enabled state reach the item
    // that is on screen. The action holds the screen weakly because the screen owns the item.
    if (!doneBtnItem_) {
        auto weak = weakSelf();
        doneBtnItem_ = FileListViews::makeDoneItem([weak] {
            if (auto self = weak.lock()) self->doneEditingAction();
        });
    }
    return doneBtnItem_;
}

std::shared_ptr<UIBarButtonItem> FileSourcesVC::selectAllItem() {
    if (!selectAllItem_) {
        auto weak = weakSelf();
        selectAllItem_ = FileListViews::makeSelectAllItem([weak] {
            if (auto self = weak.lock()) self->handleSelectAllAction();
        });
    }
    return selectAllItem_;
}

std::shared_ptr<UILabel> FileSourcesVC::selectCountLabel() {
    if (!selectCountLabel_) selectCountLabel_ = makeSelectedCountTitleLabel();
    return selectCountLabel_;
}

std::shared_ptr<UIBarButtonItem> FileSourcesVC::selectCountLabelItem() {
    if (!selectCountLabelItem_) selectCountLabelItem_ = UIBarButtonItem::make(selectCountLabel());
    return selectCountLabelItem_;
}

std::shared_ptr<UIBarButtonItem> FileSourcesVC::deleteActionItem() {
    if (!deleteActionItem_) {
        deleteActionItem_ = UIBarButtonItem::make(localized("Menu.FileSource.Delete"), nullptr, nullptr);
        deleteActionItem_->tintColor = UIColor::systemRed();
        // Starts disabled, as nothing is selected yet; updateSelectionToolbar enables it from one
        // selected source on.
        deleteActionItem_->isEnabled = false;
        auto weak = weakSelf();
        deleteActionItem_->action = [weak] {
            if (auto self = weak.lock()) self->handleDeleteFileSourceAction();
        };
    }
    return deleteActionItem_;
}

std::shared_ptr<UIBarButtonItem> FileSourcesVC::tipsBarItem() {
    if (!tipsBarItem_) {
        tipsBarItem_ = UIBarButtonItem::make(localized("LumoraTurorial.Title"), nullptr, nullptr);
        auto weak = weakSelf();
        tipsBarItem_->action = [weak] {
            if (auto self = weak.lock()) self->handleTipsBarItemAction();
        };
    }
    return tipsBarItem_;
}

// ---- Menus ----------------------------------------------------------------------------------

std::shared_ptr<UIMenu> FileSourcesVC::displayTypeMenu() {
    auto weak = weakSelf();
    auto choose = [weak](int value) {
        return [weak, value](UIAction&) {
            // Stored before applyDisplayType, which is given no value of its own. The items are
            // rebuilt afterwards because the check mark is set when the menu is made.
            CXDefaults::set(value, "fileListDisplayType");
            if (auto self = weak.lock()) {
                self->applyDisplayType();
                self->updateNavigationItems();
            }
        };
    };
    auto grid = UIAction::make(localized("ListDisplayType.Grid.Title"), "square.grid.2x2", 0, choose(0));
    auto list = UIAction::make(localized("ListDisplayType.List.Title"), "list.bullet", 0, choose(1));
    (showsGrid() ? grid : list)->state = UIAction::State::on;
    return UIMenu::make("", {grid, list});
}

// A stored number outside 0 to 4 falls back to 0, so the result can index the five titles of
// sortMenu. Another sort type means changing this range, the titles and the loop there together.
int FileSourcesVC::currentSortType() {
    const auto stored = CXDefaults::integer("fileSourceSortType", 0);
    return stored >= 0 && stored <= 4 ? int(stored) : 0;
}

bool FileSourcesVC::isSortDescending() {
    return CXDefaults::integer("fileSourceSortOrderType", 0) == 1;
}

std::shared_ptr<UIMenu> FileSourcesVC::sortMenu() {
    static constexpr const char* titles[] = {"FileSource.SortType.DateAdded",
                                             "FileSource.SortType.DateModified", "FileSource.SortType.Name",
                                             "FileSource.SortType.ProviderType", "FileSource.SortType.State"};
    auto weak = weakSelf();
    const int current = currentSortType();
    std::vector<std::shared_ptr<UIAction>> actions;
    // The position of a title in the array is the value stored for that sort, so reordering the
    // array would change the meaning of stored choices.
    for (int type = 0; type < 5; ++type) {
        auto action = UIAction::make(localized(titles[type]),
                                     type == current ? (isSortDescending() ? "arrow.down" : "arrow.up") : "",
                                     0, [weak, type](UIAction&) {
                                         if (auto self = weak.lock()) self->applySortType(type);
                                     });
        if (type == current) action->state = UIAction::State::on;
        actions.push_back(action);
    }
    return UIMenu::make(localized("Menu.Sort"), actions);
}

// Choosing a different sort starts it in descending order (1); choosing the current one again
// flips the order. From type 2 descending, another tap on 2 stores 0, ascending, while a tap on 3
// stores 3 descending.
void FileSourcesVC::applySortType(int type) {
    const int current = currentSortType();
    const int order = type != current ? 1 : (isSortDescending() ? 0 : 1);
    // The old type and order were read above, before these writes replace them. Both are stored
    // before the fetch, since loadFileSources takes no sort argument.
    CXDefaults::set(order, "fileSourceSortOrderType");
    CXDefaults::set(type, "fileSourceSortType");
    updateNavigationItems();
    loadFileSources();
}

// Edit and the sort submenu appear only when there are sources, so a menu built for an empty list
// is out of date once one arrives; loadFileSources rebuilds it through updateNavigationItems.
std::shared_ptr<UIMenu> FileSourcesVC::addMenu() {
    auto weak = weakSelf();
    std::vector<std::shared_ptr<UIAction>> actions{
        UIAction::make(localized("File.Title.AddEditSource"), "plus", 0,
                       [weak](UIAction&) {
                           if (auto self = weak.lock()) self->addFileSourceAction();
                       }),
        UIAction::make(localized("File.Title.OpenVideoLink"), "link.badge.plus", 0,
                       [weak](UIAction&) {
                           if (auto self = weak.lock()) self->openVideoLink();
                       }),
        UIAction::make(localized("File.Title.OpenLocalVideo"), "doc.badge.plus", 0,
                       [weak](UIAction&) {
                           if (auto self = weak.lock()) self->openLocalVideo();
                       })};
    if (!fileSourceList.empty())
        actions.push_back(UIAction::make(localized("Menu.Edit"), "pencil", 0, [weak](UIAction&) {
            if (auto self = weak.lock()) self->beginEditingMode();
        }));
    auto menu = UIMenu::make("", actions);
    if (!fileSourceList.empty()) menu->menus.push_back(sortMenu());
    menu->menus.push_back(displayTypeMenu());
    return menu;
}

// ---- Life cycle -----------------------------------------------------------------------------

void FileSourcesVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    // The views have to exist before the observer is added, because a refresh fills them.
    setupViews();
    auto weak = weakSelf();
    auto center = NotificationCenter::defaultCenter();
    observers_.emplace_back(
        center, center->addObserver(kFileSourceChanged, nullptr, nullptr, [weak](const Notification&) {
            if (auto self = weak.lock()) self->refreshResourceList();
        }));
    showTutorialAlertIfNeeded();
}

// Builds the table, the grid, the empty state and the add buttons, and adds them back to front.
// The empty state lies over both lists and the round button is added last, so it stays on top.
void FileSourcesVC::setupViews() {
    title = localized("FileSource.Title");
    auto root = view();
    const auto bounds = root->bounds();
    navigationItem.leftBarButtonItems = {tipsBarItem()};
    navigationItem.rightBarButtonItems = {
        UIBarButtonItem::make(std::nullopt, UIImage::named("ic_menu_item"), addMenu())};

    std::tie(resourcesTableView, resourcesCollectionView) =
        FileListViews::make(bounds, std::static_pointer_cast<FileSourcesVC>(shared_from_this()));

    // The empty state: the folder image and a line on how to add a source.
    emptyStackView = std::make_shared<UIView>(bounds);
    auto image = std::make_shared<UIImageView>(UIImage::named("ic_filesource_empty"));
    image->setFrame({bounds.width() / 2 - 50, bounds.height() / 2 - 110, 100, 100});
    image->autoresizingMask =
        UIViewAutoresizing::flexibleLeftMargin | UIViewAutoresizing::flexibleRightMargin |
        UIViewAutoresizing::flexibleTopMargin | UIViewAutoresizing::flexibleBottomMargin;
    auto text = UILabel::make();
    text->setText(localized("Placeholder.Files"));
    text->setNumberOfLines(0);
    text->textAlignment = NSTextAlignment::center;
    text->textColor = UIColor::secondaryLabel();
    text->setFrame({24, bounds.height() / 2, bounds.width() - 48, 60});
    text->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleTopMargin |
                             UIViewAutoresizing::flexibleBottomMargin;
    // Adding a source is one click away without the menu: a button in the empty state, and a
    // round one over the list or grid once there are sources.
    auto weak = weakSelf();
    auto add = [weak](UIControl&) {
        if (auto self = weak.lock()) self->addFileSourceAction();
    };
    emptyAddButton = UIButton::make();
    emptyAddButton->accessibilityIdentifier = "files.addSource";
    emptyAddButton->setTitle(localized("FileSource.Add.Title"));
    // In a view 800 high the image spans 290 to 390, the text 400 to 460 and this button 464 to
    // 508.
    emptyAddButton->setFrame({bounds.width() / 2 - 100, bounds.height() / 2 + 64, 200, 44});
    emptyAddButton->autoresizingMask = UIViewAutoresizing::flexibleLeftMargin | UIViewAutoresizing::flexibleRightMargin |
                                       UIViewAutoresizing::flexibleTopMargin | UIViewAutoresizing::flexibleBottomMargin;
    emptyAddButton->addTarget(add, UIControlEvents::touchUpInside);
    emptyStackView->addSubview(image);
    emptyStackView->addSubview(text);
    emptyStackView->addSubview(emptyAddButton);
    // Hidden until the first fetch answers; otherwise the empty state would flash while the
    // sources are still being read.
    emptyStackView->setHidden(true);
    addSourceButton = UIButton::make(UIButton::ButtonType::custom);
    addSourceButton->accessibilityIdentifier = "files.addSourceFloating";
    addSourceButton->accessibilityLabel = localized("FileSource.Add.Title");
    addSourceButton->setImage(UIImage::systemImage("plus", 22));
    addSourceButton->setTintColor(UIColor::white());
    addSourceButton->setBackgroundColor(UIColor::named("MainTintColor").value_or(UIColor::systemBlue()));
    // Half of the 56-point side, which makes the square button a circle.
    addSourceButton->layer().cornerRadius = kAddButtonSide / 2;
    addSourceButton->addTarget(add, UIControlEvents::touchUpInside);
    addSourceButton->setHidden(true);

    for (const std::shared_ptr<UIView>& v :
         {std::static_pointer_cast<UIView>(resourcesTableView),
          std::static_pointer_cast<UIView>(resourcesCollectionView), emptyStackView}) {
        v->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
        root->addSubview(v);
    }
    root->addSubview(addSourceButton);
    // The two flexible spaces take up equal shares of the free width, keeping the count between
    // the select and delete items.
    toolbarItems = {selectAllItem(), UIBarButtonItem::make(UIBarButtonItem::SystemItem::flexibleSpace),
                    selectCountLabelItem(), UIBarButtonItem::make(UIBarButtonItem::SystemItem::flexibleSpace),
                    deleteActionItem()};
}

void FileSourcesVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false, animated);
    // Applied on each appearance, so a display type stored while another screen was in front takes
    // effect here.
    applyDisplayType();
    loadFileSources();
}

void FileSourcesVC::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    // Leaving the screen ends editing, so the selection toolbar is not left showing for the next
    // screen.
    endEditingMode();
}

void FileSourcesVC::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    if (!resourcesTableView) return;
    // Below the navigation bar and clear of the tab bar.
    const auto area = FileListViews::layOut(*view(), *resourcesTableView, *resourcesCollectionView, 0);
    emptyStackView->setFrame(area);
    // With an area ending at 390, 844 and a bottom inset of 83, the button's origin is 314, 685:
    // 20 points from the right edge and 20 above the inset.
    addSourceButton->setFrame({area.maxX() - kAddButtonSide - 20,
                               area.maxY() - view()->safeAreaInsets().bottom - kAddButtonSide - 20, kAddButtonSide,
                               kAddButtonSide});
}

// The grid gets its editing state here only while it is the view on display.
void FileSourcesVC::setEditing(bool editing, bool animated) {
    UIViewController::setEditing(editing, animated);
    if (showsGrid() && resourcesCollectionView) FileListViews::setGridEditing(*resourcesCollectionView, editing);
}

void FileSourcesVC::loadFileSources() {
    auto weak = weakSelf();
    // Fetches overlap (a sort chosen twice, a change announced meanwhile): only the latest one's
    // answer is shown, so an older, slower fetch cannot bring back the previous order.
    const uint64_t generation = ++loadGeneration_;
    DispatchQueue::global()->async([weak, generation] {
        auto fetched = LocalDBManager::shared().fetchAllFileSources();
        // A failed fetch is treated as an empty list, so the empty state appears.
        std::vector<FileSource> sources = fetched ? *fetched : std::vector<FileSource>{};
        DispatchQueue::main()->async([weak, generation, sources = std::move(sources)] {
            auto self = weak.lock();
            // The views are created when the view loads, so an answer that finds no loaded view
            // has nothing to fill.
            if (!self || !self->isViewLoaded() || generation != self->loadGeneration_) return;
            self->fileSourceList = sources;
            // Both views are reloaded although one is hidden, so switching between grid and list
            // needs no new fetch.
            self->resourcesTableView->reloadData();
            self->resourcesCollectionView->reloadData();
            self->emptyStackView->setHidden(!self->fileSourceList.empty());
            self->updateAddSourceButton();
            self->updateNavigationItems();
        });
    });
}

void FileSourcesVC::applyDisplayType() {
    if (resourcesTableView) FileListViews::applyDisplayType(*resourcesTableView, *resourcesCollectionView);
}

void FileSourcesVC::updateNavigationItems() {
    // During editing the Done item stands in this place; a fetch that finishes meanwhile must not
    // put the menu over it. endEditingMode sets the menu again.
    if (isInEditing) return;
    navigationItem.rightBarButtonItems = {
        UIBarButtonItem::make(std::nullopt, UIImage::named("ic_menu_item"), addMenu())};
    // The navigation bar shows the items of the top screen, so it is refreshed only when that is
    // this one.
    if (auto* navigation = navigationController();
        navigation && navigation->topViewController().get() == this)
        navigation->updateBar();
}

// Queued even when the caller is already on the main thread, so the fetch starts after the code
// that posted the change has returned.
void FileSourcesVC::refreshResourceList() {
    auto weak = weakSelf();
    DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->loadFileSources();
    });
}

// Tolerates a missing button, because endEditingMode calls it before checking whether the view was
// loaded.
void FileSourcesVC::updateAddSourceButton() {
    if (addSourceButton) addSourceButton->setHidden(fileSourceList.empty() || isInEditing);
}

void FileSourcesVC::addFileSourceAction() {
    auto storyboard = UIStoryboard::named("Files");
    auto next = storyboard ? storyboard->instantiateViewController("FileProvidersVC") : nullptr;
    if (!next) return;
    if (auto* navigation = navigationController()) navigation->pushViewController(next, true);
}

namespace {

// The tutorial is a web page: where the desktop has nothing to show it in, the user hears so
// and reads its address, instead of a button that does nothing.
void openTutorialPage(const char* addressKey) {
    // The address is itself a localized text, so it can differ by language; one that does not
    // parse as a URL opens nothing.
    const std::string address = localized(addressKey);
    auto url = URL::string(address);
    if (!url) return;
    UIApplication::shared().open(*url, [address](bool opened) {
        if (opened) return;
        DispatchQueue::main()->async([address] {
            CXAlert::show(std::nullopt, localized("LumoraTurorial.NoBrowser") + "\n" + address, CXAlertType::error,
                          std::nullopt, std::nullopt, std::nullopt, false);
        });
    });
}

} // namespace

void FileSourcesVC::showTutorialAlertIfNeeded() {
    // The flag lives in the defaults, so the greeting is not shown again at later launches.
    if (CXDefaults::boolForKey("hasShowTutorialAlert", false)) return;
    CXAlert::show(std::nullopt, localized("LumoraTurorial.NewUser.Title"), CXAlertType::info,
                  localized("LumoraTurorial.NewUser.ViewTutorial"), localized("LumoraTurorial.NewUser.Skip"),
                  std::nullopt, true, [] { openTutorialPage("LumoraTurorial.Beginners.URL"); });
    // Stored when shown, whatever the user then chooses.
    CXDefaults::set(true, "hasShowTutorialAlert");
}

void FileSourcesVC::handleTipsBarItemAction() { openTutorialPage("LumoraTurorial.FileSource.URL"); }

// ---- Edit mode ------------------------------------------------------------------------------

void FileSourcesVC::beginEditingMode() {
    // Set first: updateAddSourceButton reads it to hide the round button, and
    // updateNavigationItems reads it to leave the Done item in place.
    isInEditing = true;
    updateAddSourceButton();
    navigationItem.rightBarButtonItems = {doneBtnItem()};
    if (auto* navigation = navigationController()) navigation->setToolbarHidden(false, true);
    FileListViews::setEditing(*this, *resourcesTableView, *resourcesCollectionView, true);
    // Called last, after the lists have entered edit mode, so that the count, the select title and
    // the delete item match the selection they start with.
    updateSelectionToolbar();
}

// Also runs when no editing was under way, as on each disappearance, so its steps have to be
// harmless when repeated. The menu is set directly and the bar is refreshed only for the top
// screen.
void FileSourcesVC::endEditingMode() {
    isInEditing = false;
    updateAddSourceButton();
    if (!isViewLoaded()) return;
    FileListViews::setEditing(*this, *resourcesTableView, *resourcesCollectionView, false);
    navigationItem.rightBarButtonItems = {
        UIBarButtonItem::make(std::nullopt, UIImage::named("ic_menu_item"), addMenu())};
    if (auto* navigation = navigationController()) {
        navigation->setToolbarHidden(true, true);
        if (navigation->topViewController().get() == this) navigation->updateBar();
    }
}

void FileSourcesVC::doneEditingAction() {
    endEditingMode();
}

void FileSourcesVC::updateSelectionToolbar() {
    if (!isViewLoaded()) return;
    const size_t count = FileListViews::selectedCount(*resourcesTableView, *resourcesCollectionView);
    char text[128];
    // The localized text is used as the format for one int, so each translation has to keep a
    // matching placeholder. Output longer than 127 bytes is cut to fit.
    std::snprintf(text, sizeof text, localized("MenuEdit.SelectedCount").c_str(), int(count));
    selectCountLabel()->setText(text);
    // With three sources, three selected offers to deselect all, and two selected offers to select
    // all.
    selectAllItem()->title =
        localized(count == fileSourceList.size() ? "MenuEdit.DeselectAll" : "MenuEdit.SelectAll");
    deleteActionItem()->isEnabled = count >= 1;
    if (auto* navigation = navigationController();
        navigation && navigation->topViewController().get() == this)
        navigation->updateBar();
}

// Returns copies, so the caller can delete sources while the list changes. The selection is read
// from the view on display, by item in the grid and by row in the table, and an index past the end
// of the list is dropped.
std::vector<FileSource> FileSourcesVC::selectedFileSources() const {
    std::vector<FileSource> selected;
    if (!resourcesTableView) return selected;
    const bool grid = showsGrid();
    for (const auto& index : grid ? resourcesCollectionView->indexPathsForSelectedItems()
                                  : resourcesTableView->indexPathsForSelectedRows()) {
        const size_t position = size_t(grid ? index.item : index.row());
        if (position < fileSourceList.size()) selected.push_back(fileSourceList[position]);
    }
    return selected;
}

void FileSourcesVC::handleSelectAllAction() {
    // The lists are dereferenced next and exist only once the view is loaded.
    loadViewIfNeeded();
    const size_t selected = FileListViews::selectedCount(*resourcesTableView, *resourcesCollectionView);
    // The last argument is true when everything was already selected, the same comparison that
    // sets the item's title.
    FileListViews::toggleSelectAll(*resourcesTableView, *resourcesCollectionView, selected == fileSourceList.size());
    updateSelectionToolbar();
}

void FileSourcesVC::handleDeleteFileSourceAction() {
    auto weak = weakSelf();
    CXAlert::show(std::nullopt, localized("FileSourceProvider.Delete.Msg"), CXAlertType::warning,
                  std::nullopt, std::nullopt, std::nullopt, true, [weak] {
                      if (auto self = weak.lock()) self->deleteSelectedFileSources();
                  });
}

void FileSourcesVC::deleteSelectedFileSources() {
    // The selection has to be read before editing ends, since leaving edit mode does not keep it.
    // The fetch comes last and shows the list without the deleted sources.
    for (const auto& source : selectedFileSources())
        LocalDBManager::shared().deleteFileSource(source.id);
    endEditingMode();
    loadFileSources();
}

// ---- Opening --------------------------------------------------------------------------------

void FileSourcesVC::openFileSource(size_t index) {
    if (index >= fileSourceList.size()) return;
    const auto& source = fileSourceList[index];
    auto provider = LocalDBManager::shared().fetchFileSourceProvider(source.providerId);
    // A failed lookup and a missing account are treated alike: the browser opens without a
    // provider.
    auto browser = FilesBrowserVC::make(source, provider ? *provider : std::nullopt, nullptr, true);
    browser->hidesBottomBarWhenPushed = false;
    if (auto* navigation = navigationController()) navigation->pushViewController(browser, true);
}

void FileSourcesVC::openVideoLink() {
    auto alert = loadFromNib<OpenVideoLinkAlert>();
    if (!alert) return;
    auto weak = weakSelf();
    // The text is parsed only when the dialog hands it over; one that is not a valid URL is
    // ignored. playLocalVideo serves links too, since it just passes a URL to the launcher.
    alert->opened = [weak](const std::string& link) {
        auto url = URL::string(link);
        auto self = weak.lock();
        if (!url || !self) return;
        self->playLocalVideo(*url);
    };
    alert->show();
}

void FileSourcesVC::openLocalVideo() {
    std::vector<UTType> types;
    // Extensions for which the system has no type derived from plain data are left out of the
    // filter.
    for (const auto& extension : FileObjectVocabulary::videoExtensions())
        if (auto type = UTType::fromFilenameExtension(extension, UTType::data())) types.push_back(*type);
    // The second argument asks for the original file and not a copy, so its access has to be
    // opened before it is read.
    auto picker = std::make_shared<UIDocumentPickerViewController>(types, false);
    picker->delegate = std::static_pointer_cast<FileSourcesVC>(shared());
    picker->allowsMultipleSelection = false;
    picker->shouldShowFileExtensions = true;
    // A video is looked for first where the desktop keeps videos.
    const auto places = FileChooserPlaceSources::system();
    // Falls back to the home folder, and with neither known the picker chooses its own starting
    // place.
    if (auto videos = places.userFolder("VIDEOS")) picker->directoryURL = URL::fileURLWithPath(*videos);
    else if (!places.home.empty()) picker->directoryURL = URL::fileURLWithPath(places.home);
    present(picker, true);
}

void FileSourcesVC::documentPickerDidPickDocumentsAtURLs(UIDocumentPickerViewController& picker,
                                                         const std::vector<URL>& urls) {
    if (urls.empty()) return;
    auto weak = weakSelf();
    std::weak_ptr<UIViewController> weakPicker = picker.shared();
    // A failed coordination is ignored: nothing was picked that can be read.
    NSFileCoordinator().coordinateReadingItemAtURL(urls.front(), 0, [weak, weakPicker](const URL& url) {
        // The access stays open while the file plays; the bookmark brings it back later.
        if (!startAccessingSecurityScopedResource(url)) return;
        CXBookMark::shared().saveBookMarks({url});
        // Presentation belongs on the main queue, and the screen and the picker are looked up
        // again there because either may have gone.
        DispatchQueue::main()->async([weak, weakPicker, url] {
            auto play = [weak, url] {
                if (auto self = weak.lock()) self->playLocalVideo(url);
            };
            // The player is presented once the picker has left: a screen presents one at a time.
            auto leaving = weakPicker.lock();
            auto* coordinator = leaving ? leaving->transitionCoordinator() : nullptr;
            // When the picker is still leaving, the completion starts playback; without a running
            // transition, or when it does not accept the block, the call below starts it at once.
            if (coordinator && coordinator->animateAlongsideTransition([](const auto&) {},
                                                                       [play](const auto&) { play(); }))
                return;
            play();
        });
    });
}

void FileSourcesVC::playLocalVideo(const URL& url) {
    PlayLauncher::shared().startPlayURL(shared(), false, URLPlayRequest(url));
}

// ---- Table and grid -------------------------------------------------------------------------

std::string FileSourcesVC::providerName(const FileSource& source) {
    auto provider = LocalDBManager::shared().fetchFileSourceProvider(source.providerId);
    return provider && *provider ? (*provider)->name : std::string();
}

// An enabled source has one icon per provider type for both views; a disabled one loses its type
// icon and takes the variant made for the grid or the list.
std::string FileSourcesVC::iconName(const FileSource& source, bool grid) {
    if (source.isEnable) return enabledIconName(source.providerType);
    return grid ? "ic_filesource_grid_disable" : "ic_filesource_list_disable";
}

int FileSourcesVC::numberOfRowsInSection(UITableView&, int) {
    return int(fileSourceList.size());
}

std::shared_ptr<UITableViewCell> FileSourcesVC::cellForRowAt(UITableView& tableView,
                                                             const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<FilesBrowserListCell>(
        tableView.dequeueReusableCell("FilesBrowserListCell"));
    // This form of dequeue can come back empty, and the cast gives null for another cell type; a
    // blank cell is returned in both cases.
    if (!cell) return std::make_shared<UITableViewCell>();
    const size_t row = size_t(indexPath.row());
    if (row < fileSourceList.size()) {
        const auto& source = fileSourceList[row];
        cell->typeImgView->setImage(UIImage::named(iconName(source, false)));
        cell->nameLabel->setText(source.name);
        cell->detailLabel->setText(providerName(source));
    }
    // A reused cell keeps its interaction, so one is attached only when none is alive.
    if (!cell->menuInteraction.lock()) {
        auto interaction = UIContextMenuInteraction::make(weakSelf());
        interaction->attach(cell->contentView());
        cell->menuInteraction = interaction;
    }
    return cell;
}

std::optional<double> FileSourcesVC::heightForHeaderInSection(UITableView&, int) {
    return 18;
}

void FileSourcesVC::didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) {
    // During editing a tap only changes the selection, so the row must stay selected and the
    // toolbar follows it.
    if (tableView.isEditing()) return updateSelectionToolbar();
    tableView.deselectRow(indexPath, true);
    openFileSource(size_t(indexPath.row()));
}

void FileSourcesVC::didDeselectRowAt(UITableView& tableView, const IndexPath&) {
    if (tableView.isEditing()) updateSelectionToolbar();
}

int FileSourcesVC::numberOfItemsInSection(UICollectionView&, int) {
    return int(fileSourceList.size());
}

std::shared_ptr<UICollectionViewCell> FileSourcesVC::cellForItemAt(UICollectionView& collectionView,
                                                                   const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<FilesBrowserGridCell>(
        collectionView.dequeueReusableCell("FilesBrowserGridCell", indexPath));
    if (!cell) return std::make_shared<UICollectionViewCell>();
    const size_t item = size_t(indexPath.item);
    if (item < fileSourceList.size()) {
        const auto& source = fileSourceList[item];
        cell->typeImgView->setImage(UIImage::named(iconName(source, true)));
        cell->nameLabel->setText(source.name);
        cell->detailLabel->setText(providerName(source));
    }
    cell->isEditing = isEditing();
    // A reused cell may still carry the look of a selected item, so selection and mark are reset
    // on each use.
    cell->setSelected(false);
    if (cell->selectedImgView) cell->selectedImgView->setHidden(!isEditing());
    if (!cell->menuInteraction.lock()) {
        auto interaction = UIContextMenuInteraction::make(weakSelf());
        interaction->attach(cell->contentView());
        cell->menuInteraction = interaction;
    }
    return cell;
}

void FileSourcesVC::didSelectItemAt(UICollectionView&, const IndexPath& indexPath) {
    // The grid asks the controller for the editing state, whereas the table callbacks ask the
    // table.
    if (isEditing()) return updateSelectionToolbar();
    openFileSource(size_t(indexPath.item));
}

void FileSourcesVC::didDeselectItemAt(UICollectionView&, const IndexPath&) {
    if (isEditing()) updateSelectionToolbar();
}

// ---- Context menu ---------------------------------------------------------------------------

std::shared_ptr<UIContextMenuConfiguration>
FileSourcesVC::configurationForMenuAtLocation(UIContextMenuInteraction& interaction, CGPoint location) {
    // No menu during editing, when presses belong to selecting.
    if (isInEditing || !resourcesTableView) return nullptr;
    auto* view = interaction.view();
    if (!view) return nullptr;
    const bool grid = showsGrid();
    UIView* list = grid ? static_cast<UIView*>(resourcesCollectionView.get())
                        : static_cast<UIView*>(resourcesTableView.get());
    // The press is given in the coordinates of the cell's content view, while the index lookup
    // expects those of the list.
    const auto point = view->convert(location, list);
    auto index =
        grid ? resourcesCollectionView->indexPathForItem(point) : resourcesTableView->indexPathForRow(point);
    if (!index) return nullptr;
    const size_t position = size_t(grid ? index->item : index->row());
    if (position >= fileSourceList.size()) return nullptr;
    std::printf("contextMenuInteraction at IndexPath: [%d, %d]\n", index->section,
                grid ? index->item : index->row());
    // The menu works on this copy, so a reload while it is open cannot shift it to another source.
    const FileSource source = fileSourceList[position];
    auto weak = weakSelf();
    return UIContextMenuConfiguration::make(std::nullopt, nullptr, [weak, source](const auto&) {
        auto self = weak.lock();
        return self ? self->contextMenu(source) : nullptr;
    });
}

// Builds the actions for the source as it was when pressed. Disable and delete ask first, while
// refresh, rename and enable act directly.
std::shared_ptr<UIMenu> FileSourcesVC::contextMenu(const FileSource& source) {
    auto weak = weakSelf();
    auto refresh =
        UIAction::make(localized("Preferences.Resource.Refresh"), "arrow.clockwise", 0, [source](UIAction&) {
            MediaScrapper::shared().refreshMediaItemFiles(source, std::nullopt, std::nullopt);
        });
    auto rename = UIAction::make(localized("Menu.FileSource.Rename"), "pencil", 0, [source](UIAction&) {
        if (auto alert = loadFromNib<RenameFileSourceAlert>()) alert->show(source);
    });
    auto toggle = UIAction::make(
        localized(source.isEnable ? "Menu.FileSource.Disable" : "Menu.FileSource.Enable"),
        source.isEnable ? "nosign" : "checkmark.circle", 0, [weak, source](UIAction&) {
            // The write runs in the background and the fetch is queued after it, so the list shows
            // the new state. The copy's isEnable decides the direction, matching the title the
            // user tapped.
            auto apply = [weak, source] {
                DispatchQueue::global()->async([weak, source] {
                    if (source.isEnable)
                        LocalDBManager::shared().disableFileSource(source.id);
                    else
                        LocalDBManager::shared().enableFileSource(source.id);
                    DispatchQueue::main()->async([weak] {
                        if (auto self = weak.lock()) self->loadFileSources();
                    });
                });
            };
            // Disabling takes the source's videos out of the library: it asks
            // first, as Delete does; enabling brings them back and needs no question.
            if (!source.isEnable) return apply();
            CXAlert::show(std::nullopt, localized("FileSourceProvider.Disable.Msg"), CXAlertType::warning,
                          localized("Menu.FileSource.Disable"), std::nullopt, std::nullopt, true, apply);
        });
    auto remove = UIAction::make(localized("Menu.FileSource.Delete"), "trash",
                                 UIMenuElementAttributes::destructive, [weak, source](UIAction&) {
                                     CXAlert::show(std::nullopt, localized("FileSourceProvider.Delete.Msg"),
                                                   CXAlertType::warning, std::nullopt, std::nullopt,
                                                   std::nullopt, true, [weak, source] {
                                                       // The confirmed deletion goes ahead even if the
                                                       // screen has gone; only the new fetch depends on it.
                                                       LocalDBManager::shared().deleteFileSource(source.id);
                                                       if (auto self = weak.lock()) self->loadFileSources();
                                                   });
                                 });
    return UIMenu::make("", {refresh, rename, toggle, remove});
}

// The search screen's set-up, life cycle, search, ordering, lists, menus, taps and empty views.
#include "Corvane_iOS/Search/HomeSearchVC.h"

#include "Platform/UIKit/UIApplication.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Detail/MediaDetailVC.h"
#include "Corvane_iOS/Home/MediaListCell.h"
#include "Corvane_iOS/Lists/ListsInterfaceFiles.h"
#include "Corvane_iOS/Lists/MediaGridCell.h"
#include "Corvane_iOS/Lists/MediaListVC.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/Model/LibrarySorting.h"
#include "Corvane_iOS/SharedUI/PosterGridItemSize.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UITextField.h"

#include <cfloat>

// Loads and wires the search screen, then turns the field's text into sorted lists. A search goes
// from the field through startSearch to the database, returns on the main queue in
// handleSearchResults, is sorted on a background queue in sortAndReload and only then reaches the
// two result vectors the lists read. Searches and sorts carry separate running numbers, and an
// answer whose number is no longer the latest is dropped. Display type and sorting live in the
// app's settings, while the choice between media and people belongs to the screen.
std::vector<CorvaneSearchType> allCorvaneSearchTypes() {
    return {CorvaneSearchType::media, CorvaneSearchType::casts};
}

std::string title(CorvaneSearchType type) {
    return localized(type == CorvaneSearchType::media ? "Search.Type.Media" : "Search.Type.Casts");
}

HomeSearchVC::HomeSearchVC() = default;

// shared_from_this needs a shared_ptr that already owns the screen, so neither this nor weakSelf
// may be called from the constructor.
std::shared_ptr<HomeSearchVC> HomeSearchVC::self() {
    return std::static_pointer_cast<HomeSearchVC>(shared_from_this());
}

// For closures stored in the screen's own views, menus and queued blocks: a strong pointer there
// would make a cycle or prolong the screen's life.
std::weak_ptr<HomeSearchVC> HomeSearchVC::weakSelf() {
    return self();
}

// Reads the setting afresh at each call, so the screen keeps no copy that could fall out of step
// with it.
bool HomeSearchVC::showsGrid() {
    return CXSettings::mediaListDisplayType() == ListDisplayType::grid;
}

// ---- Screen ---------------------------------------------------------------------------------

void HomeSearchVC::loadView() {
    // Has to come before instantiate, which looks the nib up by the name registered here.
    registerHomeSearchInterfaceFile();
    auto views = UINib::instantiate("HomeSearchVC");
    // Without a view tree the base class supplies a plain view and all outlets stay null, which is
    // why the methods below check them before use.
    if (views.empty()) return UIViewController::loadView();
    auto root = views.front();
    setView(root);
    // A tag that is absent or sits on another class gives a null outlet, not an error; setupViews
    // then leaves the whole screen unwired.
    listTableView = std::dynamic_pointer_cast<UITableView>(root->viewWithTag(1));
    listCollectionView = std::dynamic_pointer_cast<UICollectionView>(root->viewWithTag(2));
    castsListCollectionView = std::dynamic_pointer_cast<UICollectionView>(root->viewWithTag(3));
    searchTextField = std::dynamic_pointer_cast<UITextField>(root->viewWithTag(4));
    searchHeaderView = root->viewWithTag(5);
    listDisplayTypeBtn = std::dynamic_pointer_cast<UIButton>(root->viewWithTag(6));
    editBtn = std::dynamic_pointer_cast<UIButton>(root->viewWithTag(7));
    doneBtn = std::dynamic_pointer_cast<UIButton>(root->viewWithTag(8));
    cancelBtn = std::dynamic_pointer_cast<UIButton>(root->viewWithTag(9));
}

void HomeSearchVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    setupViews();
    // Comes after the set-up so that one of the two media lists is hidden from the start.
    applyDisplayType();
}

void HomeSearchVC::setupViews() {
    // All or nothing: with one of the nine views absent, no data source, menu or action is
    // connected.
    if (!listTableView || !listCollectionView || !castsListCollectionView || !searchTextField || !searchHeaderView ||
        !listDisplayTypeBtn || !editBtn || !doneBtn || !cancelBtn)
        return;
    auto me = self();
    auto weak = weakSelf();
    // The header stays hidden until a search with a non-empty text has finished;
    // handleSearchResults shows it.
    searchHeaderView->setHidden(true);
    doneBtn->setHidden(true);
    castsListCollectionView->dataSource = me;
    castsListCollectionView->delegate = me;
    castsListCollectionView->registerNib(MediaGridCell::className, MediaGridCell::className);
    castsListCollectionView->setHidden(true);
    listTableView->dataSource = me;
    listTableView->delegate = me;
    // Together these let taps in edit mode select rows, and more than one of them, for the bulk
    // actions.
    listTableView->allowsSelectionDuringEditing = true;
    listTableView->allowsMultipleSelectionDuringEditing = true;
    listTableView->registerNib(MediaListCell::className, MediaListCell::className);
    listCollectionView->dataSource = me;
    listCollectionView->delegate = me;
    listCollectionView->registerNib(MediaGridCell::className, MediaGridCell::className);
    // Gives a list its empty view. The flag chooses between the wording for people and for media,
    // and the closure runs again on later reloads, so the text follows the current search text.
    auto attach = [weak](UIScrollView& list, bool casts) {
        auto empty = EmptyStateView::make();
        empty->configure = [weak, casts](EmptyStateView& v) {
            auto screen = weak.lock();
            if (!screen) return;
            if (casts) screen->emptyCastsResultView(v);
            else screen->emptyMediaResultView(v);
        };
        // The two classes are told apart at run time. The other branch casts without a check, so
        // only tables and collection views may be passed in.
        if (auto* table = dynamic_cast<UITableView*>(&list)) table->setEmptyStateView(empty);
        else static_cast<UICollectionView&>(list).setEmptyStateView(empty);
        // Configures the view once now, before any search, when the empty search text leaves title
        // and image blank.
        empty->reload();
    };
    attach(*listCollectionView, false);
    attach(*listTableView, false);
    attach(*castsListCollectionView, true);
    editBtn->menu = editButtonMenu();
    // Makes a plain tap open the menu, where a UIKit button would otherwise need a long press.
    editBtn->showsMenuAsPrimaryAction = true;
    // The two flexible spaces share the spare width, which keeps the count between the select-all
    // item on the left and the actions on the right.
    toolbarItems = {selectAllItem(), UIBarButtonItem::make(UIBarButtonItem::SystemItem::flexibleSpace),
                    selectCountLabelItem(), UIBarButtonItem::make(UIBarButtonItem::SystemItem::flexibleSpace),
                    bottomActionItem()};
    // This is the search path for an on-screen keyboard: Return ends editing, and the end of
    // editing searches. Leaving the field in any other way searches as well.
    searchTextField->addTarget(
        [weak](UIControl& sender) {
            if (auto screen = weak.lock()) screen->searchDidEnd(static_cast<UITextField&>(sender));
        },
        UIControlEvents::editingDidEnd);
    // Return ends editing to put an on-screen keyboard away. With none (the desktop's hardware
    // keyboard) there is nothing to put away: Return searches and the field keeps the focus, so
    // that the user can refine the text at once.
    searchTextField->shouldReturn = [](UITextField&) { return UIApplication::shared().softwareKeyboardHeight > 0; };
    searchTextField->addTarget(
        [weak](UIControl& sender) {
            auto screen = weak.lock();
            auto text = static_cast<UITextField&>(sender).text();
            // With an on-screen keyboard, Return already searches through the end of editing.
            // Without this check one key press would start two searches.
            if (!screen || UIApplication::shared().softwareKeyboardHeight > 0 || !text) return;
            screen->searchKey = *text;
            screen->startSearch();
        },
        UIControlEvents::primaryActionTriggered);
    listDisplayTypeBtn->addTarget(
        [weak](UIControl&) {
            if (auto screen = weak.lock()) screen->switchListDisplayTypeAction();
        },
        UIControlEvents::touchUpInside);
    doneBtn->addTarget(
        [weak](UIControl&) {
            if (auto screen = weak.lock()) screen->doneBtnAction();
        },
        UIControlEvents::touchUpInside);
    cancelBtn->addTarget(
        [weak](UIControl&) {
            if (auto screen = weak.lock()) screen->cancelAction();
        },
        UIControlEvents::touchUpInside);
}

void HomeSearchVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // The display setting may have been changed on another screen since this one was last shown.
    applyDisplayType();
    if (auto* navigation = navigationController()) {
        // The field and the cancel button take the place of the navigation bar, and the toolbar
        // belongs to edit mode.
        navigation->setNavigationBarHidden(true, animated);
        navigation->setToolbarHidden(true, animated);
    }
}

void HomeSearchVC::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // Runs at each appearance, so the field takes the focus again when the user comes back from a
    // detail page.
    if (searchTextField) searchTextField->becomeFirstResponder();
}

void HomeSearchVC::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    // Tile sizes follow rotation and size changes.
    if (listCollectionView) listCollectionView->collectionViewLayout().invalidateLayout();
}

void HomeSearchVC::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    if (!searchTextField || !searchHeaderView || !cancelBtn) return;
    // Field and cancel button where the bar would be; the header bar below them; the lists
    // fill the rest, the people grid over the media lists.
    const CGRect safe = view()->safeAreaFrame();
    // Worked example, safe area 390 wide and a cancel title 50 wide: the button gets max(60, 58) =
    // 60 and starts at 390 - 16 - 60 = 314. The field starts at 16 and is 390 - 32 - 60 - 8 = 290
    // wide, so it ends at 306, 8 before the button.
    const double cancelWidth = std::max(60.0, cancelBtn->intrinsicContentSize().width + 8);
    searchTextField->setFrame({16, safe.minY() + 6, safe.width() - 32 - cancelWidth - 8, 36});
    cancelBtn->setFrame({safe.maxX() - 16 - cancelWidth, safe.minY() + 6, cancelWidth, 36});
    // 48 is the field's 36 with 6 above and 6 below. With the safe area starting at 47, the header
    // lies at 95 and the lists begin at 135.
    const double headerTop = safe.minY() + 48;
    searchHeaderView->setFrame({0, headerTop, view()->bounds().width(), 40});
    const double listTop = headerTop + 40;
    // The lists run to the bottom of the view, not of the safe area. The clamp keeps the height
    // from going negative in a very short view.
    const CGRect lists{0, listTop, view()->bounds().width(), std::max(0.0, view()->bounds().height() - listTop)};
    for (const std::shared_ptr<UIView>& list : {std::static_pointer_cast<UIView>(listTableView),
                                                std::static_pointer_cast<UIView>(listCollectionView),
                                                std::static_pointer_cast<UIView>(castsListCollectionView)})
        if (list) list->setFrame(lists);
    const double w = searchHeaderView->bounds().width();
    double right = w - 12;
    // Placed from right to left, with hidden buttons taking no room, so Done moves to the right
    // edge in edit mode. In a header 390 wide with both other buttons at the minimum of 36, edit
    // starts at 378 - 36 = 342 and display at 338 - 36 = 302.
    for (const auto& button : {doneBtn, editBtn, listDisplayTypeBtn}) {
        if (!button || button->isHidden()) continue;
        const double bw = std::max(36.0, button->intrinsicContentSize().width + 12);
        right -= bw;
        button->setFrame({right, 2, bw, 36});
        right -= 4;
    }
}

// Touches just the two media lists. The people grid lies above them and has its own switch in
// updateViewsForSearchType.
void HomeSearchVC::applyDisplayType() {
    if (!listTableView || !listCollectionView || !listDisplayTypeBtn) return;
    const bool grid = showsGrid();
    listTableView->setHidden(grid);
    listCollectionView->setHidden(!grid);
    listDisplayTypeBtn->setImage(UIImage::named(grid ? "ic_filesource_switch_grid" : "ic_filesource_switch_list"));
}

void HomeSearchVC::switchListDisplayTypeAction() {
    // Stored as a setting, so the choice outlives this screen. No reload is needed: sortAndReload
    // reloads the hidden list along with the visible one.
    CXSettings::setMediaListDisplayType(showsGrid() ? ListDisplayType::list : ListDisplayType::grid);
    applyDisplayType();
}

// Showing people means uncovering the grid that lies over the media lists, which keep their own
// state below. The display button is hidden because people have no table form.
void HomeSearchVC::updateViewsForSearchType() {
    if (!listDisplayTypeBtn || !castsListCollectionView || !editBtn) return;
    const bool casts = searchType == CorvaneSearchType::casts;
    listDisplayTypeBtn->setHidden(casts);
    castsListCollectionView->setHidden(!casts);
    // The menu's entries depend on the search type, so a new one is built after each change.
    editBtn->menu = editButtonMenu();
    view()->setNeedsLayout();
}

void HomeSearchVC::cancelAction() {
    if (auto* navigation = navigationController()) navigation->popViewController(true);
}

// ---- Searching ------------------------------------------------------------------------------

void HomeSearchVC::searchDidEnd(UITextField& sender) {
    // Only the end of editing searches, never typing.
    if (auto text = sender.text()) {
        // An empty text is still searched, which hides the header again; a null text leaves the
        // last search as it is.
        searchKey = *text;
        startSearch();
    }
    sender.resignFirstResponder();
}

void HomeSearchVC::startSearch() {
    // Marks this search as the latest. If search 2 starts while search 1 is running, the answer to
    // 1 finds searchNumber_ at 2 and is dropped.
    const uint64_t number = ++searchNumber_;
    // Counts searches and sorts under way. Each increment is matched on the main queue by
    // handleSearchResults or by the end of sortAndReload.
    ++inFlight_;
    auto weak = weakSelf();
    // The context runs its blocks in order, so searches finish in the order they started.
    LocalDBManager::shared().searchMediaItemsAsync(
        searchKey, [weak, number](std::vector<DisplayMediaItem> media, std::vector<MediaItemPersonInfo> casts) {
            // The screen's fields are touched on the main queue only, so the answer is moved there
            // before the number is checked.
            DispatchQueue::main()->async([weak, number, media = std::move(media), casts = std::move(casts)]() mutable {
                if (auto screen = weak.lock()) screen->handleSearchResults(number, std::move(media), std::move(casts));
            });
        });
}

void HomeSearchVC::handleSearchResults(uint64_t number, std::vector<DisplayMediaItem> media,
                                       std::vector<MediaItemPersonInfo> casts) {
    // Lowered before the number is compared, because an outdated search has finished too and must
    // not stay counted.
    --inFlight_;
    if (number != searchNumber_) return;
    // Only people matched: show them. The screen never switches back by itself.
    if (media.empty() && !casts.empty()) {
        searchType = CorvaneSearchType::casts;
        updateViewsForSearchType();
    }
    // Follows the search text, not the number of hits: a search that found nothing keeps the
    // header, and with it the menu to change the search type.
    if (searchHeaderView) searchHeaderView->setHidden(searchKey.empty());
    view()->setNeedsLayout();
    // People travel along with the media so that both vectors change in the same step, after the
    // sort.
    sortAndReload(std::move(media), std::move(casts));
}

// A function that may be set from outside and is called with the sort's number on the background
// queue, just before sorting. It is empty by default and shared by all search screens.
std::function<void(uint64_t)>& HomeSearchVC::sortWillRun() {
    static std::function<void(uint64_t)> hook;
    return hook;
}

void HomeSearchVC::sortAndReloadResults() {
    // Sorts a copy, so the lists can go on reading the current results meanwhile. The absent
    // second argument means that the people stay as they are.
    sortAndReload(searchMediaResults, std::nullopt);
}

void HomeSearchVC::sortAndReload(std::vector<DisplayMediaItem> media,
                                 std::optional<std::vector<MediaItemPersonInfo>> casts) {
    // Works like the search number, but for sorts. Two quick choices in the sort menu may start
    // sorts 4 and 5; when 4 ends it finds sortNumber_ at 5 and changes nothing.
    const uint64_t number = ++sortNumber_;
    ++inFlight_;
    // Type and order are read here and captured, so a setting changed during the sort cannot mix
    // into it; that change starts a sort of its own.
    const auto sortType = CXSettings::mediaSortType();
    const auto order = CXSettings::mediaSortOrderType();
    auto weak = weakSelf();
    DispatchQueue::global()->async([weak, number, media = std::move(media), casts = std::move(casts), sortType,
                                    order]() mutable {
        if (auto& hook = sortWillRun()) hook(number);
        // dateAdded keeps this order (descending) or reverses it.
        auto sorted = sortDisplayMediaItems(sortedNewestFileFirst(std::move(media)), sortType, order);
        DispatchQueue::main()->async([weak, number, sorted = std::move(sorted), casts = std::move(casts)]() mutable {
            auto screen = weak.lock();
            if (!screen) return;
            // As with searches, an outdated sort is counted as finished before it is dropped.
            --screen->inFlight_;
            if (number != screen->sortNumber_) return;
            screen->searchMediaResults = std::move(sorted);
            // Present after a search and absent after a mere new sort, which must not clear the
            // people.
            if (casts) screen->searchCastsResults = std::move(*casts);
            for (const auto& list : {screen->listCollectionView, screen->castsListCollectionView})
                if (list) list->reloadData();
            if (screen->listTableView) {
                // Has to come before the table's reload, which lays the rows out with the new
                // height.
                screen->updateRowHeight();
                screen->listTableView->reloadData();
            }
            // Needed even when the count did not change: the empty views' wording and image depend
            // on the search text as well.
            screen->refreshEmptyViews();
        });
    });
}

void HomeSearchVC::updateRowHeight() {
    // Measuring every row would make a row per result of thousands: rows take the height a row
    // of the first result needs at the table's width.
    if (!listTableView || searchMediaResults.empty()) return;
    // One cell is kept as a measuring template and reused for later results. If its nib gives
    // none, the table keeps the row height it had.
    if (!rowTemplate_) {
        auto views = UINib::instantiate(MediaListCell::className);
        rowTemplate_ = views.empty() ? nullptr : std::dynamic_pointer_cast<MediaListCell>(views.front());
    }
    if (!rowTemplate_) return;
    rowTemplate_->setDisplayMediaItem(searchMediaResults.front());
    // The height of 0 is a placeholder in the request: the width is given and the cell answers
    // with the height it needs.
    listTableView->rowHeight = rowTemplate_->sizeThatFits({listTableView->bounds().width(), 0}).height;
    // With the estimate equal to the real height, the content size does not shift while scrolling.
    listTableView->estimatedRowHeight = listTableView->rowHeight;
}

void HomeSearchVC::refreshEmptyViews() {
    for (const auto& list : {listCollectionView, castsListCollectionView})
        if (list) list->reloadEmptyState();
    if (listTableView) listTableView->reloadEmptyState();
}

void HomeSearchVC::emptyMediaResultView(EmptyStateView& view) {
    view.setSpacing(16);
    view.setVerticalOffset(-36);
    view.allowsScroll = false;
    view.titleLabel()->setFont(UIFont::boldSystemFont(16));
    view.titleLabel()->textColor = UIColor::named("TextColor").value_or(UIColor::label());
    // Before the first search, and after a search for nothing, the screen stays blank instead of
    // claiming that there are no hits.
    view.titleLabel()->setText(searchKey.empty() ? "" : localized("Home.Title.Corvane.Media.Empty"));
    view.detailLabel()->setText("");
    view.imageView()->setImage(searchKey.empty() ? nullptr : UIImage::named("ic_filesource_failed"));
}

void HomeSearchVC::emptyCastsResultView(EmptyStateView& view) {
    // Takes over spacing, fonts and image from the media version and replaces the title alone, so
    // a change of style there shows here too.
    emptyMediaResultView(view);
    view.titleLabel()->setText(searchKey.empty() ? "" : localized("Home.Title.Corvane.Casts.Empty"));
}

// ---- Menus ----------------------------------------------------------------------------------

std::shared_ptr<UIMenu> HomeSearchVC::searchTypeMenu() {
    std::vector<std::shared_ptr<UIAction>> actions;
    auto weak = weakSelf();
    for (auto type : allCorvaneSearchTypes()) {
        auto action = UIAction::make(::title(type), {}, 0, [weak, type](UIAction&) {
            if (auto screen = weak.lock()) screen->chooseSearchType(type);
        });
        // The check mark is fixed when the menu is built, which is one reason why a change of type
        // must build the menu anew.
        if (type == searchType) action->state = UIAction::State::on;
        actions.push_back(action);
    }
    return UIMenu::make(localized("Search.Type"), std::move(actions), UIMenuOptions::displayInline);
}

void HomeSearchVC::chooseSearchType(CorvaneSearchType type) {
    // Both result lists are already there: no new search.
    searchType = type;
    // Comes after the assignment, since the visible views and the new menu are both derived from
    // searchType.
    updateViewsForSearchType();
}

std::shared_ptr<UIMenu> HomeSearchVC::sortMenu() {
    const auto current = CXSettings::mediaSortType();
    const bool ascending = CXSettings::mediaSortOrderType() == MediaSortOrderType::ascending;
    std::vector<std::shared_ptr<UIAction>> actions;
    auto weak = weakSelf();
    for (auto type : settingsEnumAllCases<MediaSortType>()) {
        auto action = UIAction::make(::title(type), {}, 0, [weak, type](UIAction&) {
            if (auto screen = weak.lock()) screen->chooseSortType(type);
        });
        if (type == current) {
            action->state = UIAction::State::on;
            // Only the current type carries an arrow, and it shows the order in use now; choosing
            // that entry again turns it round.
            action->imageName = ascending ? "arrow.up" : "arrow.down";
        }
        actions.push_back(action);
    }
    // A submenu here; the list screen shows its sort inline.
    return UIMenu::make(localized("Menu.Sort"), std::move(actions));
}

// The order is stored as 1 for descending and 0 for ascending. Choosing the current type at 1
// stores 0, choosing it once more stores 1, and a different type stores 1 whatever was there.
void HomeSearchVC::chooseSortType(MediaSortType type) {
    // Another type starts descending; the current one flips.
    if (type != CXSettings::mediaSortType())
        CXDefaults::set(int64_t{1}, "mediaSortOrderType");
    else
        CXDefaults::set(int64_t{CXDefaults::integer("mediaSortOrderType", 1) != 0 ? 0 : 1}, "mediaSortOrderType");
    // Stored after the order, because the comparison above needs the previous type.
    CXDefaults::set(rawValue(type), "mediaSortType");
    // Reads both settings at once, so it must follow the two writes.
    sortAndReloadResults();
    // Builds the menu again so that the check mark and the arrow match the new setting.
    if (editBtn) editBtn->menu = editButtonMenu();
}

std::shared_ptr<UIMenu> HomeSearchVC::editButtonMenu() {
    // With people shown there is nothing to edit or sort, so the menu offers just the switch of
    // search type.
    if (searchType == CorvaneSearchType::casts) {
        auto menu = UIMenu::make("", {});
        menu->inlineMenus.push_back(searchTypeMenu());
        return menu;
    }
    auto weak = weakSelf();
    auto edit = UIAction::make(localized("Menu.Edit"), {}, 0, [weak](UIAction&) {
        if (auto screen = weak.lock()) screen->beginEditingMode();
    });
    // The search type's group, then the edit entry, then the sort group.
    auto menu = UIMenu::make("", {edit});
    menu->inlineMenus.push_back(searchTypeMenu());
    menu->menus.push_back(sortMenu());
    return menu;
}

// ---- Rows and tiles -------------------------------------------------------------------------

int HomeSearchVC::numberOfRowsInSection(UITableView&, int) {
    return static_cast<int>(searchMediaResults.size());
}

std::shared_ptr<UITableViewCell> HomeSearchVC::cellForRowAt(UITableView& tableView, const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<MediaListCell>(tableView.dequeueReusableCell(MediaListCell::className, indexPath));
    // A cell of another class cannot be filled, so an empty one is returned in its place.
    if (!cell) return std::make_shared<UITableViewCell>();
    const size_t row = static_cast<size_t>(indexPath.row());
    // The index is checked against the current results, so a row asked for beyond the end is
    // filled with a null item instead of reading outside the vector.
    LibraryListViews::fillRow(*cell, row < searchMediaResults.size() ? &searchMediaResults[row] : nullptr, 0, self());
    return cell;
}

std::optional<double> HomeSearchVC::heightForHeaderInSection(UITableView&, int) {
    // The smallest positive double gives a header with no visible height. Zero would not do for a
    // grouped table, where UIKit takes it as a request for the default height.
    return DBL_MIN;
}

int HomeSearchVC::numberOfItemsInSection(UICollectionView& collectionView, int) {
    // The media grid and the people grid share this data source, so the view's identity decides
    // which vector is counted. The cell and tap methods tell them apart in the same way.
    if (&collectionView == listCollectionView.get()) return static_cast<int>(searchMediaResults.size());
    return static_cast<int>(searchCastsResults.size());
}

std::shared_ptr<UICollectionViewCell> HomeSearchVC::cellForItemAt(UICollectionView& collectionView,
                                                                  const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<MediaGridCell>(
        collectionView.dequeueReusableCell(MediaGridCell::className, indexPath));
    if (!cell) return std::make_shared<UICollectionViewCell>();
    const size_t item = static_cast<size_t>(indexPath.item);
    if (&collectionView != listCollectionView.get()) {
        if (item < searchCastsResults.size()) cell->setMediaItemPersonInfo(searchCastsResults[item]);
        return cell;
    }
    // The editing state is passed with each tile, so tiles that scroll into view in edit mode
    // match those already visible.
    LibraryListViews::fillTile(*cell, item < searchMediaResults.size() ? &searchMediaResults[item] : nullptr, 0, self(),
                               isEditing());
    return cell;
}

std::optional<CGSize> HomeSearchVC::sizeForItemAt(UICollectionView& collectionView, UICollectionViewFlowLayout&,
                                                  const IndexPath&) {
    return posterGridItemSize(collectionView);
}

std::optional<UIEdgeInsets> HomeSearchVC::insetForSectionAt(UICollectionView&, UICollectionViewFlowLayout&, int) {
    return UIEdgeInsets{8, 20, 0, 20};
}

std::optional<double> HomeSearchVC::minimumLineSpacingForSectionAt(UICollectionView&, UICollectionViewFlowLayout&, int) {
    return 16;
}

std::optional<double> HomeSearchVC::minimumInteritemSpacingForSectionAt(UICollectionView&, UICollectionViewFlowLayout&,
                                                                        int) {
    return 12;
}

// ---- Taps -----------------------------------------------------------------------------------

void HomeSearchVC::didSelectRowAt(UITableView& tableView, const IndexPath& indexPath) {
    // In edit mode a tap only changes the selection, so nothing opens and the row stays selected.
    if (tableView.isEditing()) return updateSelectionToolbar();
    // Clears the highlight, which would otherwise still be there on return from the detail page.
    tableView.deselectRow(indexPath, true);
    openItem(static_cast<size_t>(indexPath.row()));
}

void HomeSearchVC::didDeselectRowAt(UITableView& tableView, const IndexPath&) {
    if (tableView.isEditing()) updateSelectionToolbar();
}

void HomeSearchVC::didSelectItemAt(UICollectionView& collectionView, const IndexPath& indexPath) {
    // Checked before the editing state, as people have no edit mode and a tap on one opens that
    // person's list.
    if (&collectionView != listCollectionView.get()) return openPerson(static_cast<size_t>(indexPath.item));
    if (isEditing()) return updateSelectionToolbar();
    openItem(static_cast<size_t>(indexPath.item));
}

void HomeSearchVC::didDeselectItemAt(UICollectionView& collectionView, const IndexPath&) {
    // Outside edit mode, or in the people grid, a lost selection has no count to update.
    if (&collectionView == listCollectionView.get() && isEditing()) updateSelectionToolbar();
}

void HomeSearchVC::openItem(size_t index) {
    // Guards against a tap on a row that newer, shorter results no longer have.
    if (index >= searchMediaResults.size()) return;
    auto* navigation = navigationController();
    if (!navigation) return;
    // Must precede the storyboard lookup, which depends on the detail screen being registered.
    registerMediaDetailInterfaceFiles();
    auto storyboard = UIStoryboard::named("Home");
    auto detail = storyboard ? std::dynamic_pointer_cast<MediaDetailVC>(storyboard->instantiateViewController("MediaDetailVC"))
                             : nullptr;
    if (!detail) return;
    const auto& item = searchMediaResults[index];
    detail->displayMediaItem = item;
    if (item.type == MediaType::TV && item.tvID) {
        // A show opens on the episode to go on with.
        auto next = LocalDBManager::shared().fetchResumeEpisode(*item.tvID);
        // If the lookup fails or finds no episode, the detail page keeps the show itself, set
        // above.
        if (next.ok() && *next) detail->displayMediaItem = **next;
    }
    std::string related = localized("MediaSearch.RelatedTitle");
    // Puts the search text in place of the first %@. With the text "dune", a title such as "More
    // for %@" would become "More for dune"; a translation without the placeholder is used
    // unchanged.
    if (auto at = related.find("%@"); at != std::string::npos) related.replace(at, 2, searchKey);
    detail->relatedDisplayItemsTitle = related;
    // The whole result list in its current order, including the item being opened.
    detail->relatedDisplayItems = searchMediaResults;
    navigation->pushViewController(detail, true);
}

void HomeSearchVC::openPerson(size_t index) {
    if (index >= searchCastsResults.size()) return;
    auto* navigation = navigationController();
    if (!navigation) return;
    // The list is given just the person to show; the other criteria are left empty.
    auto list = std::make_shared<MediaListVC>(std::nullopt, searchCastsResults[index], std::nullopt, std::nullopt,
                                              std::vector<DisplayMediaItem>{}, std::nullopt);
    navigation->pushViewController(list, true);
}

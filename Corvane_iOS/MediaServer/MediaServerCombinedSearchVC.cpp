/*
 * Searches a list of media servers for one term and shows the answers as horizontally scrolling
 * rows of tiles, grouped by server. A search is a cancellable work item on a concurrent queue; it
 * asks the servers in turn, counts open requests in a dispatch group and waits for them. Answers
 * hop to the main queue, where the result list and the grid change together, and a cancelled run
 * adds nothing more. The server list is read on the background queue, so it has to be set before a
 * search starts. Later edits from the detail screen or the item menu find their tile again by
 * server and item id, since positions may have moved.
 */
#include "Corvane_iOS/MediaServer/MediaServerCombinedSearchVC.h"

#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Home/HomeMediaHeaderView.h"
#include "Corvane_iOS/Home/HomeViewInterfaceFiles.h"
#include "Corvane_iOS/MediaServer/MediaServerBrowserVC.h"
#include "Corvane_iOS/MediaServer/MediaServerItemCells.h"
#include "Corvane_iOS/MediaServer/MediaServerItemDetailVC.h"
#include "Corvane_iOS/MediaServer/MediaServerItemDownload.h"
#include "Corvane_iOS/MediaServer/MediaServerListItemMenu.h"
#include "Corvane_iOS/MediaServer/MediaServerSearchResultsListVC.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/Foundation/ControlCharacters.h"
#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UICollectionViewCompositionalLayout.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>
#include <cstdio>

namespace {

// Flushed at once, so a line is visible even when stdout is buffered.
void debugPrint(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// For " ab " the first kept index is 1 and the last is 2, giving a length of 2. Text of blanks
// alone returns early, so the second search is sure to find a character.
std::string trimmed(const std::string& text) {
    const char* blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// An item without a type is not a person. Person tiles open a browser of that person's items and
// have no context menu.
bool isPersonKind(const MediaServerItem& item) {
    return item.type == MediaServerItemType::Person || item.type == MediaServerItemType::Actor ||
           item.type == MediaServerItemType::Director;
}

} // namespace

// Null when the section's provider is of another class. Callers pass the results of both casts on
// and let the receiver use the one that is set.
std::shared_ptr<MediaServerFileProvider> MediaServerCombinedSearchResult::embyClient() const {
    return std::dynamic_pointer_cast<MediaServerFileProvider>(fileProvider);
}

std::shared_ptr<PlexServerFileProvider> MediaServerCombinedSearchResult::plexClient() const {
    return std::dynamic_pointer_cast<PlexServerFileProvider>(fileProvider);
}

// The queue is concurrent so that a new search can start while a cancelled one is still blocked
// waiting for its last answers; on a serial queue it would have to wait behind it.
MediaServerCombinedSearchVC::MediaServerCombinedSearchVC()
    : searchMediaServerDataQueue(
          DispatchQueue::make("com.lumora.searchMediaServerDataQueue", DispatchQueue::Attributes::concurrent)) {}

MediaServerCombinedSearchVC::~MediaServerCombinedSearchVC() { debugPrint("[LifeCycle] MediaServerCombinedSearchVC deinit"); }

// Works only once a shared_ptr owns the screen, so not from the constructor. Closures stored in
// the screen's own views use it to avoid keeping the screen alive.
std::weak_ptr<MediaServerCombinedSearchVC> MediaServerCombinedSearchVC::weakSelf() {
    return std::static_pointer_cast<MediaServerCombinedSearchVC>(shared_from_this());
}

void MediaServerCombinedSearchVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::named("BackgroundColor").value_or(UIColor::systemBackground()));
    // The scene: the exit button and the search bar on one line, the grid below.
    if (!exitButton) {
        exitButton = UIButton::make();
        exitButton->setImage(UIImage::systemImage("xmark"));
        exitButton->setTintColor(UIColor::named("TextColor").value_or(UIColor::label()));
        exitButton->accessibilityIdentifier = "combinedsearch.exit";
        auto weak = weakSelf();
        exitButton->addTarget([weak](UIControl& sender) {
            if (auto self = weak.lock()) self->exitAction(&sender);
        }, UIControlEvents::touchUpInside);
        view()->addSubview(exitButton);
    }
    // Like the button and the grid, the field is created only when none is set yet, so an existing
    // one is kept.
    if (!topSearchBar) {
        topSearchBar = UISearchBar::make();
        topSearchBar->accessibilityIdentifier = "combinedsearch.field";
        view()->addSubview(topSearchBar);
    }
    if (!searchCollectionView) {
        searchCollectionView = std::make_shared<UICollectionView>(CGRect{}, std::make_shared<UICollectionViewFlowLayout>());
        searchCollectionView->accessibilityIdentifier = "combinedsearch.grid";
        searchCollectionView->setBackgroundColor(UIColor::clear());
        view()->addSubview(searchCollectionView);
    }
    // Comes last because setupUI dereferences the search field and the grid without testing them.
    setupUI();
}

void MediaServerCombinedSearchVC::setupUI() {
    auto self = std::static_pointer_cast<MediaServerCombinedSearchVC>(shared_from_this());
    topSearchBar->delegate = std::static_pointer_cast<UISearchBarDelegate>(self);
    topSearchBar->setPlaceholder(localized("MediaServer.GlobalSearch.Title"));
    topSearchBar->becomeFirstResponder();

    // The nibs have to be known by name before the grid registers them below.
    registerHomeViewInterfaceFiles();
    registerMediaServerItemCellNibs();
    auto& grid = *searchCollectionView;
    grid.dataSource = std::static_pointer_cast<UICollectionViewDataSource>(self);
    grid.delegate = std::static_pointer_cast<UICollectionViewDelegate>(self);
    grid.registerSupplementaryNib(HomeMediaHeaderView::className, UICollectionElementKindSectionHeader,
                                  HomeMediaHeaderView::className);
    grid.registerNib(MediaServerItemVerticalCell::className, MediaServerItemVerticalCell::className);
    // Replaces the flow layout the grid was created with. The section index is ignored, so all
    // servers' rows look alike, and sectionLayout reads the window and orientation anew on each
    // call.
    grid.setCollectionViewLayout(std::make_shared<UICollectionViewCompositionalLayout>(
        [](int) { return MediaServerCombinedSearchVC::sectionLayout(); }));
}

// Sizes a tile as a fraction of the section's width. On a phone the fraction is 1/4: a 400 wide
// section gives tiles 100 wide and about 183 high. The 12 between tiles is not part of the
// fraction, so four tiles and their gaps need 436 and the row scrolls.
std::shared_ptr<NSCollectionLayoutSection> MediaServerCombinedSearchVC::sectionLayout() {
    const bool pad = UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad;
    double share = 1;
    // A pad window may cover only part of the screen. Dividing by its share keeps the tiles as
    // large as in full screen: at half the width in landscape the fraction is 1 / (0.5 * 10) =
    // 0.2, so about five tiles span the window instead of ten. The width test avoids a division by
    // zero.
    if (auto window = KitFoundation::mainWindow(); pad && window && UIScreen::main()->bounds().width() > 0)
        share = window->frame().width() / UIScreen::main()->bounds().width();
    const auto orientation = CXUtils::currentDeviceOrientation();
    const bool landscape =
        orientation == UIDeviceOrientation::landscapeLeft || orientation == UIDeviceOrientation::landscapeRight;
    // Orientations other than the two landscape ones, such as flat or unknown, count as portrait
    // on a pad; a phone has 4 columns either way.
    const double columns = pad ? (landscape ? 10 : 8) : 4;
    const double fraction = 1 / (share * columns);

    auto item = NSCollectionLayoutItem::make(
        {NSCollectionLayoutDimension::fractionalWidth(1), NSCollectionLayoutDimension::fractionalHeight(1)});
    auto group = NSCollectionLayoutGroup::horizontal(
        {NSCollectionLayoutDimension::fractionalWidth(fraction),
         NSCollectionLayoutDimension::fractionalWidth(fraction * 1.8333333333333333)},
        {item});
    auto section = NSCollectionLayoutSection::make(group);
    section->orthogonalScrollingBehavior = UICollectionLayoutSectionOrthogonalScrollingBehavior::continuous;
    section->interGroupSpacing = 12;
    section->contentInsets = {0, 16, 8, 16};
    section->boundarySupplementaryItems.push_back(NSCollectionLayoutBoundarySupplementaryItem::make(
        {NSCollectionLayoutDimension::fractionalWidth(1), NSCollectionLayoutDimension::absolute(48)},
        UICollectionElementKindSectionHeader, NSRectAlignment::topLeading));
    return section;
}

void MediaServerCombinedSearchVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // The scene has its own exit button: presented in a bar of its own, the bar stays hidden too.
    auto nav = navigationController();
    // Being first in the stack means the navigation controller was made for this screen. Pushed
    // elsewhere without inMediaServer, the bar is left as it is.
    const bool root = nav && !nav->viewControllers().empty() && nav->viewControllers().front().get() == this;
    if (nav && (inMediaServer || root)) nav->setNavigationBarHidden(true, animated);
}

void MediaServerCombinedSearchVC::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    const CGRect b = view()->bounds();
    const double top = std::max(0.0, view()->safeAreaFrame().minY());
    const double barHeight = 56;
    // The 44 high button is centred in the 56 high line, 6 below its top. The field starts at 56,
    // after the button's right edge at 52, and the grid takes the rest.
    if (exitButton) exitButton->setFrame({8, top + (barHeight - 44) / 2, 44, 44});
    if (topSearchBar) topSearchBar->setFrame({56, top, std::max(0.0, b.width() - 60), barHeight});
    if (searchCollectionView) {
        searchCollectionView->setFrame({0, top + barHeight, b.width(), std::max(0.0, b.height() - top - barHeight)});
        // Tile sizes depend on the window's share of the screen and on the orientation, both of
        // which may have changed when the view is laid out again.
        if (auto layout = searchCollectionView->layout()) layout->invalidateLayout();
    }
}

std::vector<UIKeyCommand> MediaServerCombinedSearchVC::keyCommands() const {
    UIKeyCommand leave;
    leave.input = UIKeyInputEscape;
    // The method is const but weakSelf is not; the cast only serves to obtain the weak pointer.
    auto* self = const_cast<MediaServerCombinedSearchVC*>(this);
    auto weak = self->weakSelf();
    leave.action = [weak] {
        auto screen = weak.lock();
        if (!screen) return;
        // While typing, Escape only puts the keyboard away.
        if (screen->topSearchBar && screen->topSearchBar->isEditing()) {
            screen->searchBarCancelButtonClicked(*screen->topSearchBar);
            // Once the field has given up the keyboard, the screen takes over as first responder,
            // so that a second Escape reaches this command and closes the screen.
            screen->becomeFirstResponder();
            return;
        }
        screen->close();
    };
    return {leave};
}

// Creates the view on first use, then only refreshes it. It is first called when a run ends or the
// field is emptied, so nothing is shown on a freshly opened screen.
void MediaServerCombinedSearchVC::updateEmptyState() {
    if (!searchCollectionView) return;
    if (!emptyState_) {
        emptyState_ = EmptyStateView::make();
        emptyState_->allowsScroll = true;
        emptyState_->setSpacing(8);
        emptyState_->setVerticalOffset(-36);
        auto weak = weakSelf();
        emptyState_->configure = [weak](EmptyStateView& v) {
            auto self = weak.lock();
            // The text is read when the closure runs, not when it is made: with an empty field, or
            // with the screen gone, the title is blank rather than a message about missing
            // results.
            const auto text = self && self->topSearchBar ? self->topSearchBar->text() : std::nullopt;
            v.titleLabel()->setText(text && !text->empty() ? localized("Home.Title.Corvane.Media.Empty") : std::string());
            v.titleLabel()->setFont(UIFont::boldSystemFont(16));
            v.titleLabel()->textColor = UIColor::named("TextColor").value_or(UIColor::label());
        };
        searchCollectionView->setEmptyStateView(emptyState_);
    }
    emptyState_->reload();
}

// ---- The search bar. ----

void MediaServerCombinedSearchVC::searchBarTextDidBeginEditing(UISearchBar& bar) { bar.setShowsCancelButton(true, true); }

void MediaServerCombinedSearchVC::searchBarTextDidEndEditing(UISearchBar& bar) { bar.setShowsCancelButton(false, true); }

void MediaServerCombinedSearchVC::searchBarCancelButtonClicked(UISearchBar& bar) {
    // Puts the keyboard away and nothing else: the typed text, the results and a running search
    // all stay.
    bar.setShowsCancelButton(false, true);
    bar.resignFirstResponder();
}

void MediaServerCombinedSearchVC::searchBarSearchButtonClicked(UISearchBar& bar) {
    bar.setShowsCancelButton(false, true);
    bar.resignFirstResponder();
    search(bar.text().value_or(""));
}

void MediaServerCombinedSearchVC::textDidChange(UISearchBar& bar, const std::string& text) {
    // Typing does not search; that waits for the Search key. Only emptying the field acts here,
    // and it ends the current search.
    if (!text.empty()) return;
    // The list is emptied before reloadData below, so the grid reads zero sections.
    clearSearch();
    setLoading(bar, false);
    updateEmptyState();
    if (searchCollectionView) searchCollectionView->reloadData();
}

// ---- The run. ----

void MediaServerCombinedSearchVC::clearSearch() {
    results.clear();
    // Cancelling does not interrupt a block that is already running. It sets a flag that runSearch
    // tests between servers and the answer handlers test before they add anything. With the
    // pointer reset afterwards, runEnded treats the search as over.
    if (searchWorkItem) searchWorkItem->cancel();
    searchWorkItem.reset();
}

void MediaServerCombinedSearchVC::search(const std::string&) {
    // The raw text decides: blanks only still search, with an empty term.
    const auto text = topSearchBar ? topSearchBar->text() : std::nullopt;
    if (!text || text->empty()) return;
    // The old run is cancelled on the main queue before the list is emptied, so an answer of it
    // still queued there finds the flag set and cannot mix into the new results.
    if (searchWorkItem) searchWorkItem->cancel();
    results.clear();
    if (searchCollectionView) searchCollectionView->reloadData();
    if (topSearchBar) setLoading(*topSearchBar, true);

    auto weak = weakSelf();
    // The block needs its own work item to test for cancellation, but the item does not exist
    // until the block has been passed to make. This shared box is filled right after. It holds a
    // weak pointer, as a strong one would form a cycle from item to block and back.
    auto own = std::make_shared<std::weak_ptr<DispatchWorkItem>>();
    const std::string query = *text;
    auto run = DispatchWorkItem::make([weak, own, query] {
        auto self = weak.lock();
        auto item = own->lock();
        if (self && item) self->runSearch(query, item);
    });
    *own = run;
    // Stored before the item is queued, so that runEnded can tell the latest run from an older
    // one.
    searchWorkItem = run;
    std::weak_ptr<DispatchWorkItem> weakRun = run;
    // Fires after the block has finished, which is after runSearch has waited for its answers. The
    // item is captured weakly because it holds this closure itself.
    run->notify(searchMediaServerDataQueue, [weak, weakRun] {
        DispatchQueue::main()->async([weak, weakRun] {
            if (auto self = weak.lock()) self->runEnded(weakRun.lock());
        });
    });
    searchMediaServerDataQueue->async(run);
}

void MediaServerCombinedSearchVC::runEnded(const std::shared_ptr<DispatchWorkItem>& run) {
    // Only the latest run says the search is over; a superseded one leaves the newer run's
    // spinner alone.
    if (!searchWorkItem || (run && searchWorkItem == run)) {
        if (topSearchBar) setLoading(*topSearchBar, false);
        updateEmptyState();
    }
    if (searchCollectionView) searchCollectionView->reloadData();
}

// Blocks its thread until the answers are in, so it must not run on the main queue: the answers
// are applied there and leave the group only afterwards, and a wait on that queue would never
// return.
void MediaServerCombinedSearchVC::runSearch(const std::string& text, const std::shared_ptr<DispatchWorkItem>& run) {
    auto group = DispatchGroup::make();
    const std::string term = trimmed(text);
    for (const auto& server : mediaServers) {
        // Ends the loop between servers; requests already sent are still waited for below, and
        // their answers are dropped.
        if (run->isCancelled()) break;
        searchServer(server, term, run, group);
    }
    // Returns only when each enter has been matched by a leave. A path in an answer handler that
    // forgets to leave would keep the run, and with it the spinner, going forever.
    group->wait();
}

// Sends one server's requests. Plex and Emby return at once, so several servers may be in flight
// and their sections appear in the order of the answers, not of the server list. Other kinds also
// ask for persons and then wait for the whole group, earlier servers' open requests included.
void MediaServerCombinedSearchVC::searchServer(const MediaServer& server, const std::string& term,
                                               const std::shared_ptr<DispatchWorkItem>& run,
                                               const std::shared_ptr<DispatchGroup>& group) {
    auto client = server.makeFileProvider();
    auto plex = std::dynamic_pointer_cast<PlexServerFileProvider>(client);
    auto emby = std::dynamic_pointer_cast<MediaServerFileProvider>(client);
    const bool isPlex = server.type == MediaServerType::Plex;
    // The provider's class has to fit the server's kind. This exit comes before any enter, so the
    // group's count stays balanced.
    if ((isPlex && !plex) || (!isPlex && !emby)) {
        debugPrint("combined search cannot access server: " + server.name);
        return;
    }
    auto weak = weakSelf();
    // An answer of items: a section of its own.
    auto items = [weak, server, client, run, group](std::optional<std::vector<MediaServerItem>> found) {
        auto self = weak.lock();
        // Each path through this handler leaves the group once: directly here, or through
        // addSection when the grid has taken the section.
        if (!self || run->isCancelled()) return group->leave();
        // A failed request and an empty answer are treated alike: a line in the log and no
        // section.
        if (!found || found->empty()) {
            debugPrint("combined search without result from: " + server.name);
            return group->leave();
        }
        debugPrint("combined search add result from: " + server.name + ", count: " + std::to_string(found->size()));
        MediaServerCombinedSearchResult result{server, client, std::move(*found)};
        DispatchQueue::main()->async([weak, run, group, result] {
            auto self = weak.lock();
            // Cancelling happens on this queue, so a run cleared since the answer came adds nothing.
            if (!self || run->isCancelled()) return group->leave();
            self->addSection(result, group);
        });
    };
    if (isPlex) {
        // Entered before the request goes out, as an answer could otherwise leave the group before
        // it was counted.
        group->enter();
        plex->search(term, items);
        return;
    }
    group->enter();
    emby->searchItems(term, [items](std::optional<std::vector<MediaServerItem>> found, std::optional<NSError>) {
        items(std::move(found));
    });
    if (server.type == MediaServerType::Emby) return; // its persons come among the items
    // A second enter for the second request: items and persons are answered separately, in either
    // order, and each answer leaves once.
    group->enter();
    emby->searchPersons(term, [weak, server, client, run, group](std::optional<std::vector<MediaServerItem>> found,
                                                                 std::optional<NSError>) {
        if (run->isCancelled()) return group->leave();
        if (!found || found->empty()) {
            debugPrint("combined search without result from: " + server.name);
            return group->leave();
        }
        MediaServerCombinedSearchResult result{server, client, std::move(*found)};
        DispatchQueue::main()->async([weak, run, group, result] {
            auto self = weak.lock();
            // Tested again on the main queue, since the search may have been cancelled while this
            // block was waiting there.
            if (!self || run->isCancelled()) return group->leave();
            self->addPersons(result, group);
        });
    });
    // Later servers are asked once this one's answers are on screen.
    group->wait();
}

// Runs on the main queue and takes over the caller's duty to leave the group. With a grid that
// happens once the insertion has completed, so a waiting run goes on only after the section is on
// screen.
void MediaServerCombinedSearchVC::addSection(MediaServerCombinedSearchResult result,
                                             const std::shared_ptr<DispatchGroup>& group) {
    if (!searchCollectionView) {
        results.push_back(std::move(result));
        return group->leave();
    }
    // The list changes inside the update block, so the grid's section count before and after
    // matches the insertion. That block captures by reference and runs before the call returns;
    // the completion may run later and therefore holds its own copy of the group.
    searchCollectionView->performBatchUpdates(
        [&] {
            results.push_back(std::move(result));
            // The new section is the last one: with two sections present the push makes three, and
            // index 2 is inserted.
            searchCollectionView->insertSections({int(results.size()) - 1});
        },
        [group](bool) { group->leave(); });
}

// Puts the persons behind the items already shown for the same server. If the items have not
// arrived or there were none, the persons get a section of their own.
void MediaServerCombinedSearchVC::addPersons(MediaServerCombinedSearchResult result,
                                             const std::shared_ptr<DispatchGroup>& group) {
    auto found = std::find_if(results.begin(), results.end(),
                              [&](const auto& r) { return r.mediaServer == result.mediaServer; });
    if (found == results.end()) return addSection(std::move(result), group);
    const int section = int(found - results.begin());
    // Uses the iterator found above, which stays valid because nothing adds or removes a section
    // before the append.
    auto append = [&] { found->items.insert(found->items.end(), result.items.begin(), result.items.end()); };
    if (!searchCollectionView) {
        append();
        return group->leave();
    }
    searchCollectionView->performBatchUpdates(
        [&] {
            append();
            searchCollectionView->reloadSections({section});
        },
        [group](bool) { group->leave(); });
}

// ---- The grid. ----

int MediaServerCombinedSearchVC::numberOfSections(UICollectionView&) { return int(results.size()); }

int MediaServerCombinedSearchVC::numberOfItemsInSection(UICollectionView&, int section) {
    // The grid may ask with an index that no longer fits the list; the sign is tested before the
    // cast, and such a section counts as empty.
    if (section < 0 || size_t(section) >= results.size()) return 0;
    return int(results[size_t(section)].items.size());
}

std::shared_ptr<UICollectionViewCell> MediaServerCombinedSearchVC::cellForItemAt(UICollectionView& grid,
                                                                                 const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<MediaServerItemVerticalCell>(
        grid.dequeueReusableCell(MediaServerItemVerticalCell::className, indexPath));
    if (!cell) return std::make_shared<UICollectionViewCell>();
    std::optional<MediaServerItem> item;
    // A negative index becomes a huge number in the cast, so one comparison covers both ends. Out
    // of range, the cell is configured with no item.
    if (size_t(indexPath.section) < results.size() && size_t(indexPath.item) < results[size_t(indexPath.section)].items.size())
        item = results[size_t(indexPath.section)].items[size_t(indexPath.item)];
    cell->configure(item);
    // The favourite mark needs an explicit true; an item with no known state shows none.
    if (auto fav = cell->favImgView.lock()) fav->setHidden(!(item && item->isFavorite == true));
    // Cells are reused, so the menu interaction is attached only when the picture has none;
    // otherwise each reuse would add another.
    if (auto background = cell->backgroundImgView.lock(); background && UIContextMenuInteraction::interactions(*background).empty())
        UIContextMenuInteraction::make(weakSelf())->attach(background);
    return cell;
}

std::shared_ptr<UICollectionReusableView> MediaServerCombinedSearchVC::viewForSupplementaryElementOfKind(
    UICollectionView& grid, const std::string& kind, const IndexPath& indexPath) {
    auto plain = [] { return std::make_shared<UICollectionReusableView>(); };
    if (kind != UICollectionElementKindSectionHeader) return plain();
    auto header = std::dynamic_pointer_cast<HomeMediaHeaderView>(
        grid.dequeueReusableSupplementaryView(kind, HomeMediaHeaderView::className, indexPath));
    if (!header || indexPath.section < 0 || size_t(indexPath.section) >= results.size()) return plain();
    // A copy, because the button's closure keeps it after this call while the list may change. The
    // full list therefore opens with the items as they were when the header was prepared.
    const auto section = results[size_t(indexPath.section)];
    if (auto name = header->nameLabel.lock())
        name->setText(ControlCharacters::bidiIsolated(section.mediaServer.name));
    auto weak = weakSelf();
    header->viewAllAction = [weak, section] {
        if (auto self = weak.lock()) self->openFullList(section);
    };
    return header;
}

void MediaServerCombinedSearchVC::openFullList(const MediaServerCombinedSearchResult& result) {
    auto board = UIStoryboard::named("MediaServer");
    auto list = std::dynamic_pointer_cast<MediaServerSearchResultsListVC>(
        board ? board->instantiateViewController(MediaServerSearchResultsListVC::className) : nullptr);
    auto nav = navigationController();
    if (!list || !nav) return;
    list->mediaServerFileProvider = result.embyClient();
    list->plexServerFileProvider = result.plexClient();
    list->mediaServerType = result.mediaServer.type;
    list->serverItems = result.items;
    nav->pushViewController(list, true);
}

void MediaServerCombinedSearchVC::didSelectItemAt(UICollectionView&, const IndexPath& indexPath) {
    if (size_t(indexPath.section) >= results.size()) return;
    const auto& section = results[size_t(indexPath.section)];
    if (size_t(indexPath.item) >= section.items.size()) return;
    // Also a copy, as the item is used beyond this call while the list may be replaced.
    const auto item = section.items[size_t(indexPath.item)];
    auto board = UIStoryboard::named("MediaServer");
    auto nav = navigationController();
    if (!board || !nav) return;
    const auto emby = section.embyClient();
    const auto plex = section.plexClient();
    // Containers and persons open in a browser. Everything else, an item without a type included,
    // goes to the detail screen.
    if (item.type && (isBrowsable(*item.type) || isPersonKind(item))) {
        if (auto browser = MediaServerBrowserVC::opening(item, {emby, plex, section.mediaServer.type}))
            nav->pushViewController(browser, true);
        return;
    }
    auto detail = std::dynamic_pointer_cast<MediaServerItemDetailVC>(
        board->instantiateViewController(MediaServerItemDetailVC::className));
    if (!detail) return;
    detail->mediaServerFileProvider = emby;
    detail->plexServerFileProvider = plex;
    detail->mediaServerType = section.mediaServer.type;
    detail->mediaServerItem = item;
    auto weak = weakSelf();
    const auto server = section.mediaServer;
    // Plex rows are never refreshed.
    const bool refreshable = bool(emby);
    // The closure outlives this call, so it carries the server and the item id instead of a
    // position or a reference into the list, either of which a new search would make wrong.
    detail->stateChanged = [weak, server, id = item.id, refreshable](MediaServerDetailStateChangedType) {
        auto self = weak.lock();
        if (self && refreshable) self->refreshItem(server, id);
    };
    detail->hidesBottomBarWhenPushed = true;
    nav->setNavigationBarHidden(true, true);
    nav->pushViewController(detail, true);
}

// ---- Edits of the list, by item id within the rows of one server. ----

std::optional<IndexPath> MediaServerCombinedSearchVC::locate(const MediaServer& server, const std::string& itemId) const {
    // Goes on after a section without the item, since one server can have two sections, items and
    // persons. Ids are compared within the given server only, so an equal id on another server is
    // not touched. The first match wins.
    for (size_t s = 0; s < results.size(); ++s) {
        if (!(results[s].mediaServer == server)) continue;
        const auto& items = results[s].items;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].id == itemId) return IndexPath(int(i), int(s));
    }
    return std::nullopt;
}

void MediaServerCombinedSearchVC::refreshItem(const MediaServer& server, const std::string& itemId) {
    std::shared_ptr<MediaServerFileProvider> emby;
    // The lookup here serves only to get the section's client. When the item is gone or the client
    // is a Plex one, nothing is requested.
    if (auto at = locate(server, itemId)) emby = results[size_t(at->section)].embyClient();
    if (!emby) return;
    auto weak = weakSelf();
    // The answer may arrive after the list has changed, so changeItem looks the id up again on the
    // main queue and does nothing if it is gone. A failed request leaves the tile as it was.
    emby->getItem(itemId, [weak, server, itemId](std::optional<MediaServerItem> fresh, std::optional<NSError>) {
        if (!fresh) return;
        DispatchQueue::main()->async([weak, server, itemId, fresh] {
            if (auto self = weak.lock())
                self->changeItem(server, itemId, [&](MediaServerItem& item) { item = *fresh; });
        });
    });
}

// Changes the stored item first and then reloads its tile, which reads the list again. Without a
// grid only the list changes.
void MediaServerCombinedSearchVC::changeItem(const MediaServer& server, const std::string& itemId,
                                             const std::function<void(MediaServerItem&)>& change) {
    auto at = locate(server, itemId);
    if (!at) return;
    change(results[size_t(at->section)].items[size_t(at->item)]);
    if (searchCollectionView) searchCollectionView->reloadItems({*at});
}

void MediaServerCombinedSearchVC::removeItem(const MediaServer& server, const std::string& itemId) {
    auto at = locate(server, itemId);
    if (!at) return;
    auto& section = results[size_t(at->section)];
    // Decided before the edit, which changes the count. Removing the last item takes the whole
    // section away, so no header stays behind over an empty row.
    const bool last = section.items.size() == 1;
    auto edit = [&] {
        if (last) {
            results.erase(results.begin() + at->section);
            if (searchCollectionView) searchCollectionView->deleteSections({at->section});
        } else {
            section.items.erase(section.items.begin() + at->item);
            if (searchCollectionView) searchCollectionView->deleteItems({*at});
        }
    };
    // List and grid have to change within the same batch, or the grid's counts would not match the
    // deletion.
    if (searchCollectionView) searchCollectionView->performBatchUpdates(edit);
    else edit();
}

// ---- The item menu. ----

std::shared_ptr<UIContextMenuConfiguration> MediaServerCombinedSearchVC::configurationForMenuAtLocation(
    UIContextMenuInteraction& interaction, CGPoint location) {
    if (!searchCollectionView || !interaction.view()) return nullptr;
    // The interaction sits on a tile's picture, so the point is converted to the grid's
    // coordinates and the position looked up now; a reused tile may show another item than when
    // the interaction was attached.
    auto at = searchCollectionView->indexPathForItem(interaction.view()->convert(location, searchCollectionView.get()));
    if (!at || size_t(at->section) >= results.size()) return nullptr;
    const auto& section = results[size_t(at->section)];
    if (size_t(at->item) >= section.items.size()) return nullptr;
    const auto item = section.items[size_t(at->item)];
    if (isPersonKind(item)) return nullptr;
    auto weak = weakSelf();
    // The menu is built later, so the section and the item are captured by value and remain valid
    // if the list changes in between.
    return UIContextMenuConfiguration::make(
        std::nullopt, nullptr, [weak, section, item, indexPath = *at](const std::vector<std::shared_ptr<UIAction>>&) {
            auto self = weak.lock();
            return self ? self->makeItemContextMenu(section, item, indexPath) : nullptr;
        });
}

// Ties the shared list menu to this screen: the callbacks pass an item id together with the server
// captured here, and the edit finds the tile by both. An action that finishes after the screen or
// the item is gone changes nothing in the list.
std::shared_ptr<UIMenu> MediaServerCombinedSearchVC::makeItemContextMenu(const MediaServerCombinedSearchResult& result,
                                                                         const MediaServerItem& item, const IndexPath&) {
    auto weak = weakSelf();
    const auto server = result.mediaServer;
    MediaServerListMenuHost host;
    host.screen = std::static_pointer_cast<UIViewController>(shared_from_this());
    host.clients = {result.embyClient(), result.plexClient(), server.type};
    host.changeItem = [weak, server](const std::string& id, const std::function<void(MediaServerItem&)>& change) {
        if (auto self = weak.lock()) self->changeItem(server, id, change);
    };
    host.removeItem = [weak, server](const std::string& id) {
        if (auto self = weak.lock()) self->removeItem(server, id);
    };
    host.selectVersionToDownload = [weak](const MediaServerItem& full) {
        if (auto self = weak.lock()) self->selectVersionToDownload(full);
    };
    return makeListItemMenu(item, std::move(host));
}

void MediaServerCombinedSearchVC::selectVersionToDownload(const MediaServerItem& item) {
    MediaServerItemDownload::versionSheet(item, *this);
}

// ---- Leaving. ----

void MediaServerCombinedSearchVC::exitAction(UIControl*) { close(); }

void MediaServerCombinedSearchVC::close() {
    // Comes before the test for a navigation controller, so a progress display is removed in any
    // case.
    ProgressHUD::dismiss();
    auto nav = navigationController();
    if (!nav) return;
    // Pushed from within a server, the screen is popped and the caller's stack stays; presented on
    // its own, the whole navigation controller is dismissed.
    if (inMediaServer) nav->popViewController(true);
    else nav->dismiss(true);
}

void pushCombinedSearchInServer(UINavigationController* nav) {
    auto board = UIStoryboard::named("MediaServer");
    auto search = std::dynamic_pointer_cast<MediaServerCombinedSearchVC>(
        board ? board->instantiateViewController("MediaServerCombinedSearchVC") : nullptr);
    if (!search || !nav) return;
    // Set before the push, because viewWillAppear reads it to hide the bar and close() to choose
    // between pop and dismiss.
    search->inMediaServer = true;
    auto servers = LocalDBManager::shared().listAllMediaServers();
    // When the saved servers cannot be read, the screen still opens with an empty list, and a
    // search then ends without results.
    if (servers.ok()) search->mediaServers = *servers;
    nav->pushViewController(search, true);
}

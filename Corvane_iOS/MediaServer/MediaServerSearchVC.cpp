/*
 * Searches the selected server and shows either result tiles or suggestion rows in one shared
 * area. Selecting a server builds its client on a worker queue, then searches if the bar holds
 * text, or loads suggestions for servers other than Plex. Starting work raises latestSwitch_ or
 * latestRun_, and a completion that carries an older number is dropped, so the newest request
 * decides what is shown. Workers use copies taken on the main queue; lists, views and counters are
 * touched on the main queue alone. Detail pages and menus report back by item id, since a new
 * search may have replaced the tiles meanwhile.
 */
#include "Corvane_iOS/MediaServer/MediaServerSearchVC.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/MediaServer/MediaServerBrowserVC.h"
#include "Corvane_iOS/MediaServer/MediaServerItemCells.h"
#include "Corvane_iOS/MediaServer/MediaServerItemDetailVC.h"
#include "Corvane_iOS/MediaServer/MediaServerItemDownload.h"
#include "Corvane_iOS/MediaServer/MediaServerNC.h"
#include "Corvane_iOS/MediaServer/MediaServerListItemMenu.h"
#include "Corvane_iOS/MediaServer/MediaServerSearchRecommendCell.h"
#include "Corvane_iOS/MediaServer/MediaServerNavigationControllers.h"
#include "Corvane_iOS/SharedUI/CXDataLoadingView.h"
#include "Corvane_iOS/MediaServer/MediaServerCells.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/SharedUI/PosterGridItemSize.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/NSParagraphStyle.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace {

using T = MediaServerItemType;

// An empty type equals none of these values, so an item without a type counts as no person and
// openItem sends it to the detail page.
bool isPerson(const std::optional<T>& type) { return type == T::Person || type == T::Actor || type == T::Director; }

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\n\r\f\v";
    // For "  dune \n" the first kept character is at 2 and the last at 5, so 5 - 2 + 1 = 4
    // characters remain: "dune".
    const auto first = text.find_first_not_of(blanks);
    // Text of nothing but blanks ends here; substr would throw if it were given npos as its start.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Characters, not bytes: a single CJK character is one.
size_t characterCount(const std::string& text) {
    // In UTF-8 the bytes after the first of a character have the form 10xxxxxx, and masking with
    // 0xC0 leaves 0x80 for them. "é" is C3 A9: C3 gives C0 and counts, A9 gives 80 and does not,
    // so the result is 1.
    return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Runs `send` on the calling worker and waits for the one answer it hands to its callback.
std::optional<std::vector<MediaServerItem>> await(
    const std::function<void(std::function<void(std::optional<std::vector<MediaServerItem>>)>)>& send) {
    // Semaphore and result are shared with the callback, which may still be inside signal() when
    // the waiting worker wakes and leaves this function.
    auto done = std::make_shared<DispatchSemaphore>(0);
    auto result = std::make_shared<std::optional<std::vector<MediaServerItem>>>();
    send([done, result](std::optional<std::vector<MediaServerItem>> items) {
        *result = std::move(items);
        // Signalled after the result is stored, so the waiter finds it complete.
        done->signal();
    });
    // There is no time limit: `send` must end in a call of its callback. Use it on a worker queue
    // only, because waiting on the main queue would freeze the screen.
    done->wait();
    return std::move(*result);
}

} // namespace

// The loading view exists before the screen's own view does. Its uses below test the pointer
// first, so the screen also works without it.
MediaServerSearchVC::MediaServerSearchVC() : dataLoadingView(loadFromNib<CXDataLoadingView>()) {}

// Needs a shared_ptr that already owns the screen, so it must not be called while the screen is
// being constructed.
std::weak_ptr<MediaServerSearchVC> MediaServerSearchVC::weakSelf() {
    return std::static_pointer_cast<MediaServerSearchVC>(shared_from_this());
}

void MediaServerSearchVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::named("BackgroundColor").value_or(UIColor::systemBackground()));
    auto me = std::static_pointer_cast<MediaServerSearchVC>(shared_from_this());
    const CGRect b = view()->bounds();
    // Widths here are starting values; viewWillLayoutSubviews sets the real frames from the safe
    // area.
    headerView = UIView::make({0, 0, b.width(), HeaderMenu::tabHeight});
    headerView->accessibilityIdentifier = "mediaserver.search.servers";
    headerMenuView = HeaderMenu::make({0, 0, b.width(), HeaderMenu::tabHeight});
    headerMenuView->autoresizingMask = UIViewAutoresizing::flexibleWidth;
    headerMenuView->delegate = me;
    headerView->addSubview(headerMenuView);
    mediaSearchBar = UISearchBar::make(CGRect{0, 0, b.width(), 56});
    mediaSearchBar->accessibilityIdentifier = "mediaserver.search.bar";
    resultView = UIView::make();
    searchCollectionView = std::make_shared<UICollectionView>(CGRect{}, std::make_shared<UICollectionViewFlowLayout>());
    searchCollectionView->accessibilityIdentifier = "mediaserver.search.results";
    searchCollectionView->setBackgroundColor(UIColor::clear());
    searchCollectionView->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    recommendTableView = std::make_shared<UITableView>(CGRect{});
    recommendTableView->accessibilityIdentifier = "mediaserver.search.suggestions";
    recommendTableView->setBackgroundColor(UIColor::clear());
    recommendTableView->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    resultView->addSubview(searchCollectionView);
    // Added after the grid and given the same frame, so the visible table covers the results and
    // hiding it uncovers them.
    resultView->addSubview(recommendTableView);
    view()->addSubview(headerView);
    view()->addSubview(mediaSearchBar);
    view()->addSubview(resultView);

    // Read once: servers saved later appear when the screen is next made.
    auto servers = LocalDBManager::shared().listAllMediaServers();
    // A failed read counts as no servers, in which case the reload below stops before any request.
    mediaServers = servers.ok() ? *servers : std::vector<MediaServer>{};
    // The strip is filled and its index set first, because reloadForSelectedServer takes the
    // server from that index.
    setupHeaderMenu();
    setupUI();
    reloadForSelectedServer();
}

std::optional<size_t> MediaServerSearchVC::indexOfServer(const MediaServer& server) const {
    auto found = std::find(mediaServers.begin(), mediaServers.end(), server);
    // A server that is not in the list read at load has no index, and callers then leave the
    // strip's selection alone.
    if (found == mediaServers.end()) return std::nullopt;
    return size_t(found - mediaServers.begin());
}

void MediaServerSearchVC::setupHeaderMenu() {
    headerMenuView->menuItems.clear();
    // One entry per server in the same order, which lets an index of the strip be used directly as
    // an index into mediaServers.
    for (const auto& server : mediaServers) headerMenuView->menuItems.push_back({server.name});
    headerMenuView->autoLayout = true;
    if (auto strip = headerMenuView->menuCollectionView()) strip->reloadData();
    // Only a server chosen beforehand moves the index; otherwise the strip keeps the one it has.
    if (mediaServer)
        if (auto index = indexOfServer(*mediaServer)) headerMenuView->currentIndex = int(*index);
    // With one server or none there is nothing to choose, and the layout gives the strip's height
    // to what lies below.
    headerView->setHidden(mediaServers.size() < 2);
}

void MediaServerSearchVC::setupUI() {
    auto me = std::static_pointer_cast<MediaServerSearchVC>(shared_from_this());
    mediaSearchBar->delegate = me;
    mediaSearchBar->setPlaceholder(localized("MediaServer.Search.Title"));

    registerMediaServerItemCellNibs();
    searchCollectionView->dataSource = me;
    searchCollectionView->delegate = me;
    searchCollectionView->registerNib(MediaServerItemVerticalCell::className, MediaServerItemVerticalCell::className);
    emptyState_ = EmptyStateView::make();
    emptyState_->allowsScroll = true;
    emptyState_->setSpacing(8);
    emptyState_->setVerticalOffset(-36);
    // The screen holds emptyState_, which holds the closure; a strong pointer in it would keep
    // both alive for good.
    std::weak_ptr<MediaServerSearchVC> weak = me;
    // The closure reads emptyTitle_ each time it runs, so a changed title shows only after a
    // reload of the empty state, as updateEmptyState does.
    emptyState_->configure = [weak](EmptyStateView& v) {
        auto self = weak.lock();
        v.titleLabel()->setText(self ? self->emptyTitle_ : std::string());
        v.titleLabel()->setFont(UIFont::boldSystemFont(16));
        v.titleLabel()->textColor = UIColor::named("TextColor").value_or(UIColor::label());
    };
    searchCollectionView->setEmptyStateView(emptyState_);

    registerMediaServerSmallViewNibs();
    // Stays hidden until loadSuggestions has rows for it or the search text is cleared.
    recommendTableView->setHidden(true);
    recommendTableView->dataSource = me;
    recommendTableView->delegate = me;
    recommendTableView->registerNib(MediaServerSearchRecommendCell::className, MediaServerSearchRecommendCell::className);
    // Made only here: a screen that starts on Plex has no suggestion header later either.
    if (kind() != MediaServerType::Plex) {
        registerMediaServerCellNibs();
        recommendTableView->registerHeaderFooterNib(MediaServerSearchRecommendHeaderView::className,
                                                    MediaServerSearchRecommendHeaderView::className);
    }
}

void MediaServerSearchVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // Repeated at each appearance, because a page pushed from here may have brought the shared bar
    // back.
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, animated);
    if (!isViewLoaded() || !mediaServer || !headerMenuView) return;
    // A switch made in another tab: follow it and load for that server.
    auto index = indexOfServer(*mediaServer);
    // Coming back to an unchanged server passes this test by and keeps the results on screen. The
    // index is missing for a server that is not listed.
    if (index && int(*index) != headerMenuView->currentIndex) {
        // Selection first: the reload reads the strip's currentIndex to find its server.
        headerMenuView->selectItem(IndexPath(int(*index), 0));
        reloadForSelectedServer();
    }
}

void MediaServerSearchVC::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (!mediaServer || !headerMenuView) return;
    // Only the selection is repeated once the screen is visible; nothing is loaded here.
    if (auto index = indexOfServer(*mediaServer)) headerMenuView->selectItem(IndexPath(int(*index), 0));
}

void MediaServerSearchVC::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    if (!resultView) return;
    const CGRect b = view()->bounds();
    // A running top edge for the parts stacked below. With the strip hidden and a safe area from
    // 20 to 800, the search bar takes 20 to 76 and the results the remaining 724 points.
    double y = std::max(0.0, view()->safeAreaFrame().minY());
    headerView->setFrame({0, y, b.width(), HeaderMenu::tabHeight});
    if (!headerView->isHidden()) y += HeaderMenu::tabHeight;
    mediaSearchBar->setFrame({0, y, b.width(), 56});
    y += 56;
    // Never above y, so a very low window gives the results a height of zero and not a negative
    // one.
    const double bottom = std::max(y, view()->safeAreaFrame().maxY());
    resultView->setFrame({0, y, b.width(), bottom - y});
    // Uses the bounds of resultView, since both lists are its children and start at its origin.
    searchCollectionView->setFrame(resultView->bounds());
    recommendTableView->setFrame(resultView->bounds());
    // A resize changes the tile size.
    if (auto layout = searchCollectionView->layout()) layout->invalidateLayout();
}

// Makes a client for the server selected in the strip and loads for it. It runs once at load,
// after a tap on the strip, and when another screen has changed the server.
void MediaServerSearchVC::reloadForSelectedServer() {
    updateEmptyState();
    if (dataLoadingView) dataLoadingView->show(resultView);
    const int index = headerMenuView ? headerMenuView->currentIndex : 0;
    // Covers an empty server list as well: index 0 is then already out of range.
    if (index < 0 || size_t(index) >= mediaServers.size()) {
        // Nothing to load: no spinner without a request behind it.
        if (dataLoadingView) dataLoadingView->hide();
        return;
    }
    const MediaServer server = mediaServers[size_t(index)];
    // Decides below between search and suggestions. The bar is locked until the client is ready,
    // so the user cannot change the text in between.
    const std::string text = mediaSearchBar->text().value_or("");
    mediaServer = server;
    mediaSearchBar->setUserInteractionEnabled(false);
    // Hides the tiles of the server being left; applyResults shows the grid again.
    searchCollectionView->setHidden(true);
    // If switch 4 is still building its client when the user picks again, latestSwitch_ becomes 5.
    // The completion of 4 then neither installs its client nor unlocks the bar, and that of 5 does
    // both.
    const uint64_t switchRun = ++latestSwitch_;
    ++latestRun_; // whatever ran for the server being left is dropped
    auto weak = weakSelf();
    // Making a Plex client probes its connections: never on the main queue.
    DispatchQueue::global()->async([weak, server, text, switchRun] {
        auto provider = server.makeFileProvider();
        DispatchQueue::main()->async([weak, server, text, switchRun, provider] {
            auto self = weak.lock();
            if (!self) return;
            // Raised ahead of the test, so dropped runs are counted as ended too.
            ++self->endedRuns_;
            if (switchRun != self->latestSwitch_) return; // a later switch made its own client
            self->mediaSearchBar->setUserInteractionEnabled(true);
            if (server.type == MediaServerType::Plex) {
                self->plexServerFileProvider = std::dynamic_pointer_cast<PlexServerFileProvider>(provider);
                // One client is set and the other cleared, because search() uses whichever is
                // present and looks at this one first. A leftover would send the search to the
                // previous server.
                self->mediaServerFileProvider = nullptr;
                // Suggestions are not loaded for Plex, so the rows of the previous server are
                // removed.
                self->recommendItems.clear();
                self->recommendTableView->reloadData();
                // search() raises latestRun_ again and takes over the spinner; without text,
                // nothing is left to wait for and it is hidden.
                if (!text.empty()) self->search();
                else if (self->dataLoadingView) self->dataLoadingView->hide();
            } else {
                self->mediaServerFileProvider = std::dynamic_pointer_cast<MediaServerFileProvider>(provider);
                self->plexServerFileProvider = nullptr;
                if (!text.empty()) self->search();
                else self->loadSuggestions();
            }
        });
    });
}

void MediaServerSearchVC::updateEmptyState() {
    const std::string text = mediaSearchBar ? mediaSearchBar->text().value_or("") : std::string();
    // No text means no search, so the empty grid carries no message. A single character on Emby
    // gets its own hint, even when it takes several bytes, and any other text gets the general
    // one.
    if (text.empty()) emptyTitle_.clear();
    else if (mediaServer && mediaServer->type == MediaServerType::Emby && characterCount(text) == 1)
        emptyTitle_ = localized("MediaServer.Emby.SearchKeyShort.Title");
    else emptyTitle_ = localized("Home.Title.Corvane.Media.Empty");
    // Runs the configure closure again, which copies the new title into the label.
    if (emptyState_) emptyState_->reload();
}

void MediaServerSearchVC::loadSuggestions() {
    recommendTableView->setHidden(true);
    // Searches and suggestions draw from the same counter, so the later one wins: suggestions
    // started as run 7 are dropped when a search has become run 8.
    const uint64_t run = ++latestRun_;
    auto client = mediaServerFileProvider;
    // The run number is already raised here, so older work is dropped even though nothing new
    // starts.
    if (!client) {
        if (dataLoadingView) dataLoadingView->hide();
        return;
    }
    auto weak = weakSelf();
    DispatchQueue::global()->async([weak, client, run] {
        client->getSearchSuggestions([weak, run](std::optional<std::vector<MediaServerItem>> items, std::optional<NSError>) {
            // The answer returns to the main queue before it touches the lists. The lambda is
            // mutable so that the items can be moved out of it.
            DispatchQueue::main()->async([weak, run, items = std::move(items)]() mutable {
                auto self = weak.lock();
                if (!self) return;
                ++self->endedRuns_;
                // An outdated run leaves the spinner alone, because it now belongs to the newer
                // one.
                if (run != self->latestRun_) return;
                if (self->dataLoadingView) self->dataLoadingView->hide();
                if (!items) return; // no suggestions: the table stays hidden
                self->recommendItems = std::move(*items);
                self->recommendTableView->setHidden(false);
                self->recommendTableView->reloadData();
            });
        });
    });
}

// Sends the bar's text to the current server and replaces the results. With an empty bar it
// returns before changing anything.
void MediaServerSearchVC::search() {
    const auto text = mediaSearchBar->text();
    if (!text || text->empty()) return;
    recommendTableView->setHidden(true);
    searchCollectionView->setHidden(true);
    if (dataLoadingView) dataLoadingView->show(resultView);
    // Vector and grid are emptied together, so the grid never asks for tiles the vector no longer
    // has.
    searchItems.clear();
    searchCollectionView->reloadData();
    const uint64_t run = ++latestRun_;
    const std::string term = trimmed(*text);
    // Taken here, on the main queue: a later switch drops this run rather than changing it.
    const MediaServerType serverKind = kind();
    auto emby = mediaServerFileProvider;
    auto plex = plexServerFileProvider;
    auto weak = weakSelf();
    DispatchQueue::global()->async([weak, run, term, serverKind, emby, plex] {
        // One request after another, each awaited.
        std::vector<MediaServerItem> found;
        // With neither client set, `found` stays empty and still goes to applyResults, which ends
        // the spinner and shows the empty message.
        if (emby) {
            // Capturing by reference is fine here because await() calls the closure at once and
            // does not return before the answer. The error is dropped, so a failed request looks
            // like one without matches.
            auto items = await([&](auto done) {
                emby->searchItems(term, [done](auto items, std::optional<NSError>) { done(std::move(items)); });
            });
            if (items && !items->empty()) found = std::move(*items);
            // These two kinds get a second request for people, whose matches follow the others: 8
            // items and 3 people become tiles 0 to 7 and 8 to 10. If it fails, the first matches
            // are kept.
            if (serverKind == MediaServerType::Jellyfin || serverKind == MediaServerType::FNOS) {
                auto persons = await([&](auto done) {
                    emby->searchPersons(term, [done](auto items, std::optional<NSError>) { done(std::move(items)); });
                });
                if (persons) found.insert(found.end(), persons->begin(), persons->end());
            }
        } else if (plex) {
            auto items = await([&](auto done) {
                plex->search(term, [done](auto items) { done(std::move(items)); });
            });
            if (items && !items->empty()) found = std::move(*items);
        }
        // The finished list is moved to the main queue, where the run number is checked before
        // anything is shown.
        DispatchQueue::main()->async([weak, run, found = std::move(found)]() mutable {
            if (auto self = weak.lock()) self->applyResults(run, std::move(found));
        });
    });
}

// Single end point of a search. The run is counted as ended even when a newer one has made it
// outdated.
void MediaServerSearchVC::applyResults(uint64_t run, std::vector<MediaServerItem> items) {
    ++endedRuns_;
    if (run != latestRun_) return;
    searchItems = std::move(items);
    if (dataLoadingView) dataLoadingView->hide();
    // Comes before the grid is shown, so an empty result appears with the message that fits the
    // text now in the bar.
    updateEmptyState();
    searchCollectionView->setHidden(false);
    searchCollectionView->reloadData();
}

void MediaServerSearchVC::searchBarTextDidBeginEditing(UISearchBar& bar) { bar.setShowsCancelButton(true, true); }

void MediaServerSearchVC::searchBarTextDidEndEditing(UISearchBar& bar) { bar.setShowsCancelButton(false, true); }

// Cancel only closes the keyboard; text and results stay as they are.
void MediaServerSearchVC::searchBarCancelButtonClicked(UISearchBar& bar) {
    bar.setShowsCancelButton(false, true);
    bar.searchTextField()->resignFirstResponder();
}

void MediaServerSearchVC::searchBarSearchButtonClicked(UISearchBar& bar) {
    bar.setShowsCancelButton(false, true);
    // The keyboard goes first, then search() reads the text that is still in the bar.
    bar.searchTextField()->resignFirstResponder();
    search();
}

void MediaServerSearchVC::textDidChange(UISearchBar&, const std::string& text) {
    if (!text.empty()) return; // a search waits for the search key
    // Clearing the text returns to the suggestions already held; no request is made. The grid is
    // reloaded below because its vector is now empty.
    searchItems.clear();
    recommendTableView->setHidden(false);
    updateEmptyState();
    searchCollectionView->reloadData();
}

int MediaServerSearchVC::numberOfItemsInSection(UICollectionView&, int) { return int(searchItems.size()); }

std::shared_ptr<UICollectionViewCell> MediaServerSearchVC::cellForItemAt(UICollectionView& collection,
                                                                         const IndexPath& indexPath) {
    auto cell = collection.dequeueReusableCell(MediaServerItemVerticalCell::className, indexPath);
    auto tile = std::dynamic_pointer_cast<MediaServerItemVerticalCell>(cell);
    if (!tile) return cell;
    // An index outside the vector configures the tile with no item instead of reading past the
    // end.
    tile->configure(indexPath.item >= 0 && size_t(indexPath.item) < searchItems.size()
                        ? std::optional(searchItems[size_t(indexPath.item)])
                        : std::nullopt);
    // Set both ways, since a reused tile would otherwise keep the previous item's mark.
    if (auto fav = tile->favImgView.lock()) fav->setHidden(!(tile->mediaServerItem && tile->mediaServerItem->isFavorite == true));
    // A reused tile already carries the interaction.
    if (auto background = tile->backgroundImgView.lock();
        background && UIContextMenuInteraction::interactions(*background).empty())
        UIContextMenuInteraction::make(weakSelf())->attach(background);
    return tile;
}

std::optional<UIEdgeInsets> MediaServerSearchVC::insetForSectionAt(UICollectionView&, UICollectionViewFlowLayout&, int) {
    return UIEdgeInsets{20, 20, 0, 20};
}

std::optional<CGSize> MediaServerSearchVC::sizeForItemAt(UICollectionView& collection, UICollectionViewFlowLayout&,
                                                         const IndexPath&) {
    return posterGridItemSize(collection);
}

std::optional<double> MediaServerSearchVC::minimumLineSpacingForSectionAt(UICollectionView&, UICollectionViewFlowLayout&,
                                                                          int) {
    return 16;
}

std::optional<double> MediaServerSearchVC::minimumInteritemSpacingForSectionAt(UICollectionView&,
                                                                               UICollectionViewFlowLayout&, int) {
    return 12;
}

void MediaServerSearchVC::didSelectItemAt(UICollectionView&, const IndexPath& indexPath) {
    // An index path that no longer fits the vector is ignored.
    if (indexPath.item < 0 || size_t(indexPath.item) >= searchItems.size()) return;
    openItem(searchItems[size_t(indexPath.item)]);
}

void MediaServerSearchVC::openItem(const MediaServerItem& item) {
    // Folder-like items and people go on to the browser; other items, including those without a
    // type, open the detail page. The type is tested before it is dereferenced.
    if (!(item.type && (isBrowsable(*item.type) || isPerson(item.type)))) {
        openDetail(item, true, true);
        return;
    }
    auto board = UIStoryboard::named("MediaServer");
    auto browser = std::dynamic_pointer_cast<MediaServerBrowserVC>(
        board ? board->instantiateViewController(MediaServerBrowserVC::className) : nullptr);
    auto nav = navigationController();
    // Without a browser or a navigation stack the tap has no effect.
    if (!browser || !nav) return;
    browser->mediaServerFileProvider = mediaServerFileProvider;
    browser->plexServerFileProvider = plexServerFileProvider;
    browser->mediaServerType = kind();
    if (isPerson(item.type)) {
        // A person has no children to list as a folder does, so the browser gets a person record
        // in place of a parent item.
        MediaServerPeople people;
        people.id = item.id;
        people.name = item.name;
        // Only these two types are carried over; a plain Person leaves people.type at its initial
        // value.
        if (item.type == T::Actor) people.type = MediaServerPeopleType::Actor;
        else if (item.type == T::Director) people.type = MediaServerPeopleType::Director;
        browser->people = people;
        browser->plexSectionId = item.librarySectionID;
    } else {
        browser->parentMediaServerItem = item;
    }
    browser->hidesBottomBarWhenPushed = true;
    nav->pushViewController(browser, true);
}

// Result tiles pass true for both flags and suggestion rows false. Suggestions come from the
// non-Plex client alone, and refreshTile looks only among the search results, so neither flag
// would serve them.
void MediaServerSearchVC::openDetail(const MediaServerItem& item, bool withPlex, bool refreshesTile) {
    auto board = UIStoryboard::named("MediaServer");
    auto detail = std::dynamic_pointer_cast<MediaServerItemDetailVC>(
        board ? board->instantiateViewController("MediaServerItemDetailVC") : nullptr);
    auto nav = navigationController();
    if (!detail || !nav) return;
    detail->mediaServerFileProvider = mediaServerFileProvider;
    detail->plexServerFileProvider = withPlex ? plexServerFileProvider : nullptr;
    detail->mediaServerItem = item;
    detail->mediaServerType = kind();
    if (refreshesTile) {
        auto weak = weakSelf();
        // Copies the id, because `item` may refer to an element of searchItems that a later search
        // destroys.
        detail->stateChanged = [weak, id = item.id](MediaServerDetailStateChangedType) {
            if (auto self = weak.lock()) self->refreshTile(id);
        };
    }
    detail->hidesBottomBarWhenPushed = true;
    nav->setNavigationBarHidden(true, true);
    nav->pushViewController(detail, true);
}

void MediaServerSearchVC::refreshTile(const std::string& itemId) {
    auto client = mediaServerFileProvider;
    if (!client) return; // Plex tiles are not refreshed
    auto weak = weakSelf();
    client->getItem(itemId, [weak, itemId](std::optional<MediaServerItem> fresh, std::optional<NSError>) {
        // A failed fetch leaves the tile as it was.
        if (!fresh) return;
        DispatchQueue::main()->async([weak, itemId, fresh = std::move(*fresh)] {
            auto self = weak.lock();
            if (!self) return;
            // By id: after a new search the tile's old row may hold another item.
            auto& items = self->searchItems;
            auto found = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.id == itemId; });
            if (found == items.end()) return;
            *found = fresh;
            // The position was found in this same main-queue block, so nothing can move the item
            // between lookup and reload.
            self->searchCollectionView->reloadItems({IndexPath(int(found - items.begin()), 0)});
        });
    });
}

int MediaServerSearchVC::numberOfRowsInSection(UITableView&, int) { return int(recommendItems.size()); }

std::shared_ptr<UITableViewCell> MediaServerSearchVC::cellForRowAt(UITableView& table, const IndexPath& indexPath) {
    auto cell = table.dequeueReusableCell(MediaServerSearchRecommendCell::className, indexPath);
    auto row = std::dynamic_pointer_cast<MediaServerSearchRecommendCell>(cell);
    // A row of another type, or one beyond the list, is returned without a title or action.
    if (!row || indexPath.row() < 0 || size_t(indexPath.row()) >= recommendItems.size()) return cell;
    // A copy, so that the button opens the item whose name it shows even after recommendItems has
    // been replaced.
    const MediaServerItem item = recommendItems[size_t(indexPath.row())];
    if (auto button = row->recommedBtn.lock()) {
        NSAttributedString title(item.name, {UIFont::boldSystemFont(15), UIColor(0, 197.0 / 255, 122.0 / 255, 1)});
        setAttributedTitle(*button, title, {NSTextAlignment::center, NSLineBreakMode::byCharWrapping},
                           UIControlState::normal);
    }
    if (UIContextMenuInteraction::interactions(*row->contentView()).empty())
        UIContextMenuInteraction::make(weakSelf())->attach(row->contentView());
    auto weak = weakSelf();
    // Assigned on each pass, so a reused row drops the action of its earlier item. The weak
    // pointer keeps the row from holding the screen that shows it.
    row->recommendClick = [weak, item] {
        if (auto self = weak.lock()) self->openDetail(item, false, false);
    };
    return row;
}

std::optional<double> MediaServerSearchVC::heightForRowAt(UITableView&, const IndexPath& indexPath) {
    if (indexPath.row() < 0 || size_t(indexPath.row()) >= recommendItems.size()) return 24;
    // Drawn at 15 points, measured at 14.
    const double width = view()->bounds().width() - 36;
    // Before the first layout the view may be too narrow to measure text in, so the row falls back
    // to its padding alone.
    if (width <= 0) return 24;
    // The unlimited height lets a long name wrap freely. If the measured box is 34 points high,
    // the row becomes 58.
    const CGRect box = boundingRect(recommendItems[size_t(indexPath.row())].name,
                                    {width, std::numeric_limits<double>::max()}, UIFont::boldSystemFont(14));
    return 24 + std::max(0.0, box.height());
}

std::optional<double> MediaServerSearchVC::heightForHeaderInSection(UITableView&, int) { return 40; }

std::shared_ptr<UIView> MediaServerSearchVC::viewForHeaderInSection(UITableView& table, int) {
    if (kind() == MediaServerType::Plex) return nullptr;
    return table.dequeueReusableHeaderFooterView(MediaServerSearchRecommendHeaderView::className);
}

void MediaServerSearchVC::headerMenu(HeaderMenu& menu, const IndexPath& indexPath) {
    // The strip is updated before the reload, which reads the selected index from it.
    menu.selectItem(indexPath);
    reloadForSelectedServer();
}

std::shared_ptr<UIContextMenuConfiguration> MediaServerSearchVC::configurationForMenuAtLocation(
    UIContextMenuInteraction& interaction, CGPoint location) {
    // Suggestion rows carry an interaction too, but menus come from result tiles only.
    auto source = interaction.view();
    if (!searchCollectionView || !source || !source->isDescendant(searchCollectionView.get())) return nullptr;
    // The press arrives in the coordinates of the tile's picture, while the lookup needs those of
    // the scrolled grid.
    const CGPoint point = source->convert(location, searchCollectionView.get());
    auto indexPath = searchCollectionView->indexPathForItem(point);
    if (!indexPath || indexPath->item < 0 || size_t(indexPath->item) >= searchItems.size()) return nullptr;
    // Copied because the menu is built later, when a new search may have changed the vector.
    const auto item = searchItems[size_t(indexPath->item)];
    if (isPerson(item.type)) return nullptr;
    auto weak = weakSelf();
    return UIContextMenuConfiguration::make(std::nullopt, nullptr,
                                            [weak, item, at = *indexPath](const std::vector<std::shared_ptr<UIAction>>&) {
                                                auto self = weak.lock();
                                                return self ? self->makeItemContextMenu(item, at) : nullptr;
                                            });
}

// The index path is left unnamed: the callbacks find their tile by id when the outcome arrives,
// which still works after tiles have moved.
std::shared_ptr<UIMenu> MediaServerSearchVC::makeItemContextMenu(const MediaServerItem& item, const IndexPath&) {
    auto weak = weakSelf();
    MediaServerListMenuHost host;
    host.screen = std::static_pointer_cast<UIViewController>(shared_from_this());
    host.clients = clients();
    host.changeItem = [weak](const std::string& id, const std::function<void(MediaServerItem&)>& change) {
        if (auto self = weak.lock()) self->changeItem(id, change);
    };
    // Erases the tile once the menu's action reports the item as gone; a closed screen ignores the
    // report.
    host.removeItem = [weak](const std::string& id) {
        if (auto self = weak.lock()) self->removeItem(id);
    };
    host.selectVersionToDownload = [weak](const MediaServerItem& full) {
        if (auto self = weak.lock()) self->selectVersionToDownload(full);
    };
    return makeListItemMenu(item, std::move(host));
}

// Gives the present position of an item, the first one if an id occurs twice, and nothing when a
// new search or a deletion has taken it away.
std::optional<size_t> MediaServerSearchVC::locate(const std::string& itemId) const {
    auto found = std::find_if(searchItems.begin(), searchItems.end(), [&](const auto& i) { return i.id == itemId; });
    if (found == searchItems.end()) return std::nullopt;
    return size_t(found - searchItems.begin());
}

void MediaServerSearchVC::changeItem(const std::string& itemId, const std::function<void(MediaServerItem&)>& edit) {
    auto row = locate(itemId);
    if (!row) return;
    // Edited before the reload, because the redrawn tile reads its item from searchItems.
    edit(searchItems[*row]);
    searchCollectionView->reloadItems({IndexPath(int(*row), 0)});
}

void MediaServerSearchVC::removeItem(const std::string& itemId) {
    auto row = locate(itemId);
    if (!row) return;
    // Vector and grid change in one batch so that their counts agree afterwards. The captures by
    // reference rely on the closure running before performBatchUpdates returns.
    searchCollectionView->performBatchUpdates([&] {
        searchItems.erase(searchItems.begin() + long(*row));
        searchCollectionView->deleteItems({IndexPath(int(*row), 0)});
    });
}

void MediaServerSearchVC::selectVersionToDownload(const MediaServerItem& item) {
    MediaServerItemDownload::versionSheet(item, *this);
}

void registerMediaServerSearchScreen() {
    static std::once_flag once;
    std::call_once(once, [] {
        UIStoryboard::registerViewController("MediaServer", MediaServerSearchVC::className,
                                             [] { return std::make_shared<MediaServerSearchVC>(); });
        // Registers the same screen a second time, wrapped in its navigation controller, for
        // openers that need a stack of its own. Both factories build a new screen on every call.
        UIStoryboard::registerViewController("MediaServer", MediaServerSearchNC::className, [] {
            return std::make_shared<MediaServerSearchNC>(std::make_shared<MediaServerSearchVC>());
        });
    });
}

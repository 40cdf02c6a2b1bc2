/*
 * Loads the rows of a media server's home screen and keeps list, view and cache in step. Choosing
 * a server publishes its id, starts a cache read and queues a task that makes the client; the Emby
 * or Plex load then shows cached rows, puts the first two rows up as they arrive, gathers the rest
 * in a shared state and finally swaps in the whole list and stores it. Loads run on a work queue
 * and post their list changes to the main queue. Answers are checked against the published id, so
 * those of an earlier server are dropped.
 */
#include "Corvane_iOS/MediaServer/MediaServerHomeVC.h"

#include "Corvane_iOS/Accounts/MediaServerHomeCache.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/MediaServer/MediaServerBrowserVC.h"
#include "Corvane_iOS/MediaServer/MediaServerCombinedSearchVC.h"
#include "Corvane_iOS/MediaServer/EscapeGoesBack.h"
#include "Corvane_iOS/MediaServer/MediaServerSearchResultsListVC.h"
#include "Corvane_iOS/MediaServer/MediaServerSortStore.h"
#include "Corvane_iOS/SharedUI/CXDataLoadingView.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/ControlCharacters.h"
#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <condition_variable>
#include <mutex>

#include <algorithm>

namespace {

// The HTTP status for a request that lacks valid credentials, compared here with the error's code.
constexpr long kUnauthorized = 401;

bool isUnauthorized(const std::optional<NSError>& error) { return error && error->code == kUnauthorized; }

// The text's "%@" replaced by `argument`.
std::string withArgument(std::string format, const std::string& argument) {
    // Only the first placeholder is replaced: "New in %@" with "Films" gives "New in Films". A
    // text without a placeholder comes back unchanged.
    if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, argument);
    return format;
}

} // namespace

// What one load gathers before its final step; completions on the clients' queues write it.
struct MediaServerHomeVC::LoadState {
    // Guards the four vectors below, which completions may write at the same time. The two flags
    // are atomic and are read without it.
    std::mutex lock;
    std::vector<MediaServerItemSection> myMedia;
    std::vector<MediaServerItemSection> others;
    // The libraries, or the sections for Plex, come from the first stage of a load and decide
    // which requests the second stage sends.
    std::vector<MediaServerItem> libraries;
    std::vector<PlexServerSection> sections;
    // Set when an Emby-style request is refused for its credentials, and cleared again once a new
    // sign-in succeeds.
    std::atomic<bool> authFailed{false};
    // Any request that the server answered: an empty list is an answer, an error is not.
    std::atomic<bool> anySucceeded{false};

    // Replaces instead of appending, so asking for the libraries again after a new sign-in cannot
    // produce a second My Media row. It takes the lock itself: a caller that already holds it
    // would deadlock.
    void addMyMedia(MediaServerItemSection row) {
        std::lock_guard guard(lock);
        myMedia = {std::move(row)};
    }
    // Rows are kept in the order the answers arrive; finishLoad puts them in display order by
    // their sequence.
    void addOther(MediaServerItemSection row) {
        std::lock_guard guard(lock);
        others.push_back(std::move(row));
    }
};

std::shared_ptr<MediaServerHomeVC> MediaServerHomeVC::make() { return std::make_shared<MediaServerHomeVC>(); }

// The row list exists from here on, so the data source methods can use it without a null check.
// The queue is concurrent because a load blocks its thread while it waits for answers, and a task
// for a newly chosen server must be able to start meanwhile.
MediaServerHomeVC::MediaServerHomeVC()
    : mediaServerItemSectionList(Rows::make()),
      getMediaServerDataQueue(DispatchQueue::make("com.lumora.getHomeMediaServerData",
                                                  DispatchQueue::Attributes::concurrent, DispatchQoS::unspecified)) {
    dataLoadingView = loadFromNib<CXDataLoadingView>();
}

// A block observer stays registered until its token is removed.
MediaServerHomeVC::~MediaServerHomeVC() {
    if (resumeObserver_) NotificationCenter::defaultCenter()->removeObserver(resumeObserver_);
}

// Needs a shared_ptr that already owns the object, so it cannot be used in the constructor or the
// destructor.
std::weak_ptr<MediaServerHomeVC> MediaServerHomeVC::weakSelf() {
    return std::static_pointer_cast<MediaServerHomeVC>(shared_from_this());
}

// Returns a copy of the pointer taken under the lock, so the caller's client stays alive even if a
// switch replaces the member a moment later.
std::shared_ptr<MediaServerFileProvider> MediaServerHomeVC::mediaServerFileProvider() const {
    std::lock_guard guard(lock_);
    return emby_;
}

std::shared_ptr<PlexServerFileProvider> MediaServerHomeVC::plexServerFileProvider() const {
    std::lock_guard guard(lock_);
    return plex_;
}

// Both clients are replaced under one lock. Passing null for the kind not in use drops the client
// of the previous server.
void MediaServerHomeVC::setClients(std::shared_ptr<MediaServerFileProvider> emby,
                                   std::shared_ptr<PlexServerFileProvider> plex) {
    std::lock_guard guard(lock_);
    emby_ = std::move(emby);
    plex_ = std::move(plex);
}

// Compares with the id published under the lock instead of reading mediaServer, because
// completions call this from other threads. It is false for any id when no server is published.
bool MediaServerHomeVC::isCurrentServer(const UUID& id) const {
    std::lock_guard guard(lock_);
    return publishedServerId_ && *publishedServerId_ == id;
}

std::optional<MediaServerType> MediaServerHomeVC::serverType() const {
    return mediaServer ? std::optional(mediaServer->type) : std::nullopt;
}

// The collection view is built before the load starts, because applyRow drops a row when there is
// no collection view to show it in.
void MediaServerHomeVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::named("BackgroundColor").value_or(UIColor::systemBackground()));
    setupCollectionView();
    reloadForCurrentServer();
    auto weak = weakSelf();
    // The token is kept for the destructor. The weak capture lets that destructor run at all,
    // since the notification centre holds the closure.
    resumeObserver_ = NotificationCenter::defaultCenter()->addObserver(
        kNotificationMediaServerResumeItemChanged, nullptr, nullptr, [weak](const Notification&) {
            if (auto self = weak.lock()) self->refreshResumeNextUpSection();
        });
}

// Refreshes the rows on each return to the screen. The first appearance is left out because
// viewDidLoad has just started a load: call one only sets the flag, call two reloads.
void MediaServerHomeVC::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
    if (hasAppeared) reloadHomeData();
    hasAppeared = true;
}

void MediaServerHomeVC::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    // Tests the member instead of calling refreshControl(), which would create a control just to
    // stop it.
    if (refreshControl_) refreshControl_->endRefreshing();
}

// Places the list below the top safe area. With a view 844 high and a safe area starting at 59,
// the list begins at 59 and is 785 high. The bounds at zero keep a negative offset or height out
// of the frame.
void MediaServerHomeVC::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    if (homeCollectionView) {
        const CGRect b = view()->bounds();
        const double top = std::max(0.0, view()->safeAreaFrame().minY());
        homeCollectionView->setFrame({0, top, b.width(), std::max(0.0, b.height() - top)});
        // Group widths follow the window, the screen and the orientation.
        if (auto layout = homeCollectionView->layout()) layout->invalidateLayout();
    }
}

// Created on first use, which is setupCollectionView. Pulling runs the same reload as returning to
// the screen, and finishLoading stops the spinner.
const std::shared_ptr<UIRefreshControl>& MediaServerHomeVC::refreshControl() {
    if (!refreshControl_) {
        refreshControl_ = UIRefreshControl::make();
        refreshControl_->setTintColor(UIColor::named("AccentColor"));
        auto weak = weakSelf();
        refreshControl_->addTarget([weak](UIControl&) {
            if (auto self = weak.lock()) self->reloadHomeData();
        }, UIControlEvents::valueChanged);
    }
    return refreshControl_;
}

namespace {

// Tells two cases apart: nullopt means that there is no cache or the entry could not be read,
// while an empty vector is an entry that was stored without rows.
std::optional<std::vector<MediaServerItemSection>> readCachedRows(const UUID& serverId) {
    const auto& cache = mediaServerHomeCache();
    if (!cache) return std::nullopt;
    auto entry = cache->object<MediaServerItemSection>(serverId.uuidString());
    if (!entry.ok()) return std::nullopt;
    return std::move(*entry);
}

} // namespace

// Where the cached rows' read meets the load that shows them (which needs its client's token):
// the one that comes second restores the token and posts the rows, so that the rows wait for
// no other thread to wake up. The load returns only once they are posted, before any answer.
struct MediaServerHomeVC::CachedRowsMeeting {
    using Show = std::function<void(CachedRows)>;

    // Guards the fields below; both sides decide under it which of them came second.
    std::mutex lock;
    std::condition_variable posted;
    // Tells a finished read from one still running. The rows alone could not, because a finished
    // read may also have found nothing.
    bool read = false;
    // The condition for the waiting load. It is set after the callback has returned, so the load
    // cannot go on before the rows are posted.
    bool shown = false;
    CachedRows rows;
    Show show;

    // Called once by the reading thread. If the load has not come yet, the rows are left for it;
    // otherwise this thread runs the callback that the load left and then wakes it.
    void arrive(CachedRows readRows) {
        std::unique_lock guard(lock);
        read = true;
        if (!show) {
            rows = std::move(readRows);
            return;
        }
        auto showing = std::move(show);
        // The callback runs without the lock, since it restores tokens and posts to another queue
        // and none of that should happen while the lock is held.
        guard.unlock();
        showing(std::move(readRows));
        guard.lock();
        shown = true;
        posted.notify_all();
    }

    // Called once by the loading thread, and it may block until the read ends. If the read has
    // finished, this thread shows the rows itself and does not wait.
    void meet(Show showing) {
        std::unique_lock guard(lock);
        if (!read) {
            show = std::move(showing);
            // The predicate covers wake-ups without a notification. The wait releases the lock,
            // which is what lets arrive() enter and find the callback.
            posted.wait(guard, [this] { return shown; });
            return;
        }
        auto taken = std::move(rows);
        guard.unlock();
        showing(std::move(taken));
    }
};

// Started on a work queue as soon as the server is chosen: the read is the longest step before
// cached rows can show, so it runs beside the screen's set-up and the making of the client.
MediaServerHomeVC::CachedRowsRead MediaServerHomeVC::startCachedRowsRead(const UUID& serverId) {
    auto meeting = std::make_shared<CachedRowsMeeting>();
    // The closure holds the meeting and the id, not the controller, so the read can finish on its
    // own even if the screen goes away.
    DispatchQueue::global()->async([meeting, serverId] { meeting->arrive(readCachedRows(serverId)); });
    return meeting;
}

// Starts over for the server now set: drops the old rows, shows the loading view, rebuilds the bar
// and queues the task that makes the client. It runs at first display and serves a change of
// server in the same way.
void MediaServerHomeVC::reloadForCurrentServer() {
    CachedRowsRead cached = mediaServer ? startCachedRowsRead(mediaServer->id) : nullptr;
    // Each loader returns at once while its flag is set, so a load still running for the previous
    // server would otherwise keep the new one from starting.
    isRefreshingEmbyData = false;
    isRefreshingPlexData = false;
    {
        std::lock_guard guard(lock_);
        // Published before the task is queued, because the task and its answers compare themselves
        // with this id. From here on, answers for the previous server are ignored.
        publishedServerId_ = mediaServer ? std::optional(mediaServer->id) : std::nullopt;
    }
    // The list has to be empty for cached rows to appear: showCachedRows leaves a list with rows
    // in it alone.
    mediaServerItemSectionList = Rows::make();
    if (homeCollectionView) homeCollectionView->reloadData();
    emptyMessage_.clear();
    if (emptyState_) emptyState_->reload();
    if (dataLoadingView) dataLoadingView->show(view());

    auto weak = weakSelf();
    auto search = UIBarButtonItem::make(std::nullopt, UIImage::systemImage("magnifyingglass"), nullptr);
    search->action = [weak] {
        if (auto self = weak.lock()) self->searchMediaAction();
    };
    navigationItem.leftBarButtonItems = {search};
    // The menu is built again because it carries the id of the server that was current when it was
    // made.
    navigationItem.rightBarButtonItems = {
        UIBarButtonItem::make(std::nullopt, UIImage::named("ic_tabbar_mediaserver_unselected"), serverMenu())};
    if (auto nav = navigationController()) nav->updateBar();

    if (!mediaServer) return;
    // Isolation keeps a name in a right-to-left script from changing the order of the text around
    // it.
    navigationItem.title = ControlCharacters::bidiIsolated(mediaServer->name);
    title = navigationItem.title;
    // The task gets its own copy, so the work queue does not read mediaServer while the main queue
    // may be changing it.
    MediaServer server = *mediaServer;
    getMediaServerDataQueue->async([weak, server, cached] {
        if (auto self = weak.lock()) self->serverTask(server, cached);
    });
}

// Makes the client for one server and hands over to the matching load. The old clients are cleared
// first, so nothing can pair the new server with the previous server's client while the new one is
// being made.
void MediaServerHomeVC::serverTask(MediaServer server, CachedRowsRead cached) {
    setClients(nullptr, nullptr);
    // The cached rows are read while the client is made (for Plex that waits while the
    // server's addresses are probed); they are still shown only once the load starts.
    auto provider = server.makeFileProvider();
    // Making the client can take a while. If another server was chosen in the meantime, this
    // client is discarded before it can replace the newer one.
    if (!isCurrentServer(server.id)) return;
    if (server.type == MediaServerType::Plex) {
        if (auto plex = std::dynamic_pointer_cast<PlexServerFileProvider>(provider)) {
            setClients(nullptr, plex);
            loadPlexHomeData(server, cached);
            return;
        }
    } else if (auto emby = std::dynamic_pointer_cast<MediaServerFileProvider>(provider)) {
        setClients(emby, nullptr);
        loadEmbyHomeData(server, cached);
        return;
    }
    // Reached when no client was made or it is not of the class the server type calls for. The
    // screen then shows no rows and the connection message.
    auto weak = weakSelf();
    DispatchQueue::main()->async([weak, id = server.id] {
        auto self = weak.lock();
        if (!self || !self->isCurrentServer(id)) return;
        self->mediaServerItemSectionList = Rows::make();
        self->finishLoading(true, false);
    });
}

// Loads again with the client already in place and without a prepared cache read. If the client is
// still being made the load returns at once, and if one of that kind is running the flag turns
// this one away.
void MediaServerHomeVC::reloadHomeData() {
    if (!mediaServer) return;
    MediaServer server = *mediaServer;
    auto weak = weakSelf();
    getMediaServerDataQueue->async([weak, server] {
        auto self = weak.lock();
        if (!self) return;
        if (server.type == MediaServerType::Plex) self->loadPlexHomeData(server);
        else self->loadEmbyHomeData(server);
    });
}

void MediaServerHomeVC::showCachedRows(const MediaServer& server, const std::string& token,
                                       MediaServerTokenStyle style, const char* logPrefix,
                                       CachedRowsRead cached) {
    // Everything is captured by value, because the callback may run on the reading thread and its
    // inner block runs later on the main queue. Cached rows get the client's current token put
    // back before they are posted.
    auto show = [weak = weakSelf(), id = server.id, token, style, prefix = std::string(logPrefix)](CachedRows entry) {
        if (!entry) return;
        // An entry without rows is only logged. The loading view stays up until the server
        // answers, instead of giving way to an empty-library message.
        if (entry->empty()) {
            CXLogger::debug(prefix + ": Empty");
            return;
        }
        auto rows = sectionsRestoringToken(*entry, token, style);
        DispatchQueue::main()->async([weak, rows = std::move(rows), id, prefix]() mutable {
            auto self = weak.lock();
            // Only a fresh start or a switch shows cached rows: never over rows already shown.
            if (!self || !self->isCurrentServer(id) || !self->mediaServerItemSectionList->isEmpty()) return;
            CXLogger::debug(prefix + " Get: " + std::to_string(rows.size()));
            self->mediaServerItemSectionList = Rows::make(std::move(rows));
            self->finishLoading(false, false);
        });
    };
    // With a prepared read the two threads meet; otherwise the cache is read here on the calling
    // thread. Either way the rows are posted before this returns, ahead of the answers requested
    // afterwards.
    if (cached) cached->meet(std::move(show));
    else show(readCachedRows(server.id));
}

// Puts one early row on screen. No row means no change, a row without items removes the one shown,
// and a row with items replaces it or is inserted. The caller has entered the group and every path
// leaves it exactly once; a missed leave would block the load for good. The work needs the main
// queue, so a load waiting on this group must not run there.
void MediaServerHomeVC::applyRow(MediaServerDisplayType type, std::optional<MediaServerItemSection> row,
                                 std::shared_ptr<DispatchGroup> group, UUID serverId) {
    auto weak = weakSelf();
    DispatchQueue::main()->async([weak, type, row = std::move(row), group, serverId] {
        auto self = weak.lock();
        if (!self || !self->isCurrentServer(serverId) || !self->homeCollectionView) {
            group->leave();
            return;
        }
        if (!row) {
            group->leave();
            return;
        }
        auto& list = self->mediaServerItemSectionList;
        auto& collection = *self->homeCollectionView;
        // The place is looked up by type at this moment, because an earlier block on the main
        // queue may have moved or removed the row.
        auto shown = list->firstIndex([type](const MediaServerItemSection& s) { return s.type == type; });
        if (!row->items.empty()) {
            if (shown) {
                list->set(*shown, *row);
                collection.reloadData();
                group->leave();
                return;
            }
            // New rows go to the top, except that the resume row goes below My Media when that is
            // shown. If resume arrives first it takes index 0, and My Media then pushes it down to
            // 1.
            long at = 0;
            if (type == MediaServerDisplayType::ResumePlayback &&
                list->firstIndex([](const auto& s) { return s.type == MediaServerDisplayType::MyMedia; }))
                at = 1;
            // A resume row inserted at 1 has My Media above it, so the screen already has content
            // and the loading view needs no second hide.
            const bool hidesLoading = type == MediaServerDisplayType::MyMedia || at == 0;
            // The list and the view change in the same batch. UIKit compares the section count
            // before and after with the inserts and deletes, and raises an exception when they do
            // not add up.
            collection.performBatchUpdates(
                [&] {
                    list->insert(*row, at);
                    collection.insertSections({int(at)});
                },
                [weak, group, hidesLoading](bool) {
                    if (auto screen = weak.lock(); screen && hidesLoading && screen->dataLoadingView)
                        screen->dataLoadingView->hide();
                    // Leaving in the completion makes the load wait until the insert has finished,
                    // so its later reload does not run into the batch update.
                    group->leave();
                });
            return;
        }
        if (!shown) {
            group->leave();
            return;
        }
        collection.performBatchUpdates(
            [&] {
                list->removeAt(*shown);
                collection.deleteSections({int(*shown)});
            },
            [group](bool) { group->leave(); });
    });
}

// Loads an Emby-style server in two stages: libraries and resume items first, shown as they
// arrive, then Next Up and the latest items of each library. Between them it signs in again if the
// server refused a request. It blocks its thread while waiting and so belongs on the work queue.
void MediaServerHomeVC::loadEmbyHomeData(MediaServer server, CachedRowsRead cached) {
    auto client = mediaServerFileProvider();
    // The client is tested first. The other way round, a missing client would return with the flag
    // set, and later loads would be turned away.
    if (!client || isRefreshingEmbyData.exchange(true)) return;
    showCachedRows(server, client->accessToken().value_or(""), MediaServerTokenStyle::Emby,
                   "Media Server Cache", std::move(cached));

    auto state = std::make_shared<LoadState>();
    auto group = DispatchGroup::make();
    auto weak = weakSelf();
    const UUID id = server.id;

    group->enter();
    client->getUserViews([weak, state, group, id](std::optional<std::vector<MediaServerItem>> items,
                                                   std::optional<NSError> error) {
        auto self = weak.lock();
        if (!self || !self->isCurrentServer(id)) return group->leave();
        if (!error) state->anySucceeded = true;
        std::optional<MediaServerItemSection> row;
        if (items && !items->empty()) {
            row = MediaServerItemSection{MediaServerDisplayType::MyMedia, localized("MediaServer.UI.Header.MyMedia"),
                                         *items, std::nullopt, std::nullopt, 1};
            // addMyMedia takes and releases the state's lock before the guard below takes it
            // again; calling it under the guard would deadlock.
            state->addMyMedia(*row);
            std::lock_guard guard(state->lock);
            state->libraries = *items;
        }
        if (isUnauthorized(error)) state->authFailed = true;
        // A failed request changes nothing on screen: the cached row stays until an answer.
        if (!row && !error) row = MediaServerItemSection{MediaServerDisplayType::MyMedia, "", {}, std::nullopt, std::nullopt, 1};
        // applyRow leaves the group once the main queue has dealt with the row, so this path must
        // not leave as well.
        self->applyRow(MediaServerDisplayType::MyMedia, row, group, id);
    });
    group->enter();
    client->getResumeItems([weak, state, group, id](std::optional<std::vector<MediaServerItem>> items,
                                                     std::optional<NSError> error) {
        auto self = weak.lock();
        if (!self || !self->isCurrentServer(id)) return group->leave();
        if (!error) state->anySucceeded = true;
        MediaServerItemSection row{MediaServerDisplayType::ResumePlayback, localized("MediaServer.UI.Header.Resume"),
                                   items.value_or(std::vector<MediaServerItem>{}), std::nullopt, std::nullopt, 2};
        // An empty answer is not kept for the final list, but it still goes to applyRow, which
        // removes a resume row left from the cache.
        if (!row.items.empty()) state->addOther(row);
        if (isUnauthorized(error)) state->authFailed = true;
        self->applyRow(MediaServerDisplayType::ResumePlayback, error ? std::nullopt : std::optional(row), group, id);
    });
    // The next steps need both results: the libraries to ask about and whether a sign-in is
    // required. When this returns, the two rows have also been handled on screen.
    group->wait();

    // Signs in again with the same client, then asks for the libraries once more. Without this
    // step an expired token would leave the second stage with no libraries to request.
    if (state->authFailed) {
        group->enter();
        client->authenticate([weak, state, group, id, client](std::optional<std::string> token,
                                                               std::optional<std::string> userId, int,
                                                               std::optional<NSError>) {
            auto self = weak.lock();
            if (!self || !self->isCurrentServer(id)) return group->leave();
            if (token && userId) {
                // The running client gets the new token and user id before anything is stored, so
                // the requests that follow use them even when the record cannot be saved.
                client->setAccessToken(*token);
                client->setUserId(*userId);
                // Only the new sign-in is written: an order, name or picture saved meanwhile stays.
                auto& store = LocalDBManager::shared();
                auto stored = store.fetchMediaServer(id);
                auto encrypted = aesEncrypted(*token);
                // The record is written only if it was found and the token could be encrypted, so
                // a plain token never goes into it from here.
                if (stored.ok() && *stored && encrypted) {
                    MediaServer record = **stored;
                    record.userId = *userId;
                    record.token = *encrypted;
                    store.updateMediaServer(record, false);
                }
                state->authFailed = false;
            }
            group->leave();
        });
        group->wait();
        // The flag still being set ends the load: the rows are removed and the sign-in message
        // appears. Storing an empty list replaces the cached rows, so they do not come back at the
        // next start. The running flag is cleared here because finishLoad, which normally does it,
        // is not reached.
        if (state->authFailed) {
            DispatchQueue::main()->async([weak, id] {
                auto self = weak.lock();
                if (!self || !self->isCurrentServer(id)) return;
                self->mediaServerItemSectionList = Rows::make();
                self->finishLoading(false, true);
            });
            if (const auto& cache = mediaServerHomeCache())
                (void)cache->setObject(std::vector<MediaServerItemSection>{}, id.uuidString());
            isRefreshingEmbyData = false;
            return;
        }
        group->enter();
        // This answer goes only into the state. finishLoad shows it together with the other rows,
        // so there is no applyRow call and the completion leaves the group itself.
        client->getUserViews([weak, state, group, id](std::optional<std::vector<MediaServerItem>> items,
                                                       std::optional<NSError> error) {
            auto self = weak.lock();
            if (!self || !self->isCurrentServer(id)) return group->leave();
            if (!error) state->anySucceeded = true;
            if (items && !items->empty()) {
                state->addMyMedia({MediaServerDisplayType::MyMedia, localized("MediaServer.UI.Header.MyMedia"), *items,
                                   std::nullopt, std::nullopt, 1});
                std::lock_guard guard(state->lock);
                state->libraries = *items;
            }
            group->leave();
        });
        group->wait();
    }

    // Next Up is requested for these two types only. Its sequence of 3 places it after My Media
    // (1) and resume (2) and before the libraries, which start at 4.
    if (server.type == MediaServerType::Jellyfin || server.type == MediaServerType::FNOS) {
        group->enter();
        client->getNextUp([weak, state, group, id](std::optional<std::vector<MediaServerItem>> items,
                                                    std::optional<NSError> error) {
            auto self = weak.lock();
            if (self && self->isCurrentServer(id)) {
                if (!error) state->anySucceeded = true;
                if (items && !items->empty())
                    state->addOther({MediaServerDisplayType::NextUpPlayback, localized("MediaServer.UI.Header.NextUp"),
                                     *items, std::nullopt, std::nullopt, 3});
            }
            group->leave();
        });
    }
    // Copied out so that the loop does not hold the lock while it sends requests, whose
    // completions take the same lock.
    std::vector<MediaServerItem> libraries;
    {
        std::lock_guard guard(state->lock);
        libraries = state->libraries;
    }
    for (size_t i = 0; i < libraries.size(); ++i) {
        const auto& library = libraries[i];
        // Playlists and box sets get no latest row of their own; they remain reachable as tiles in
        // My Media.
        if (library.collectionType == MediaServerItemCollectionType::Playlists ||
            library.collectionType == MediaServerItemCollectionType::BoxSets)
            continue;
        group->enter();
        // The sequence comes from the library's position, so rows follow the server's order
        // whichever answer is first: index 0 gives 4 and index 2 gives 6. A skipped library just
        // leaves a gap. The library itself is stored as the view item that the header's button
        // opens.
        client->getLatestItems(library.id, [weak, state, group, id, library, i](
                                               std::optional<std::vector<MediaServerItem>> items,
                                               std::optional<NSError> error) {
            auto self = weak.lock();
            if (self && self->isCurrentServer(id)) {
                if (!error) state->anySucceeded = true;
                if (items && !items->empty())
                    state->addOther({MediaServerDisplayType::LatestMedia, library.name, *items, library, std::nullopt,
                                     int64_t(4 + i)});
            }
            group->leave();
        });
    }
    // The last stage is not waited for: the thread is released and finishLoad is queued once the
    // final answer has left the group. With no requests outstanding it is queued right away.
    group->notify(getMediaServerDataQueue, [weak, server, state] {
        if (auto self = weak.lock()) self->finishLoad(server, state, false);
    });
}

// The Plex counterpart, with the same two stages. Its requests report failure by a missing list
// instead of an error, and there is no sign-in step.
void MediaServerHomeVC::loadPlexHomeData(MediaServer server, CachedRowsRead cached) {
    auto client = plexServerFileProvider();
    if (!client || isRefreshingPlexData.exchange(true)) return;
    showCachedRows(server, client->accessToken.value_or(""), MediaServerTokenStyle::Plex,
                   "Plex Media Server Cache", std::move(cached));

    auto state = std::make_shared<LoadState>();
    auto group = DispatchGroup::make();
    auto weak = weakSelf();
    const UUID id = server.id;
    // An item made here to stand for the playlists. It serves as a tile in My Media, as the parent
    // for the playlist request and as the view item of the playlists row.
    const auto playlists = MediaServerItem::fromPlexPlaylistsTitle(localized("MediaServer.UI.Playlist"));

    group->enter();
    client->getLibrarySections([weak, state, group, id, playlists](std::optional<std::vector<PlexServerSection>> sections) {
        auto self = weak.lock();
        if (!self || !self->isCurrentServer(id)) return group->leave();
        std::vector<MediaServerItem> items;
        if (sections) {
            state->anySucceeded = true;
            for (const auto& section : *sections) items.push_back(MediaServerItem::fromPlexSection(section));
            std::lock_guard guard(state->lock);
            state->sections = *sections;
        }
        // Added after the server's sections, so a server that answers with none still gets a My
        // Media row with one tile. If the request failed, applyRow receives no row and leaves the
        // screen as it is.
        items.push_back(playlists);
        MediaServerItemSection row{MediaServerDisplayType::MyMedia, localized("MediaServer.UI.Header.MyMedia"), items,
                                   std::nullopt, std::nullopt, 1};
        state->addMyMedia(row);
        self->applyRow(MediaServerDisplayType::MyMedia, sections ? std::optional(row) : std::nullopt, group, id);
    });
    group->enter();
    client->getContinueWatching([weak, state, group, id](std::optional<std::vector<MediaServerItem>> items) {
        auto self = weak.lock();
        if (!self || !self->isCurrentServer(id)) return group->leave();
        if (items) state->anySucceeded = true;
        MediaServerItemSection row{MediaServerDisplayType::ResumePlayback, localized("MediaServer.UI.Header.Resume"),
                                   items.value_or(std::vector<MediaServerItem>{}), std::nullopt, std::nullopt, 2};
        if (!row.items.empty()) state->addOther(row);
        self->applyRow(MediaServerDisplayType::ResumePlayback, items ? std::optional(row) : std::nullopt, group, id);
    });
    // The sections decide which hubs are requested, so the second stage cannot start before this.
    group->wait();

    std::vector<PlexServerSection> sections;
    {
        std::lock_guard guard(state->lock);
        sections = state->sections;
    }
    // Sequences start at 3 here, as no Next Up row is loaded for Plex. Two sections get 3 and 4,
    // and the playlists row gets 2 + 3 = 5, which keeps it last.
    for (size_t i = 0; i < sections.size(); ++i) {
        const auto section = sections[i];
        group->enter();
        client->getPromotedHubs(section.key, [weak, state, group, id, section, i](
                                                 std::optional<std::vector<MediaServerItem>> items) {
            auto self = weak.lock();
            if (self && self->isCurrentServer(id)) {
                if (items) state->anySucceeded = true;
                if (items && !items->empty())
                    state->addOther({MediaServerDisplayType::LatestMedia,
                                     withArgument(localized("MediaServer.UI.Header.Plex.RecentlyAdded"), section.title),
                                     *items, MediaServerItem::fromPlexSection(section), std::nullopt, int64_t(3 + i)});
            }
            group->leave();
        });
    }
    // Uses the sort currently chosen for Plex playlists, so the row follows the same setting.
    auto choice = sortChoice(currentSort(MediaServerSubViewType::PlexPlaylists));
    const int64_t playlistsSequence = int64_t(sections.size()) + 3;
    group->enter();
    client->getSectionItems(playlists, MediaServerSubViewType::PlexPlaylists, 0, 20, choice.item, choice.order,
                            [weak, state, group, id, playlists, playlistsSequence](
                                std::optional<std::vector<MediaServerItem>> items) {
                                auto self = weak.lock();
                                if (self && self->isCurrentServer(id)) {
                                    if (items) state->anySucceeded = true;
                                    if (items && !items->empty())
                                        state->addOther({MediaServerDisplayType::Playlists,
                                                         localized("MediaServer.UI.Playlist"), *items, playlists,
                                                         std::nullopt, playlistsSequence});
                                }
                                group->leave();
                            });
    group->notify(getMediaServerDataQueue, [weak, server, state] {
        if (auto self = weak.lock()) self->finishLoad(server, state, true);
    });
}

// Ends either kind of load on the work queue. It builds the final list, posts it and stores it,
// and clears the running flag on each way out; a path that left it set would block later reloads.
void MediaServerHomeVC::finishLoad(const MediaServer& server, const std::shared_ptr<LoadState>& state, bool plex) {
    auto& running = plex ? isRefreshingPlexData : isRefreshingEmbyData;
    if (!isCurrentServer(server.id)) {
        running = false;
        return;
    }
    auto weak = weakSelf();
    const UUID id = server.id;
    // One answered request is enough to go on, even if its list was empty.
    if (!state->anySucceeded) {
        // The server was away: the rows shown and the cache entry stay as they were, so a
        // start without the server never reads as an empty library.
        DispatchQueue::main()->async([weak, id] {
            auto self = weak.lock();
            if (self && self->isCurrentServer(id)) self->finishLoading(true, false);
        });
        running = false;
        return;
    }
    std::vector<MediaServerItemSection> rows;
    {
        std::lock_guard guard(state->lock);
        rows = state->myMedia;
        auto others = state->others;
        // Answers arrive in any order; rows arriving with sequences 6, 2 and 4 end up as 2, 4 and
        // 6. Equal sequences keep the order of arrival.
        std::stable_sort(others.begin(), others.end(),
                         [](const auto& a, const auto& b) { return a.sequence < b.sequence; });
        rows.insert(rows.end(), others.begin(), others.end());
    }
    // The whole list is replaced, rather than merged with what applyRow showed, so a row missing
    // from this load disappears here. The server is checked again because a switch may happen
    // before the block runs.
    DispatchQueue::main()->async([weak, id, rows] {
        auto self = weak.lock();
        if (!self || !self->isCurrentServer(id)) return;
        auto list = Rows::make();
        list->append(rows);
        self->mediaServerItemSectionList = list;
        self->finishLoading(false, false);
    });
    CXLogger::debug("Media Server Cache Set: " + std::to_string(rows.size()));
    // Rows are converted to their storage form first, the counterpart of the token restoring in
    // showCachedRows. A failed write is only logged, since the screen already has its rows.
    if (const auto& cache = mediaServerHomeCache())
        if (auto failed = cache->setObject(sectionsStorageForm(rows), id.uuidString()))
            CXLogger::error(std::string(plex ? "Failed to cache plex server home data: "
                                             : "Failed to cache emby server home data: ") +
                            failed->localizedDescription());
    // Cleared after the cache write, so the next load this flag admits does not begin while the
    // entry is still being written.
    running = false;
}

// The common end of a load on the main queue, also used for cached rows. It must follow the change
// to the list, because the reload reads the counts from it.
void MediaServerHomeVC::finishLoading(bool isConnectFailed, bool isAuthFailed) {
    if (dataLoadingView) dataLoadingView->hide();
    if (refreshControl_) refreshControl_->endRefreshing();
    showEmptyState(isConnectFailed, isAuthFailed);
    if (homeCollectionView) {
        homeCollectionView->reloadData();
        // Section sizes depend on the type of the row at each index, so a new list needs a new
        // layout as well as new cells.
        if (auto layout = homeCollectionView->layout()) layout->invalidateLayout();
    }
}

// A connection failure takes precedence over a sign-in failure, and with neither the text says
// that the library is empty. The message is set before the reload because the empty state reads it
// at that point.
void MediaServerHomeVC::showEmptyState(bool isConnectFailed, bool isAuthFailed) {
    emptyMessage_ = isConnectFailed ? localized("MediaServer.ConnectedFailed")
                    : isAuthFailed  ? localized("MediaServer.AuthFailed")
                                    : localized("Home.Title.Corvane.Media.Empty");
    if (emptyState_) emptyState_->reload();
}

// Refreshes only the rows that playback changes, without a full load. It leaves the running flags
// and the cache alone, and takes the type and id at the start so that an answer after a switch is
// recognised and dropped.
void MediaServerHomeVC::refreshResumeNextUpSection() {
    auto weak = weakSelf();
    if (!mediaServer) return;
    const auto type = mediaServer->type;
    const UUID id = mediaServer->id;
    // The list changes run on the main queue with the reload that shows them.
    auto onMain = [weak, id](MediaServerDisplayType kind, std::optional<std::vector<MediaServerItem>> items,
                             bool) {
        DispatchQueue::main()->async([weak, id, kind, items = std::move(items)] {
            auto self = weak.lock();
            if (!self || !self->isCurrentServer(id)) return;
            self->updateRefreshedRow(kind, items);
            if (self->homeCollectionView) self->homeCollectionView->reloadData();
        });
    };
    if (type == MediaServerType::Plex) {
        if (auto plex = plexServerFileProvider())
            plex->getContinueWatching([onMain](std::optional<std::vector<MediaServerItem>> items) {
                onMain(MediaServerDisplayType::ResumePlayback, std::move(items), true);
            });
        // Plex has just the resume row to refresh, so the Next Up step below does not apply.
        return;
    }
    auto emby = mediaServerFileProvider();
    if (!emby) return;
    const bool nextUp = type == MediaServerType::Jellyfin || type == MediaServerType::FNOS;
    // The client is captured so that it lives on for the second request. Next Up is asked for
    // after the resume change has been queued, which means its position is worked out with the
    // resume row already in place.
    emby->getResumeItems([onMain, emby, nextUp](std::optional<std::vector<MediaServerItem>> items,
                                                std::optional<NSError>) {
        // Each change is shown with its own reload: the list and the view never disagree.
        onMain(MediaServerDisplayType::ResumePlayback, std::move(items), true);
        if (!nextUp) return;
        emby->getNextUp([onMain](std::optional<std::vector<MediaServerItem>> next, std::optional<NSError>) {
            onMain(MediaServerDisplayType::NextUpPlayback, std::move(next), true);
        });
    });
}

// Changes the list only; the caller reloads the view straight afterwards. A row that is shown gets
// the new items or is removed when there are none, and a missing row is inserted at its usual
// place.
void MediaServerHomeVC::updateRefreshedRow(MediaServerDisplayType type,
                                           const std::optional<std::vector<MediaServerItem>>& items) {
    auto& list = mediaServerItemSectionList;
    const bool hasItems = items && !items->empty();
    if (auto at = list->firstIndex([type](const auto& s) { return s.type == type; })) {
        if (hasItems) {
            // Works on a copy of the row, so the title, view item and sequence stay and only the
            // items change.
            auto row = *(*list)[*at];
            row.items = *items;
            list->set(*at, row);
        } else {
            list->removeAt(*at);
        }
        return;
    }
    // An empty list means that no load has shown anything yet. A row inserted now would also keep
    // the cached rows away, because they are shown only over an empty list.
    if (!hasItems || list->isEmpty()) return;
    auto shown = [&](MediaServerDisplayType kind) {
        return list->firstIndex([kind](const auto& s) { return s.type == kind; }).has_value();
    };
    if (type == MediaServerDisplayType::ResumePlayback) {
        list->insert({type, localized("MediaServer.UI.Header.Resume"), *items, std::nullopt, std::nullopt, 2},
                     shown(MediaServerDisplayType::MyMedia) ? 1 : 0);
    } else {
        // Each of the two rows that belong above counts as one: with both shown Next Up goes to
        // index 2, with one of them to 1, with neither to 0.
        const long at = long(shown(MediaServerDisplayType::MyMedia)) + long(shown(MediaServerDisplayType::ResumePlayback));
        list->insert({type, localized("MediaServer.UI.Header.NextUp"), *items, std::nullopt, std::nullopt, 3}, at);
    }
}

// Registers the screens under the storyboard name and identifiers that openBrowser and openDetail
// ask for, so it has to run before either is used. Calling it again does nothing, also from
// several threads at once.
void registerMediaServerHomeScreens() {
    static std::once_flag once;
    std::call_once(once, [] {
        UIStoryboard::registerViewController("MediaServer", MediaServerHomeVC::className,
                                             [] { return MediaServerHomeVC::make(); });
        UIStoryboard::registerViewController("MediaServer", MediaServerBrowserVC::className,
                                             [] { return std::make_shared<MediaServerBrowserVC>(); });
        registerMediaServerItemDetailInterfaceFiles();
        UIStoryboard::registerViewController("MediaServer", MediaServerCombinedSearchVC::className,
                                             [] { return std::make_shared<MediaServerCombinedSearchVC>(); });
        registerMediaServerSearchResultsListScreen();
    });
}

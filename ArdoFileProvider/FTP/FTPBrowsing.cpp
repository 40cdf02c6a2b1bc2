// Listing folders, reading one item's attributes, searching and walking trees.
#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "ArdoFileProvider/FTP/FTPFileProvider.h"
#include "ArdoFileProvider/FTP/FTPListingParser.h"
#include "ArdoFileProvider/FTP/FileProviderFTPError.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/URLSession.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <mutex>
#include <deque>
#include <set>

namespace {

// Lists folders, reads single items and walks trees over FTP, turning reply lines into
// FileObjects. Paths are first brought to one form: "//a/b//" becomes "/a/b", and an empty path
// "/". A single request opens its own control connection, logs in, sends its command and then
// hands the result to the provider's dispatch queue while the connection is closed. Where the
// server lacks MLSD or MLST, the same request is made again by plain listing. Recursive searches
// share one walk, which reuses a few connections and keeps its state under one mutex.
std::string normalisedFolder(const std::string& path) {
    size_t first = path.find_first_not_of('/');
    if (first == std::string::npos) return "/";
    std::string folder = "/" + path.substr(first);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Expects a path already normalised: "/a/b" gives "/a", while "/a" and "/" both give "/". With a
// slash still at the end, "/a/b/" would give "/a/b", the folder itself.
std::string parentOf(const std::string& folder) {
    size_t slash = folder.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

constexpr size_t kLinesPerSlice = 1500;

// Runs `body` for each slice, here and on the global queue, and returns once every slice is
// done. Only helpers that took a slice are waited for: one that starts after the last slice was
// taken leaves at once, so a busy pool can delay the work but never hold this thread.
void sharedSlices(size_t count, const std::function<void(size_t)>& body) {
    // Held by shared_ptr because a queued helper may start after sharedSlices has returned. By
    // then `body` points to a function that may be gone; it is read only after taking a slice
    // below count, and none is left at that point.
    struct State {
        std::atomic<size_t> next{0};
        size_t count = 0;
        const std::function<void(size_t)>* body = nullptr;
        std::mutex mutex;
        std::condition_variable idle;
        size_t running = 0;
        // Takes and runs slices until none is left.
        void work() {
            for (;;) {
                {
                    // running goes up before a slice is taken. In the other order the caller could
                    // see zero between the two steps and return while a helper is about to run a
                    // slice.
                    std::lock_guard lock(mutex);
                    ++running;
                }
                const size_t slice = next.fetch_add(1);
                if (slice < count) (*body)(slice);
                // The count drops once the slice has run, and under the mutex, so the waiting
                // thread cannot miss the wake-up between its check and its sleep. A worker that
                // found no slice counts itself out in the same way before it leaves.
                std::lock_guard lock(mutex);
                if (--running == 0) idle.notify_all();
                if (slice >= count) return;
            }
        }
    };
    auto state = std::make_shared<State>();
    state->count = count;
    state->body = &body;
    // One helper fewer than there are slices, since this thread works too. With a count of one
    // nothing is queued.
    for (size_t helper = 1; helper < count; ++helper)
        DispatchQueue::global()->async([state] { state->work(); });
    // When this returns, every slice has been taken, though helpers may still be running theirs;
    // the wait below covers those. If no helper ever gets a thread, this call runs all the slices
    // itself.
    state->work();
    std::unique_lock lock(state->mutex);
    state->idle.wait(lock, [&] { return state->running == 0; });
}

} // namespace

// Queues the completion before sending QUIT, so a slow or missing goodbye does not delay the
// caller's result. The reply handler holds the connection until it is cancelled.
void FTPFileProvider::finish(const std::shared_ptr<FileProviderStreamTask>& control,
                             std::function<void()> completion) {
    dispatch_queue()->async(std::move(completion));
    // The reply is not waited for; the connection goes with its last reference.
    sendCommand("QUIT", control, 4, nullptr,
                [control](std::optional<std::string>, std::optional<NSError>) { control->cancel(); });
}

std::vector<std::shared_ptr<FileObject>>
FTPFileProvider::itemsOfListing(const std::vector<std::string>& lines, const std::string& folder,
                                bool useMLSD) const {
    // A long listing is read in slices on the global queue as well as here; each slice has a
    // reader of its own (a reader remembers the times it read), and the slices keep the order.
    const size_t slices = std::min<size_t>(8, (lines.size() + kLinesPerSlice - 1) / kLinesPerSlice);
    std::vector<std::vector<std::shared_ptr<FileObject>>> parts(std::max<size_t>(slices, 1));
    auto readSlice = [&](size_t slice) {
        // Neighbouring slices share their boundary, so no line is lost or read twice: 4000 lines
        // in three parts split at 0, 1333, 2666 and 4000. Each slice writes only to its own part,
        // which is why no lock is needed.
        const size_t begin = slice * lines.size() / parts.size();
        const size_t end = (slice + 1) * lines.size() / parts.size();
        auto& items = parts[slice];
        items.reserve(end - begin);
        auto reader = parser();
        for (size_t i = begin; i < end; ++i) {
            const auto& line = lines[i];
            if (line.empty()) continue;
            auto item = useMLSD ? reader.factsLine(line, folder) : reader.listLine(line, folder);
            // A line the reader gives no item for is left out, so the result can be shorter than
            // the listing.
            if (item) items.push_back(std::move(item));
        }
    };
    // A short listing stays on this thread and costs no queueing.
    if (parts.size() == 1) {
        readSlice(0);
        return std::move(parts[0]);
    }
    // The slices use local variables by reference, which works because this call does not return
    // before the last one is done.
    sharedSlices(parts.size(), readSlice);
    std::vector<std::shared_ptr<FileObject>> items;
    items.reserve(lines.size());
    for (auto& part : parts)
        std::move(part.begin(), part.end(), std::back_inserter(items));
    return items;
}

void FTPFileProvider::contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) {
    contentsOfDirectory(path, supportsRFC3659(), std::move(completionHandler));
}

void FTPFileProvider::contentsOfDirectory(const std::string& path, bool useMLSD,
                                          ListingCompletion completionHandler) {
    listDirectory(path, useMLSD, nullptr, std::move(completionHandler));
}

// Normalises the path, logs in on a new connection and receives the listing. Failures and results
// alike reach the completion through the provider's queue, not on the thread of the network
// callback.
void FTPFileProvider::listDirectory(const std::string& path, bool useMLSD,
                                    std::function<void(std::shared_ptr<FileProviderStreamTask>)> onConnection,
                                    ListingCompletion completionHandler) {
    const std::string folder = normalisedFolder(path);
    auto control = makeControlConnection();
    // Handed out before the login starts, so the caller can already cancel during it. After a
    // fallback to LIST this is called a second time with the new connection, and the caller has to
    // replace the one it kept.
    if (onConnection) onConnection(control);
    // The callbacks hold the provider through this pointer, so it lives until the request has
    // ended.
    auto self = sharedFTP();
    connectAndLogin(
        control, [self, control, folder, useMLSD, onConnection,
                  completionHandler = std::move(completionHandler)](std::optional<NSError> error) {
            if (error) {
                // Without a login there is no session to end with QUIT, so the connection is just
                // cancelled.
                control->cancel();
                self->dispatch_queue()->async([completionHandler, error] { completionHandler({}, error); });
                return;
            }
            self->receiveListing(
                control, self->serverPath(folder), useMLSD,
                [self, control, folder, useMLSD, onConnection,
                 completionHandler](std::vector<std::string> lines, std::optional<NSError> error) {
                    // An unsupported-URL error is how receiveListing tells that the server has no
                    // MLSD. The folder is listed again over a new connection with useMLSD false,
                    // which makes this condition false the second time, so there is one retry at
                    // most.
                    if (error && useMLSD && error->domain == NSURLErrorDomain &&
                        error->code == NSURLErrorUnsupportedURL) {
                        self->sendCommand("QUIT", control, 4, nullptr,
                                          [control](std::optional<std::string>, std::optional<NSError>) {
                                              control->cancel();
                                          });
                        self->listDirectory(folder, false, onConnection, completionHandler);
                        return;
                    }
                    if (error) {
                        self->finish(control, [completionHandler, error] { completionHandler({}, error); });
                        return;
                    }
                    auto items = self->itemsOfListing(lines, folder, useMLSD);
                    self->finish(control, [completionHandler, items = std::move(items)]() mutable {
                        completionHandler(std::move(items), std::nullopt);
                    });
                });
        });
}

void FTPFileProvider::attributesOfItem(const std::string& path, ItemCompletion completionHandler) {
    attributesOfItem(path, supportsRFC3659(), std::move(completionHandler));
}

// Asks for the one item with MLST, or goes through the parent's listing if that is not to be used.
// A server that refuses the command is remembered as lacking it, so later calls that go by
// supportsRFC3659 skip the attempt.
void FTPFileProvider::attributesOfItem(const std::string& path, bool useMLST,
                                       ItemCompletion completionHandler) {
    if (!useMLST) return attributesFromParentListing(path, std::move(completionHandler));
    const std::string item = normalisedFolder(path);
    auto command = commandLine("MLST", serverPath(item));
    // The command is built before any connection exists, so an error here leaves nothing to close.
    if (!command) {
        dispatch_queue()->async(
            [completionHandler, error = command.error()] { completionHandler(nullptr, error); });
        return;
    }
    auto control = makeControlConnection();
    auto self = sharedFTP();
    connectAndLogin(control, [self, control, item, line = *command,
                              completionHandler =
                                  std::move(completionHandler)](std::optional<NSError> error) {
        if (error) {
            control->cancel();
            self->dispatch_queue()->async([completionHandler, error] { completionHandler(nullptr, error); });
            return;
        }
        self->sendCommand(
            line, control, 4, nullptr,
            [self, control, item, completionHandler](std::optional<std::string> reply,
                                                     std::optional<NSError> error) {
                if (error) {
                    self->finish(control, [completionHandler, error] { completionHandler(nullptr, error); });
                    return;
                }
                const NSError bad = urlError(NSURLErrorBadServerResponse, self->url(item));
                if (reply && reply->compare(0, 3, "500") == 0) {
                    // No MLST here: from now on, LIST of the parent folder.
                    self->setSupportsRFC3659(false);
                    self->sendCommand(
                        "QUIT", control, 4, nullptr,
                        [control](std::optional<std::string>, std::optional<NSError>) { control->cancel(); });
                    self->attributesFromParentListing(item, completionHandler);
                    return;
                }
                // Any other code than 250 counts as a bad answer, and so does a missing reply. The
                // fallback above is for 500 alone; a refusal because the item does not exist must
                // not switch MLST off for the whole provider.
                if (!reply || reply->compare(0, 3, "250") != 0) {
                    self->finish(control, [completionHandler, bad] { completionHandler(nullptr, bad); });
                    return;
                }
                // Splits the reply at line feeds, trims spaces, tabs and carriage returns from
                // both ends and drops blank lines. Trimming matters because the line with the
                // facts is indented in an MLST reply.
                std::vector<std::string> lines;
                size_t start = 0;
                for (;;) {
                    size_t lf = reply->find('\n', start);
                    std::string piece = reply->substr(start, lf == std::string::npos ? lf : lf - start);
                    size_t b = piece.find_first_not_of(" \t\r");
                    size_t e = piece.find_last_not_of(" \t\r");
                    if (b != std::string::npos) lines.push_back(piece.substr(b, e - b + 1));
                    if (lf == std::string::npos) break;
                    start = lf + 1;
                }
                // A usable reply has an opening line, the facts and a closing line, as in
                // "250-Listing", "type=file;size=5; a.txt", "250 End". With two lines or fewer
                // there would be no facts between them, so lines[1] is read only past this check.
                if (lines.size() <= 2) {
                    self->finish(control, [completionHandler, bad] { completionHandler(nullptr, bad); });
                    return;
                }
                auto found = self->fileObject(lines[1], parentOf(item));
                self->finish(control, [completionHandler, found] { completionHandler(found, std::nullopt); });
            });
    });
}

// Servers answer LIST only over a data connection: the parent folder is listed and the item
// picked from it.
void FTPFileProvider::attributesFromParentListing(const std::string& path, ItemCompletion completionHandler) {
    const std::string item = normalisedFolder(path);
    // The root has no parent to be found in, so its object is made here without asking the server.
    if (item == "/") {
        auto root = std::make_shared<FileObject>(url(""), "", "/");
        root->setType(URLFileResourceType::directory);
        dispatch_queue()->async([completionHandler, root] { completionHandler(root, std::nullopt); });
        return;
    }
    // "/a/b.txt" is looked up as "b.txt" in the listing of "/a". The comparison below is exact, so
    // a name that differs only in case is reported as missing.
    const std::string name = item.substr(item.find_last_of('/') + 1);
    auto missing = urlError(NSURLErrorFileDoesNotExist, url(item));
    // This overload picks MLSD or LIST by the provider's current setting. After a refused MLST
    // that setting has just been cleared, so the parent is then read with LIST.
    contentsOfDirectory(parentOf(item),
                        [name, missing, completionHandler](std::vector<std::shared_ptr<FileObject>> items,
                                                           std::optional<NSError> error) {
                            if (error) return completionHandler(nullptr, error);
                            for (auto& entry : items)
                                if (entry->name() == name) return completionHandler(entry, std::nullopt);
                            completionHandler(nullptr, missing);
                        });
}

void FTPFileProvider::isReachable(ReachabilityCompletion completionHandler) {
    // A server that answered the attributes request is reachable, whatever it told of "/".
    attributesOfItem("/", [completionHandler](std::shared_ptr<FileObject>, std::optional<NSError> error) {
        completionHandler(!error, error);
    });
}

// Without recursion this is one listing filtered by the query; otherwise it runs a walk. In both
// cases the found handler sees a match before the completion does, and the completion gets only
// the matches, or an empty list with the error.
std::shared_ptr<Progress> FTPFileProvider::searchFiles(const std::string& path, bool recursive,
                                                       const FilePredicate& query,
                                                       FoundItemHandler foundItemHandler,
                                                       ListingCompletion completionHandler) {
    if (!recursive) {
        auto progress = Progress::make(-1);
        contentsOfDirectory(
            path, [query, foundItemHandler, completionHandler](std::vector<std::shared_ptr<FileObject>> items,
                                                               std::optional<NSError> error) {
                if (error) return completionHandler({}, error);
                std::vector<std::shared_ptr<FileObject>> found;
                for (auto& item : items) {
                    if (!query.evaluate(item->predicateAttributes())) continue;
                    if (foundItemHandler) foundItemHandler(item);
                    found.push_back(item);
                }
                completionHandler(std::move(found), std::nullopt);
            });
        return progress;
    }
    // The walk collects every item, matching or not, so the query runs twice on each: once as a
    // folder's entries arrive, for the found handler, and once over the full list at the end. A
    // query should therefore give the same answer both times.
    return listRecursively(
        path,
        [query, foundItemHandler](const std::vector<std::shared_ptr<FileObject>>& entries) {
            if (!foundItemHandler) return;
            for (auto& item : entries)
                if (query.evaluate(item->predicateAttributes())) foundItemHandler(item);
        },
        nullptr,
        [query, completionHandler](std::vector<std::shared_ptr<FileObject>> items,
                                   std::optional<NSError> error) {
            if (error) return completionHandler({}, error);
            std::vector<std::shared_ptr<FileObject>> found;
            for (auto& item : items)
                if (query.evaluate(item->predicateAttributes())) found.push_back(item);
            completionHandler(std::move(found), std::nullopt);
        });
}

std::shared_ptr<Progress> FTPFileProvider::searchVideos(const std::string& path, std::optional<std::string>,
                                                        FoundItemHandler foundItemsHandler,
                                                        OperationCompletion completionHandler) {
    // One token joins the parts of a search: the walk asks it before starting more folders, the
    // entry loop asks it before each item, and the completion gives it back.
    auto token = beginVideoSearch();
    auto self = sharedFTP();
    return listRecursively(
        path,
        [foundItemsHandler, token](const std::vector<std::shared_ptr<FileObject>>& entries) {
            if (!foundItemsHandler) return;
            for (auto& item : entries) {
                // Checked for each item, so that a stop in the middle of a large folder takes
                // effect without reporting the rest of it.
                if (token->isStopped()) return;
                if (item->isVideo()) foundItemsHandler(item);
            }
        },
        [token] { return token->isStopped(); },
        [self, token, completionHandler](std::vector<std::shared_ptr<FileObject>>,
                                         std::optional<NSError> error) {
            // Ended before the completion runs, so a caller that starts a new search from its
            // handler does not find this one still registered.
            self->endVideoSearch(token);
            if (completionHandler) completionHandler(error);
        });
}

void FTPFileProvider::stopSearchingVideos() {
    stopAllVideoSearches();
}

namespace {

// One recursive walk: a queue of folders still to list and at most `limit` control
// connections, each logged in once and then used for one folder after another (a login costs
// more than a listing). One completion; no thread waits for a folder.
//
// Links can make a tree endless (a folder listing its parent as a folder): every folder is
// listed once, known by the server's "unique" fact where it gives one (a link and its target
// share it), else by its path, and no deeper than the depth limit below the start.
struct Walk {
    struct Folder {
        std::string path;
        int depth = 0;
        std::string key; // what `visited` knows it by
    };

    using Connection = std::shared_ptr<FileProviderStreamTask>;

    // Weak, so that the walk on its own does not keep the provider alive. If the provider has gone
    // by the time more folders are to be started, the walk ends as cancelled.
    std::weak_ptr<FTPFileProvider> provider;
    std::shared_ptr<Progress> progress;
    FTPFileProvider::BatchHandler batch;
    std::function<bool()> shouldStop;
    ListingCompletion completion;
    std::shared_ptr<DispatchQueue> queue;
    // Must be at least 1: with zero, no connection could be opened and the first folder would stay
    // pending for good.
    int limit = 1;
    int depthLimit = 64;

    // Guards the fields below it and the handing over of `completion`. It is not recursive, so end
    // and pump must be called with it released.
    std::mutex mutex;
    // Taken from the front and added at the back, so folders nearer the start are begun first.
    std::deque<Folder> pending;
    std::set<std::string> visited; // "id:" + unique fact, or "path:" + provider path
    // Folders handed to a connection whose entries have not been taken in yet, logins included.
    // The walk is done when this is zero and nothing is pending.
    int running = 0;
    bool ended = false;
    std::vector<std::shared_ptr<FileObject>> items;
    std::set<Connection> connections; // every open one, busy or idle
    // Those of `connections` that are logged in and have no folder to list; kept in both places.
    std::vector<Connection> idle;

    // Ends the walk once; its connections go (QUIT on the idle ones, the busy ones are cut).
    void end(std::optional<NSError> error) {
        ListingCompletion handler;
        std::vector<std::shared_ptr<FileObject>> result;
        std::set<Connection> open;
        std::vector<Connection> waiting;
        {
            std::lock_guard lock(mutex);
            if (ended) return;
            ended = true;
            // The completion is moved out under the lock together with setting `ended`, so of
            // several callers, such as a cancel and a failed listing at the same time, only one
            // gets to call it.
            handler = std::move(completion);
            completion = nullptr;
            // With an error the items found so far are not passed on; a stop has no error and does
            // deliver them.
            if (!error) result = std::move(items);
            open.swap(connections);
            waiting.swap(idle);
            pending.clear();
        }
        auto owner = provider.lock();
        for (auto& connection : open) {
            // QUIT can be sent only where no listing is under way, and only while the provider
            // still exists. The other connections are cancelled directly.
            const bool isIdle = std::find(waiting.begin(), waiting.end(), connection) != waiting.end();
            if (isIdle && owner)
                owner->sendCommand("QUIT", connection, 4, nullptr,
                                   [connection](std::optional<std::string>, std::optional<NSError>) {
                                       connection->cancel();
                                   });
            else
                connection->cancel();
        }
        if (!handler) return;
        queue->async([handler = std::move(handler), result = std::move(result),
                      error = std::move(error)]() mutable { handler(std::move(result), std::move(error)); });
    }

    // The prefixes keep the two kinds of key apart, so a server's identifier "/a" cannot be
    // mistaken for the path "/a". An empty identifier is treated like none.
    static std::string identityOf(const FileObject& folder) {
        if (auto value = folder.value(URLResourceKeys::fileResourceIdentifierKey))
            if (const auto* unique = std::get_if<std::string>(&*value); unique && !unique->empty())
                return "id:" + *unique;
        return "path:" + folder.path();
    }

    // A folder's listing is in (or failed); its connection is free again unless it failed.
    // `identity` is the server's name of the listed folder itself, when the listing told it.
    static void listed(const std::shared_ptr<Walk>& walk, const Connection& connection, const Folder& folder,
                       std::vector<std::shared_ptr<FileObject>> entries, std::optional<std::string> identity,
                       std::optional<NSError> error) {
        {
            std::lock_guard lock(walk->mutex);
            if (walk->ended) return;
            // Taken out of the set here and cancelled just below, so that end does not handle it a
            // second time.
            if (error) walk->connections.erase(connection);
            // A folder queued by its path that turns out to be one already listed (the start
            // folder, reached again through a link): its entries were reported then.
            if (!error && identity) {
                // Suppose the start "/a" was queued as "path:/a" and its listing told the identity
                // U1, which adds "id:U1". A link "/a/b/up" without a fact of its own is queued by
                // path, its listing tells U1 too, the insert fails and the entries are dropped. A
                // folder queued by its identity is already in the set under that key, hence the
                // comparison with folder.key; without it its own entries would be lost. Depth 0 is
                // exempt so the start keeps its entries.
                const std::string key = "id:" + *identity;
                if (key != folder.key && !walk->visited.insert(key).second && folder.depth > 0)
                    entries.clear();
            }
        }
        if (error) {
            connection->cancel();
            return walk->end(std::move(error));
        }
        // Called without the mutex, because the handler may cancel the progress, which leads into
        // end and takes the lock. Several connections can deliver at once, so the handler may be
        // called from more than one thread at the same time.
        if (walk->batch && !entries.empty()) walk->batch(entries);
        {
            std::lock_guard lock(walk->mutex);
            // Looked at again because the walk may have ended while the batch handler ran.
            if (walk->ended) return;
            for (auto& entry : entries) {
                // The limit stops listing, not reporting. With a limit of 1, the start and its
                // subfolders are listed; folders found inside those are still among the items, but
                // are not opened.
                if (!entry->isDirectory() || folder.depth >= walk->depthLimit) continue;
                std::string key = identityOf(*entry);
                // Marked when queued and not when listed, so two folders read at the same time
                // cannot both queue the same target.
                if (!walk->visited.insert(key).second) continue;
                walk->pending.push_back({entry->path(), folder.depth + 1, std::move(key)});
            }
            walk->items.insert(walk->items.end(), entries.begin(), entries.end());
            // The progress counts the items found so far; its total stays unknown at -1.
            walk->progress->setCompletedUnitCount(static_cast<int64_t>(walk->items.size()));
            walk->idle.push_back(connection);
            // Lowered only after the subfolders are queued, in the same locked section. Otherwise
            // another thread could see nothing running and nothing pending, and end the walk too
            // early.
            --walk->running;
        }
        pump(walk);
    }

    static void list(const std::shared_ptr<Walk>& walk, const std::shared_ptr<FTPFileProvider>& provider,
                     const Connection& connection, const Folder& folder, bool useMLSD) {
        provider->receiveListing(
            connection, provider->serverPath(folder.path), useMLSD,
            [walk, provider, connection, folder, useMLSD](std::vector<std::string> lines,
                                                          std::optional<NSError> error) {
                // No MLSD on this server: the same folder again with LIST, on the same
                // connection.
                if (error && useMLSD && error->domain == NSURLErrorDomain &&
                    error->code == NSURLErrorUnsupportedURL)
                    return list(walk, provider, connection, folder, false);
                if (error) return listed(walk, connection, folder, {}, std::nullopt, std::move(error));
                std::optional<std::string> identity;
                // Only an MLSD listing carries facts about the listed folder itself; after LIST it
                // is known by its queued key alone.
                if (useMLSD) identity = FTPListingParser::listedFolderIdentity(lines);
                listed(walk, connection, folder, provider->itemsOfListing(lines, folder.path, useMLSD),
                       std::move(identity), std::nullopt);
            });
    }

    // Starts as many pending folders as the connections allow, or ends the walk if none is left.
    // Called once at the beginning and again after each folder that was taken in, so no thread has
    // to sit and wait.
    static void pump(const std::shared_ptr<Walk>& walk) {
        // A stop ends the walk at once with what it found; the listings under way are cut.
        if (walk->shouldStop && walk->shouldStop()) return walk->end(std::nullopt);
        auto provider = walk->provider.lock();
        if (!provider) return walk->end(makeURLError(NSURLErrorCancelled));
        // Starts are gathered under the lock and carried out after it is released, since the
        // network callbacks come back into listed, which needs the same mutex.
        struct Start {
            Folder folder;
            Connection connection;
            bool fresh; // to log in first
        };
        std::vector<Start> start;
        bool done = false;
        {
            std::lock_guard lock(walk->mutex);
            if (walk->ended) return;
            // Idle connections are used up before new ones are opened. With a limit of 2, five
            // folders pending and one connection idle, the first folder takes the idle one, the
            // second opens another, and three wait for a later call.
            while (!walk->pending.empty() &&
                   (!walk->idle.empty() || static_cast<int>(walk->connections.size()) < walk->limit)) {
                // Whether to log in is settled here, before the idle list changes below.
                Start next{std::move(walk->pending.front()), nullptr, walk->idle.empty()};
                walk->pending.pop_front();
                if (next.fresh) {
                    // Counted at once, so that the limit holds while it logs in.
                    next.connection = provider->makeControlConnection();
                    walk->connections.insert(next.connection);
                } else {
                    next.connection = walk->idle.back();
                    walk->idle.pop_back();
                }
                ++walk->running;
                start.push_back(std::move(next));
            }
            // An empty queue alone does not mean the end, as a folder still being listed may add
            // more.
            done = walk->running == 0 && walk->pending.empty();
        }
        if (done) return walk->end(std::nullopt);
        for (auto& next : start) {
            if (!next.fresh) {
                list(walk, provider, next.connection, next.folder, provider->supportsRFC3659());
                continue;
            }
            // A failed login is handled like a failed listing and ends the whole walk, even if
            // other connections are working.
            provider->connectAndLogin(next.connection, [walk, provider, connection = next.connection,
                                                        folder = next.folder](std::optional<NSError> error) {
                if (error) return listed(walk, connection, folder, {}, std::nullopt, std::move(error));
                list(walk, provider, connection, folder, provider->supportsRFC3659());
            });
        }
    }
};

} // namespace

std::shared_ptr<Progress> FTPFileProvider::listRecursively(const std::string& path,
                                                           BatchHandler foundItemsHandler,
                                                           std::function<bool()> shouldStop,
                                                           ListingCompletion completionHandler) {
    auto walk = std::make_shared<Walk>();
    walk->provider = sharedFTP();
    walk->progress = Progress::make(-1);
    walk->batch = std::move(foundItemsHandler);
    walk->shouldStop = std::move(shouldStop);
    walk->completion = std::move(completionHandler);
    walk->queue = dispatch_queue();
    walk->limit = walkConnectionLimit();
    walk->depthLimit = walkDepthLimit();
    // The start is known by its path, as no listing has told its identity yet. Its key goes into
    // `visited` at once, so an entry known by that same path is not queued again.
    walk->pending.push_back({normalisedFolder(path), 0, "path:" + normalisedFolder(path)});
    walk->visited.insert(walk->pending.front().key);
    // The walk owns the progress and the progress owns this handler; a strong pointer would close
    // the circle and neither would be freed. While work is under way, the callbacks keep the walk
    // alive.
    std::weak_ptr<Walk> weakWalk = walk;
    walk->progress->setCancellationHandler([weakWalk] {
        if (auto walk = weakWalk.lock()) walk->end(makeURLError(NSURLErrorCancelled));
    });
    auto progress = walk->progress;
    // Called last, once all fields and the cancellation handler are in place, because callbacks
    // may arrive on other threads from here on.
    Walk::pump(walk);
    return progress;
}

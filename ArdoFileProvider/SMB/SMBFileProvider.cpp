#include "ArdoFileProvider/SMB/SMBFileProvider.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/OperationQueue.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Foundation/StringCompare.h"
#include "Platform/Foundation/URLComponents.h"
#include "Platform/SMB2/SMB2Client.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace {

constexpr long kCoderValueNotFound = 4865;

std::string lowercaseScheme(const URL& url) {
    return lowercased(url.scheme().value_or(""));
}

} // namespace

std::shared_ptr<SMBFileProvider> SMBFileProvider::make(const URL& url,
                                                       std::optional<URLCredential> credential,
                                                       std::optional<std::string> domain,
                                                       std::optional<bool> showHiddenFiles) {
    if (lowercaseScheme(url) != "smb") return nullptr;
    auto client = SMB2Client::make(url.absoluteString(), "", credential);
    return make(url, std::move(credential), std::move(domain), showHiddenFiles, std::move(client));
}

std::shared_ptr<SMBFileProvider> SMBFileProvider::make(const URL& url,
                                                       std::optional<URLCredential> credential,
                                                       std::optional<std::string> domain,
                                                       std::optional<bool> showHiddenFiles,
                                                       std::shared_ptr<SMB2Client> client) {
    if (lowercaseScheme(url) != "smb" || !client) return nullptr;
    // The scheme in lower case, so that every address made from the base reads "smb://".
    std::string text = "smb" + url.absoluteString().substr(url.scheme()->size());
    auto base = URL::string(text.empty() || text.back() != '/' ? text + "/" : text);
    if (!base) return nullptr;
    auto provider = std::make_shared<SMBFileProvider>(PrivateKey(), *base, std::move(client));
    std::string label = std::string("FileProvider.") + kType;
    provider->setDispatch_queue(DispatchQueue::make(label, DispatchQueue::Attributes::concurrent));
    auto operations = OperationQueue::make();
    operations->setName(label + ".Operation");
    provider->setOperation_queue(operations);
    provider->setCredential(std::move(credential));
    provider->client_->setTimeout(30);
    provider->setShowHiddenFiles(showHiddenFiles);
    provider->domain_ = std::move(domain);
    return provider;
}

SMBFileProvider::SMBFileProvider(PrivateKey, URL baseURL, std::shared_ptr<SMB2Client> client)
    : baseURL_(std::move(baseURL)), client_(std::move(client)) {}

ResourceValues SMBFileProvider::encode() const {
    ResourceValues archive;
    archive["baseURL"] = baseURL_;
    if (auto credential = this->credential(); credential && credential->user)
        archive["credential"] = *credential->user;
    return archive;
}

Result<std::shared_ptr<SMBFileProvider>>
SMBFileProvider::decode(const ResourceValues& archive, std::optional<URLCredential> accountCredential) {
    auto base = resourceValue<URL>(archive, "baseURL");
    if (!base)
        return NSError(NSCocoaErrorDomain, kCoderValueNotFound,
                       {{NSLocalizedDescriptionKey, "Base URL is not set."}});
    if (!accountCredential) {
        if (auto user = resourceValue<std::string>(archive, "credential"))
            accountCredential = URLCredential(*user, std::nullopt);
    }
    auto provider = make(*base, std::move(accountCredential), std::nullopt, false);
    if (!provider)
        return NSError(NSCocoaErrorDomain, NSFileReadUnsupportedSchemeError,
                       {{NSLocalizedDescriptionKey, "The archived address is no SMB server."}});
    return provider;
}

std::shared_ptr<FileProvider> SMBFileProvider::copy() const {
    auto made = make(baseURL_, credential(), std::nullopt, false);
    if (!made) return nullptr;
    made->setDelegate(delegate());
    made->setFileOperationDelegate(fileOperationDelegate());
    return made;
}

std::shared_ptr<SMBFileProvider> SMBFileProvider::sharedSMB() const {
    return std::const_pointer_cast<SMBFileProvider>(
        std::dynamic_pointer_cast<const SMBFileProvider>(shared_from_this()));
}

std::optional<std::string> SMBFileProvider::server() const {
    std::lock_guard lock(mutex_);
    return server_;
}

void SMBFileProvider::setServer(std::optional<std::string> server) {
    std::lock_guard lock(mutex_);
    server_ = std::move(server);
}

std::optional<std::string> SMBFileProvider::domain() const {
    std::lock_guard lock(mutex_);
    return domain_;
}

std::optional<SMBShare> SMBFileProvider::connectedShare() const {
    std::lock_guard lock(mutex_);
    return connectedShare_;
}

std::shared_ptr<SMBFileObject> SMBFileProvider::entry(const SMB2Attributes& attributes) const {
    auto path = attributes.find(SMB2Keys::path);
    if (path == attributes.end() || !std::holds_alternative<std::string>(path->second)) return nullptr;
    return std::make_shared<SMBFileObject>(SMBFileObject::resourceValues(attributes),
                                           url(std::get<std::string>(path->second)));
}

// ---- Shares ---------------------------------------------------------------------------------

void SMBFileProvider::listShares(SharesCompletion completionHandler) {
    auto self = sharedSMB();
    client_->listShares(
        true, [self, completionHandler](std::vector<SMB2ShareInfo> list, std::optional<NSError> error) {
            if (error) {
                if (completionHandler) completionHandler({}, error);
                return;
            }
            auto shares = SMBShare::shares(list);
            self->dispatch_queue()->async([completionHandler, shares = std::move(shares)] {
                if (completionHandler) completionHandler(shares, std::nullopt);
            });
        });
}

void SMBFileProvider::connectShare(const std::string& name, ShareCompletion completionHandler) {
    {
        std::lock_guard lock(mutex_);
        connectedShare_ = SMBShare{name, std::nullopt};
    }
    // Asked at once, not from dispatch_queue: operations started right after this call then
    // already work on the new share.
    client_->connectShare(name, false, [completionHandler](std::optional<NSError> error) {
        if (completionHandler) completionHandler(!error, error);
    });
}

void SMBFileProvider::disconnectShare(ShareCompletion completionHandler) {
    auto self = sharedSMB();
    dispatch_queue()->async([self, completionHandler] {
        self->client_->disconnectShare(false, [self, completionHandler](std::optional<NSError> error) {
            if (!error) {
                std::lock_guard lock(self->mutex_);
                self->connectedShare_.reset();
            }
            if (completionHandler) completionHandler(!error, error);
        });
    });
}

void SMBFileProvider::isReachable(ReachabilityCompletion completionHandler) {
    auto self = sharedSMB();
    dispatch_queue()->async([self, completionHandler] {
        self->client_->echo([completionHandler](std::optional<NSError> error) {
            if (completionHandler) completionHandler(!error, error);
        });
    });
}

// ---- Listing, search, attributes, storage -------------------------------------------------

void SMBFileProvider::contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) {
    auto self = sharedSMB();
    dispatch_queue()->async([self, path, completionHandler] {
        auto share = self->connectedShare();
        if (!share) {
            if (completionHandler)
                completionHandler({}, NSError(NSPOSIXErrorDomain, ENOTCONN,
                                              {{NSLocalizedDescriptionKey, "No share is connected."}}));
            return;
        }
        self->connectShare(share->name, [self, path, completionHandler](bool, std::optional<NSError> error) {
            if (error) {
                if (completionHandler) completionHandler({}, error);
                return;
            }
            self->searchFiles(path, false, FilePredicate::value(true), nullptr, completionHandler);
        });
    });
}

std::shared_ptr<Progress> SMBFileProvider::searchFiles(const std::string& path, bool recursive,
                                                       const FilePredicate& query,
                                                       FoundItemHandler foundItemHandler,
                                                       ListingCompletion completionHandler) {
    bool matchAll = query.kind() == FilePredicate::Kind::truePredicate;
    auto self = sharedSMB();
    dispatch_queue()->async([self, path, recursive, query, matchAll, foundItemHandler, completionHandler] {
        self->client_->contentsOfDirectory(
            path, recursive,
            [self, query, matchAll, foundItemHandler, completionHandler](std::vector<SMB2Attributes> entries,
                                                                         std::optional<NSError> error) {
                if (error) {
                    if (completionHandler) completionHandler({}, error);
                    return;
                }
                bool showHidden = self->showHiddenFiles().value_or(false);
                std::vector<std::shared_ptr<FileObject>> result;
                for (const auto& attributes : entries) {
                    auto file = self->entry(attributes);
                    if (!file) continue;
                    if (!matchAll && !query.evaluate(file->predicateAttributes())) continue;
                    if (!showHidden && file->isHidden()) continue;
                    result.push_back(file);
                    if (foundItemHandler) foundItemHandler(file);
                }
                if (completionHandler) completionHandler(std::move(result), std::nullopt);
            });
    });
    return nullptr;
}

void SMBFileProvider::attributesOfItem(const std::string& path, ItemCompletion completionHandler) {
    auto self = sharedSMB();
    dispatch_queue()->async([self, path, completionHandler] {
        self->client_->attributesOfItem(
            path, [self, path, completionHandler](SMB2Attributes attributes, std::optional<NSError> error) {
                if (error) {
                    if (completionHandler) completionHandler(nullptr, error);
                    return;
                }
                // The server answered for this path even when the answer does not name it.
                if (!attributes.count(SMB2Keys::path)) attributes[SMB2Keys::path] = path;
                if (completionHandler) completionHandler(self->entry(attributes), std::nullopt);
            });
    });
}

void SMBFileProvider::storageProperties(StorageCompletion completionHandler) {
    auto share = connectedShare();
    if (!share) {
        if (completionHandler) completionHandler(nullptr);
        return;
    }
    auto self = sharedSMB();
    dispatch_queue()->async([self, name = share->name, completionHandler] {
        self->client_->attributesOfFileSystem(
            "", [name, completionHandler](SMB2Attributes attributes, std::optional<NSError> error) {
                auto size = [&](const char* key) -> std::optional<int64_t> {
                    auto it = attributes.find(key);
                    if (it == attributes.end() || !std::holds_alternative<int64_t>(it->second))
                        return std::nullopt;
                    return std::get<int64_t>(it->second);
                };
                auto free = size(SMB2Keys::systemFreeSize), total = size(SMB2Keys::systemSize);
                if (error || !free || !total) {
                    if (completionHandler) completionHandler(nullptr);
                    return;
                }
                auto volume = std::make_shared<VolumeObject>(ResourceValues{});
                volume->setAvailableCapacity(*free);
                volume->setTotalCapacity(*total);
                volume->setName(name);
                if (completionHandler) completionHandler(volume);
            });
    });
}

// ---- Video walk -----------------------------------------------------------------------------

// The listings of one walk. The walk asks for the next few folders' listings before it enters
// the first of them, so the client's browse thread lists one folder while the walk looks at
// the entries of another: one folder at a time, it idled for every hop between the threads.
// The answers come on the client's callback thread and wait here until the walk takes them;
// those of folders the walk then passes over (stopped, or entered already) are dropped with it.
struct SMBFileProvider::WalkListings {
    struct Listing {
        std::optional<std::string> identity;
        std::vector<SMB2Attributes> entries;
        std::optional<NSError> error;
    };
    struct Answers {
        std::mutex mutex;
        std::condition_variable arrived;
        std::map<std::string, std::optional<Listing>> byPath; // asked for; a value once answered
    };
    // Folders asked for past the one being entered: enough to keep the browse thread busy,
    // few enough that a stopped walk leaves little listing behind it.
    static constexpr size_t kAhead = 4;

    std::shared_ptr<SMB2Client> client;
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();

    void ask(const std::string& path) {
        {
            std::lock_guard lock(answers->mutex);
            if (!answers->byPath.emplace(path, std::nullopt).second) return;
        }
        client->contentsOfDirectoryWithIdentities(path, [answers = answers,
                                                         path](std::optional<std::string> identity,
                                                               std::vector<SMB2Attributes> entries,
                                                               std::optional<NSError> error) {
            {
                std::lock_guard lock(answers->mutex);
                answers->byPath[path] = Listing{std::move(identity), std::move(entries), std::move(error)};
            }
            answers->arrived.notify_all();
        });
    }

    // Waits for the folder's listing (asking for it first if the walk has not).
    Listing take(const std::string& path) {
        ask(path);
        std::unique_lock lock(answers->mutex);
        auto at = answers->byPath.find(path);
        answers->arrived.wait(lock, [&] { return at->second.has_value(); });
        Listing listing = std::move(*at->second);
        answers->byPath.erase(at);
        return listing;
    }
};

std::shared_ptr<Progress> SMBFileProvider::searchVideos(const std::string& path, std::optional<std::string>,
                                                        FoundItemHandler foundItemsHandler,
                                                        OperationCompletion completionHandler) {
    return searchVideos(path, std::move(foundItemsHandler), nullptr, std::move(completionHandler));
}

std::shared_ptr<Progress> SMBFileProvider::searchVideos(const std::string& path, FoundItemHandler foundItemsHandler,
                                                        FolderFailureHandler folderFailureHandler,
                                                        OperationCompletion completionHandler) {
    auto running = std::make_shared<std::atomic<bool>>(true);
    {
        std::lock_guard lock(mutex_);
        walks_.insert(running);
    }
    auto progress = Progress::make(-1);
    auto self = sharedSMB();
    dispatch_queue()->async([self, path, running, foundItemsHandler, folderFailureHandler, completionHandler] {
        std::set<std::string> visited;
        WalkListings listings{self->client_};
        auto error =
            self->collectVideos(path, 0, visited, listings, running, foundItemsHandler, folderFailureHandler);
        {
            std::lock_guard lock(self->mutex_);
            self->walks_.erase(running);
        }
        if (completionHandler) completionHandler(error);
    });
    return progress;
}

std::optional<NSError> SMBFileProvider::collectVideos(const std::string& path, int depth,
                                                      std::set<std::string>& visited, WalkListings& listings,
                                                      const std::shared_ptr<std::atomic<bool>>& running,
                                                      const FoundItemHandler& foundItemsHandler,
                                                      const FolderFailureHandler& failed) {
    if (!running->load()) return std::nullopt;
    std::printf("get contents of smb folder: %s\n", path.c_str());
    std::fflush(stdout);
    // The walk's thread waits for the listing, which comes on the client's own callback
    // thread, never on dispatch_queue. The entries are looked at here, on the walk's thread: a
    // slow handler then holds up this walk only, not every completion of the client.
    auto listing = listings.take(path);
    if (listing.error) return listing.error;
    // A link to a parent folder makes the tree endless: each folder is entered once, known by
    // the server's file id (a followed link shares its target's), else by its path. The
    // listing tells the ids of the folders in it, so none is looked up on its own.
    auto keyOf = [](const std::optional<std::string>& id, const std::string& folder) {
        return id ? "id:" + *id : "path:" + folder;
    };
    if (depth == 0) visited.insert(keyOf(listing.identity, path));
    std::vector<std::pair<std::string, std::string>> folders; // path, key
    for (const auto& attributes : listing.entries) {
        auto file = entry(attributes);
        if (!file || file->isHidden()) continue;
        if (foundItemsHandler && (file->isVideo() || file->isNFO() || file->isVideoInfoImage()))
            foundItemsHandler(file);
        if (!file->isDirectory()) continue;
        std::optional<std::string> id;
        if (auto it = attributes.find(SMB2Keys::fileResourceIdentifier);
            it != attributes.end() && std::holds_alternative<std::string>(it->second))
            id = std::get<std::string>(it->second);
        folders.emplace_back(file->path(), keyOf(id, file->path()));
    }
    if (depth >= SMB2Client::maxTreeDepth) return std::nullopt;
    for (size_t k = 0; k < folders.size(); ++k) {
        if (!running->load()) return std::nullopt;
        const auto& [folder, key] = folders[k];
        if (!visited.insert(key).second) continue;
        for (size_t next = k, asked = 0; next < folders.size() && asked <= WalkListings::kAhead; ++next)
            if (next == k || !visited.count(folders[next].second)) listings.ask(folders[next].first), ++asked;
        if (auto error =
                collectVideos(folder, depth + 1, visited, listings, running, foundItemsHandler, failed);
            error && failed)
            failed(folder, error->localizedDescription());
    }
    return std::nullopt;
}

void SMBFileProvider::stopSearchingVideos() {
    {
        std::lock_guard lock(mutex_);
        for (const auto& walk : walks_)
            walk->store(false);
    }
}

// ---- Playback address -----------------------------------------------------------------------

namespace {

// NFC, then percent-encoded with `allowed`, then ";" and "/" encoded too: the readers split
// the user info at ";" (domain) and a "/" would end the authority.
std::string userInfoPart(const std::optional<std::string>& text, const CharacterSet& allowed) {
    if (!text) return "";
    auto once = addingPercentEncoding(precomposedStringWithCanonicalMapping(*text), allowed);
    if (!once) return "";
    static const CharacterSet allButSeparators = CharacterSet().inverted().removing(";/");
    return addingPercentEncoding(*once, allButSeparators).value_or("");
}

std::string replacingAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

std::optional<URL> SMBFileProvider::streamURL(const std::string& path) const {
    auto share = connectedShare();
    if (!share) return std::nullopt;
    static const CharacterSet pathAllowed = CharacterSet::urlPathAllowed().removing(":");
    auto encode = [&](const std::string& text) {
        return addingPercentEncoding(precomposedStringWithCanonicalMapping(text), pathAllowed).value_or(text);
    };
    std::string encodedPath = encode(path);
    std::string encodedShare = encode(share->name);
    URLComponents parts(baseURL_);
    while (!encodedPath.empty() && encodedPath.front() == '/')
        encodedPath.erase(0, 1);
    parts.percentEncodedPath = "/" + encodedShare + (encodedPath.empty() ? "" : "/" + encodedPath);
    parts.percentEncodedQuery.reset();
    parts.percentEncodedFragment.reset();
    auto made = parts.url();
    if (!made) return std::nullopt;
    std::string text = made->absoluteString();
    auto credential = this->credential();
    std::string user = credential ? userInfoPart(credential->user, CharacterSet::urlUserAllowed()) : "";
    std::string password =
        credential ? userInfoPart(credential->password, CharacterSet::urlPasswordAllowed()) : "";
    text = replacingAll(text, "smb://", "smb://" + user + ":" + password + "@");
    // Encoded like the user: a "/", "@" or "#" in a stored domain must not move the
    // credentials to another host.
    if (auto domain = this->domain())
        text = replacingAll(text, "smb://",
                            "smb://" + userInfoPart(*domain, CharacterSet::urlUserAllowed()) + ";");
    return URL::string(text);
}

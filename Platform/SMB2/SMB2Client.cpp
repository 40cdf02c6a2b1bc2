#include "Platform/SMB2/SMB2Client.h"

#include "Platform/SMB2/SMB2Library.h"

#include "Platform/Foundation/URL.h"

#include <libsmbclient.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <set>
#include <strings.h>
#include <thread>

using namespace smb2;

namespace {

// Writes hand smbd its largest write (8 MiB) at once. libsmbclient sends the WRITEs of one call
// one after another, never two in flight, so a smaller chunk only adds exchanges; browsing waits
// for the library lock at most one such exchange, as it does for a read.
constexpr size_t kChunk = 8 << 20;
// Reads ask for smbd's largest read (8 MiB): one READ per call. libsmbclient keeps several
// READs in flight for a larger ask, but on loopback 16-64 MiB asks came out slower (the
// transfer is bound by copying and page-cache allocation, not by round trips).
constexpr size_t kReadChunk = 8 << 20;
// DOS attribute bits as SMB2 reports them.
constexpr unsigned kDosHidden = 0x02;
constexpr unsigned kDosDirectory = 0x10;
constexpr unsigned kDosReparsePoint = 0x400;

NSError posix(int code, const std::string& path = {}) {
    if (code == 0) code = EIO;
    std::map<std::string, std::string> info{{NSLocalizedDescriptionKey, std::strerror(code)}};
    if (!path.empty()) info[NSFilePathErrorKey] = path;
    return NSError(NSPOSIXErrorDomain, code, std::move(info));
}

// One thread running posted blocks in order. The thread keeps its state alive, so the worker
// may be released from one of its own blocks. On release it runs what is queued, then ends;
// a block posted after it ended runs on the posting thread.
class Worker {
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> blocks;
        bool stopping = false;
        bool ended = false;
    };

public:
    Worker() : state_(std::make_shared<State>()) {
        thread_ = std::thread([state = state_] {
            std::unique_lock lock(state->mutex);
            for (;;) {
                state->wake.wait(lock, [&] { return state->stopping || !state->blocks.empty(); });
                if (state->blocks.empty()) break;
                auto block = std::move(state->blocks.front());
                state->blocks.pop_front();
                lock.unlock();
                block();
                block = nullptr;
                lock.lock();
            }
            state->ended = true;
        });
    }
    ~Worker() {
        {
            std::lock_guard lock(state_->mutex);
            state_->stopping = true;
        }
        state_->wake.notify_all();
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
    void post(std::function<void()> block) {
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->ended) {
                state_->blocks.push_back(std::move(block));
                state_->wake.notify_one();
                return;
            }
        }
        block();
    }

private:
    std::shared_ptr<State> state_;
    std::thread thread_;
};

Result<std::string> urlOf(const Config& config, const std::string& share, const std::string& path) {
    if (auto url = smb2::shareURL(config, share, path)) return *url;
    return posix(EINVAL, path);
}

// "/" followed by the path's non-empty segments.
std::string normalized(const std::string& path) {
    std::string out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) out += "/" + path.substr(start, end - start);
        start = end + 1;
    }
    return out.empty() ? "/" : out;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

Date dateOf(const timespec& time) {
    return Date(static_cast<double>(time.tv_sec) + time.tv_nsec / 1e9);
}

const char* typeOf(unsigned dosAttributes) {
    if (dosAttributes & kDosReparsePoint) return SMB2Keys::typeSymbolicLink;
    return dosAttributes & kDosDirectory ? SMB2Keys::typeDirectory : SMB2Keys::typeRegular;
}

// What every call runs with: its context, the share it was made for, and the config.
struct Call {
    SMBCCTX* context;
    const Config& config;
    const std::string& share;

    Result<std::string> url(const std::string& path) const { return urlOf(config, share, path); }
};

std::optional<std::string> identityOf(const struct stat& st) {
    if (st.st_ino == 0) return std::nullopt;
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::optional<std::string> identityOf(const Call& call, const std::string& path) {
    auto url = call.url(path);
    if (!url) return std::nullopt;
    struct stat st {};
    if (smbc(&Library::smbc_getFunctionStat, call.context, url->c_str(), &st) < 0) return std::nullopt;
    return identityOf(st);
}

// What a walk knows a folder by: the server's identity, else its path.
std::string folderKey(const Call& call, const std::string& path) {
    auto identity = identityOf(call, path);
    return identity ? "id:" + *identity : "path:" + normalized(path);
}

// The keys of a folder and of every folder above it up to the share's root: a folder inside a
// tree that is one of these is a link back up, and walking into it never ends (and, for a
// removal, would reach folders outside the tree).
std::set<std::string> chainTo(const Call& call, const std::string& folder) {
    std::set<std::string> chain;
    std::string at = normalized(folder);
    for (;;) {
        chain.insert(folderKey(call, at));
        if (at == "/") return chain;
        const size_t slash = at.rfind('/');
        at = slash == 0 ? "/" : at.substr(0, slash);
    }
}

// The folders a recursive listing entered (the start's chain included).
struct TreeVisit {
    std::set<std::string> visited;
    bool enter(const Call& call, const std::string& folder) {
        return visited.insert(folderKey(call, folder)).second;
    }
};

// With `identity`, each entry also gets the server's identity (identifier key) and `identity`
// the folder's own (from its "." entry).
std::optional<NSError> listFolder(const Call& call, const std::string& folder, bool recursive,
                                  std::vector<SMB2Attributes>& entries, TreeVisit* tree = nullptr,
                                  int depth = 0, std::optional<std::string>* identity = nullptr) {
    auto url = call.url(folder);
    if (!url) return url.error();
    SMBCFILE* dir = smbc(&Library::smbc_getFunctionOpendir, call.context, url->c_str());
    if (!dir) return posix(errno, folder);
    std::vector<std::string> subfolders;
    // readdirplus, not readdirplus2, unless identities are asked for: the entry's facts are
    // all in the former, and the stat the latter fills costs a fifth to a half more. It is
    // still far cheaper than a stat of each folder, three more exchanges with the server.
    struct stat st {};
    auto next = [&]() -> const libsmb_file_info* {
        if (identity) return smbc(&Library::smbc_getFunctionReaddirPlus2, call.context, dir, &st);
        return smbc(&Library::smbc_getFunctionReaddirPlus, call.context, dir);
    };
    while (const libsmb_file_info* info = next()) {
        std::string name = info->name ? info->name : "";
        if (identity && name == ".") *identity = identityOf(st);
        // A name holding "/" would read as another path; the server should never send one.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) continue;
        SMB2Attributes entry;
        std::string path = joined(folder, name);
        entry[SMB2Keys::path] = path;
        entry[SMB2Keys::name] = name;
        const char* type = typeOf(info->attrs);
        entry[SMB2Keys::resourceType] = std::string(type);
        entry[SMB2Keys::fileSize] = static_cast<int64_t>(info->size);
        if (info->btime_ts.tv_sec != 0) entry[SMB2Keys::creationDate] = dateOf(info->btime_ts);
        entry[SMB2Keys::modificationDate] = dateOf(info->mtime_ts);
        entry[SMB2Keys::isHidden] = (info->attrs & kDosHidden) != 0;
        if (identity)
            if (auto id = identityOf(st)) entry[SMB2Keys::fileResourceIdentifier] = std::move(*id);
        entries.push_back(std::move(entry));
        if (recursive && type == SMB2Keys::typeDirectory) subfolders.push_back(path);
    }
    // The end of the entries and a failure both read as no entry, and errno is left over
    // from inside the library: the whole listing came with opendir, so the end it is.
    smbc(&Library::smbc_getFunctionClosedir, call.context, dir);
    if (subfolders.empty() || depth >= SMB2Client::maxTreeDepth) return std::nullopt;
    TreeVisit own;
    if (!tree) {
        own.visited = chainTo(call, folder);
        tree = &own;
    }
    for (const auto& sub : subfolders) {
        if (!tree->enter(call, sub)) continue;
        if (auto error = listFolder(call, sub, true, entries, tree, depth + 1)) return error;
    }
    return std::nullopt;
}

// libsmbclient's stat reports the DOS hidden bit of a file as others-execute, and cannot tell
// it for a folder, nor the creation date: the item's entry in its parent's listing has both.
Result<SMB2Attributes> itemAttributes(const Call& call, const std::string& rawPath) {
    std::string path = normalized(rawPath);
    auto url = call.url(path);
    if (!url) return url.error();
    struct stat st {};
    if (smbc(&Library::smbc_getFunctionStat, call.context, url->c_str(), &st) < 0) return posix(errno, path);
    SMB2Attributes entry;
    std::string name = path == "/" ? std::string() : path.substr(path.rfind('/') + 1);
    if (!name.empty()) {
        std::string parent = path.substr(0, path.rfind('/'));
        std::vector<SMB2Attributes> siblings;
        if (!listFolder(call, parent.empty() ? "/" : parent, false, siblings)) {
            const SMB2Attributes* caseVariant = nullptr;
            for (const auto& sibling : siblings) {
                const auto& siblingName = std::get<std::string>(sibling.at(SMB2Keys::name));
                if (siblingName == name) return sibling;
                if (strcasecmp(siblingName.c_str(), name.c_str()) == 0) caseVariant = &sibling;
            }
            // The share ignores case: the path named the item under another case.
            if (caseVariant) return *caseVariant;
        }
    }
    entry[SMB2Keys::path] = path;
    entry[SMB2Keys::name] = name;
    bool directory = S_ISDIR(st.st_mode);
    entry[SMB2Keys::resourceType] = std::string(directory ? SMB2Keys::typeDirectory : SMB2Keys::typeRegular);
    entry[SMB2Keys::fileSize] = static_cast<int64_t>(st.st_size);
    entry[SMB2Keys::modificationDate] = dateOf(st.st_mtim);
    entry[SMB2Keys::isHidden] = !directory && (st.st_mode & S_IXOTH) != 0;
    return entry;
}

std::optional<NSError> removeTree(const Call& call, const std::string& path, std::set<std::string>& above,
                                  int depth) {
    std::vector<SMB2Attributes> entries;
    if (auto error = listFolder(call, path, false, entries)) return error;
    for (const auto& entry : entries) {
        const auto& child = std::get<std::string>(entry.at(SMB2Keys::path));
        if (std::get<std::string>(entry.at(SMB2Keys::resourceType)) == SMB2Keys::typeDirectory) {
            const std::string identity = folderKey(call, child);
            if (above.count(identity) || depth >= SMB2Client::maxTreeDepth) return posix(ELOOP, child);
            above.insert(identity);
            auto error = removeTree(call, child, above, depth + 1);
            above.erase(identity);
            if (error) return error;
        } else {
            auto url = call.url(child);
            if (!url) return url.error();
            if (smbc(&Library::smbc_getFunctionUnlink, call.context, url->c_str()) < 0)
                return posix(errno, child);
        }
    }
    auto url = call.url(path);
    if (!url) return url.error();
    if (smbc(&Library::smbc_getFunctionRmdir, call.context, url->c_str()) < 0) return posix(errno, path);
    return std::nullopt;
}

std::optional<NSError> removeTree(const Call& call, const std::string& path) {
    auto above = chainTo(call, path);
    return removeTree(call, path, above, 0);
}

// An open remote file, closed on every path out.
class RemoteFile {
public:
    RemoteFile(SMBCCTX* context, SMBCFILE* file) : context_(context), file_(file) {}
    ~RemoteFile() { close(); }
    RemoteFile(const RemoteFile&) = delete;
    RemoteFile& operator=(const RemoteFile&) = delete;
    SMBCFILE* get() const { return file_; }
    explicit operator bool() const { return file_ != nullptr; }
    // False when closing reported an error (a write that failed late).
    bool close() {
        if (!file_) return true;
        int rc = smbc(&Library::smbc_getFunctionClose, context_, file_);
        file_ = nullptr;
        return rc == 0;
    }

private:
    SMBCCTX* context_;
    SMBCFILE* file_;
};

RemoteFile openRemote(const Call& call, const std::string& url, int flags) {
    return RemoteFile(call.context,
                      smbc(&Library::smbc_getFunctionOpen, call.context, url.c_str(), flags, 0644));
}

// Writes all of `bytes`, reporting the running total. False from the handler stops it.
std::optional<NSError> writeAll(const Call& call, SMBCFILE* file, const uint8_t* bytes, size_t count,
                                int64_t& written, int64_t total, const SMB2Client::ProgressHandler& progress,
                                const std::string& path) {
    size_t offset = 0;
    while (offset < count) {
        size_t n = std::min(kChunk, count - offset);
        ssize_t done = smbc(&Library::smbc_getFunctionWrite, call.context, file, bytes + offset, n);
        if (done < 0) return posix(errno, path);
        if (done == 0) return posix(EIO, path);
        offset += static_cast<size_t>(done);
        written += done;
        if (progress && !progress(written, total)) return posix(ECANCELED, path);
    }
    return std::nullopt;
}

std::optional<NSError> copyFile(const Call& call, const std::string& from, const std::string& to,
                                const SMB2Client::ProgressHandler& progress) {
    auto fromURL = call.url(from);
    if (!fromURL) return fromURL.error();
    auto toURL = call.url(to);
    if (!toURL) return toURL.error();
    RemoteFile source = openRemote(call, *fromURL, O_RDONLY);
    if (!source) return posix(errno, from);
    struct stat st {};
    if (smbc(&Library::smbc_getFunctionFstat, call.context, source.get(), &st) < 0) return posix(errno, from);
    RemoteFile target = openRemote(call, *toURL, O_WRONLY | O_CREAT | O_TRUNC);
    if (!target) return posix(errno, to);
    int64_t total = st.st_size;
    // Server-side copy first: the bytes never cross the network.
    struct SpliceState {
        const SMB2Client::ProgressHandler* progress;
        int64_t total;
        bool stopped = false;
    } state{&progress, total};
    errno = 0;
    off_t spliced = smbc(
        &Library::smbc_getFunctionSplice, call.context, source.get(), target.get(), total,
        [](off_t done, void* priv) -> int {
            auto* s = static_cast<SpliceState*>(priv);
            if (*s->progress && !(*s->progress)(done, s->total)) {
                s->stopped = true;
                return 0;
            }
            return 1;
        },
        &state);
    if (state.stopped) return posix(ECANCELED, from);
    if (spliced == total) {
        if (!target.close()) return posix(errno, to);
        return std::nullopt;
    }
    // The server cannot copy by itself: copy through this client from the start.
    smbc(&Library::smbc_getFunctionLseek, call.context, source.get(), 0, SEEK_SET);
    smbc(&Library::smbc_getFunctionLseek, call.context, target.get(), 0, SEEK_SET);
    std::vector<uint8_t> buffer(kChunk);
    int64_t written = 0;
    for (;;) {
        ssize_t n =
            smbc(&Library::smbc_getFunctionRead, call.context, source.get(), buffer.data(), buffer.size());
        if (n < 0) return posix(errno, from);
        if (n == 0) break;
        if (auto error = writeAll(call, target.get(), buffer.data(), static_cast<size_t>(n), written, total,
                                  progress, to))
            return error;
    }
    if (!target.close()) return posix(errno, to);
    return std::nullopt;
}

std::optional<NSError> copyTree(const Call& call, const std::string& from, const std::string& to,
                                bool recursive, const SMB2Client::ProgressHandler& progress,
                                std::set<std::string>* above = nullptr, int depth = 0) {
    auto attributes = itemAttributes(call, from);
    if (!attributes) return attributes.error();
    if (std::get<std::string>(attributes->at(SMB2Keys::resourceType)) != SMB2Keys::typeDirectory)
        return copyFile(call, from, to, progress);
    if (!recursive) return posix(EISDIR, from);
    // A folder of the tree that leads back up it would be copied without end.
    std::set<std::string> chain;
    if (!above) {
        chain = chainTo(call, from);
        above = &chain;
    } else {
        const std::string identity = folderKey(call, from);
        if (above->count(identity) || depth >= SMB2Client::maxTreeDepth) return posix(ELOOP, from);
        chain.insert(identity);
        above->insert(identity);
    }
    auto toURL = call.url(to);
    if (!toURL) return toURL.error();
    if (smbc(&Library::smbc_getFunctionMkdir, call.context, toURL->c_str(), 0755) < 0 && errno != EEXIST)
        return posix(errno, to);
    std::vector<SMB2Attributes> entries;
    if (auto error = listFolder(call, normalized(from), false, entries)) return error;
    std::optional<NSError> failure;
    for (const auto& entry : entries) {
        const auto& name = std::get<std::string>(entry.at(SMB2Keys::name));
        failure = copyTree(call, joined(normalized(from), name), joined(normalized(to), name), true, progress,
                           above, depth + 1);
        if (failure) break;
    }
    if (depth > 0)
        for (const auto& identity : chain)
            above->erase(identity);
    return failure;
}

} // namespace

struct SMB2Client::Impl {
    std::shared_ptr<Config> config = std::make_shared<Config>();
    // The browsing context lives on the browsing worker; made on its first call.
    Context browseContext;
    std::mutex shareMutex;
    std::string share;
    // Declared last: released first, so queued browsing work ends before the context goes,
    // and its completions are delivered before the callback thread ends.
    std::unique_ptr<Worker> callbacks = std::make_unique<Worker>();
    std::unique_ptr<Worker> browse = std::make_unique<Worker>();

    ~Impl() {
        browse.reset();
        callbacks.reset();
    }

    std::string currentShare() {
        std::lock_guard lock(shareMutex);
        return share;
    }

    // Runs `work` on the browsing worker with the browsing context; `work` returns the block
    // to run on the callback thread.
    void onBrowse(std::function<std::function<void()>(SMBCCTX* context, const std::string& share)> work) {
        std::string shareNow = currentShare();
        // Queued work holds the client state, so it runs even when the client is released
        // meanwhile, and the state ends with the last of it.
        browse->post([keep = self.lock(), work = std::move(work), shareNow] {
            if (!keep->browseContext) keep->browseContext = makeContext(keep->config);
            std::function<void()> done;
            if (keep->browseContext) {
                {
                    std::lock_guard lock(libraryMutex());
                    library()->smbc_setTimeout(keep->browseContext.get(),
                                               static_cast<int>(keep->config->timeout.load() * 1000));
                }
                done = work(keep->browseContext.get(), shareNow);
            } else {
                done = work(nullptr, shareNow);
            }
            keep->callbacks->post(std::move(done));
        });
    }

    // Runs `work` on a thread and a context of its own. The thread holds what it needs, so
    // releasing the client does not cut a transfer short.
    void onTransfer(std::function<std::function<void()>(SMBCCTX* context, const std::string& share)> work) {
        std::string shareNow = currentShare();
        // Completions of a transfer still go through the callback thread; the thread keeps
        // the whole client state alive until it has posted.
        auto keep = self.lock();
        std::thread([keep, work = std::move(work), shareNow] {
            std::function<void()> done;
            {
                Context context = makeContext(keep->config);
                done = work(context.get(), shareNow);
            }
            keep->callbacks->post(std::move(done));
        }).detach();
    }

    // Runs `work` on a thread of its own with the account's shared context, which short reads
    // share (see SharedContext); `work` sets `sound` to false when the context's connection may
    // be broken, which closes it.
    void onSharedRead(
        std::function<std::function<void()>(SMBCCTX* context, const std::string& share, bool& sound)> work) {
        std::string shareNow = currentShare();
        auto keep = self.lock();
        std::thread([keep, work = std::move(work), shareNow] {
            std::function<void()> done;
            {
                SharedContext context = SharedContext::lease(*keep->config);
                bool sound = true;
                done = work(context.get(), shareNow, sound);
                if (!sound) context.discard();
            }
            keep->callbacks->post(std::move(done));
        }).detach();
    }

    std::weak_ptr<Impl> self;
};

namespace {
NSError noContext() {
    return posix(ENOMEM);
}
} // namespace

std::shared_ptr<SMB2Client> SMB2Client::make(const std::string& serverURL, const std::string& domain,
                                             const std::optional<URLCredential>& credential) {
    auto url = URL::string(serverURL);
    if (!url || !url->host() || url->host()->empty()) return nullptr;
    auto impl = std::make_shared<Impl>();
    impl->self = impl;
    impl->config->host = *url->host();
    impl->config->port = url->port();
    impl->config->domain = domain;
    if (credential && credential->user) {
        impl->config->user = *credential->user;
        impl->config->password = credential->password.value_or("");
    }
    // A context that cannot be made now will not be made later either; the one made serves
    // browsing.
    impl->browseContext = makeContext(impl->config);
    if (!impl->browseContext) return nullptr;
    return std::make_shared<SMB2Client>(std::move(impl));
}

SMB2Client::SMB2Client(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

SMB2Client::~SMB2Client() = default;

void SMB2Client::setTimeout(double seconds) {
    if (impl_ && seconds > 0) impl_->config->timeout = seconds;
}

double SMB2Client::timeout() const {
    return impl_ ? impl_->config->timeout.load() : 30;
}

Result<std::string> SMB2Client::smbURL(const std::string& share, const std::string& path) const {
    return urlOf(*impl_->config, share, path);
}

void SMB2Client::connectShare(const std::string& name, bool, Completion completion) {
    {
        std::lock_guard lock(impl_->shareMutex);
        impl_->share = name;
    }
    auto config = impl_->config;
    impl_->onBrowse([config, completion = std::move(completion)](SMBCCTX* context, const std::string& share) {
        std::optional<NSError> error;
        if (!context) {
            error = noContext();
        } else {
            Call call{context, *config, share};
            auto url = call.url("/");
            if (!url) {
                error = url.error();
            } else if (SMBCFILE* dir = smbc(&Library::smbc_getFunctionOpendir, context, url->c_str())) {
                smbc(&Library::smbc_getFunctionClosedir, context, dir);
            } else {
                error = posix(errno, "/");
            }
        }
        return [completion, error] {
            if (completion) completion(error);
        };
    });
}

void SMB2Client::disconnectShare(bool, Completion completion) {
    impl_->onBrowse([completion = std::move(completion)](SMBCCTX* context, const std::string&) {
        if (context) smbc(&Library::smbc_getFunctionPurgeCachedServers, context);
        return [completion] {
            if (completion) completion(std::nullopt);
        };
    });
}

void SMB2Client::echo(Completion completion) {
    auto config = impl_->config;
    impl_->onBrowse([config, completion = std::move(completion)](SMBCCTX* context, const std::string& share) {
        std::optional<NSError> error;
        if (!context) {
            error = noContext();
        } else {
            auto url = urlOf(*config, share, "/");
            struct stat st {};
            if (!url)
                error = url.error();
            else if (!share.empty() && smbc(&Library::smbc_getFunctionStat, context, url->c_str(), &st) < 0)
                error = posix(errno);
            else if (share.empty()) {
                if (SMBCFILE* dir = smbc(&Library::smbc_getFunctionOpendir, context, url->c_str()))
                    smbc(&Library::smbc_getFunctionClosedir, context, dir);
                else
                    error = posix(errno);
            }
        }
        return [completion, error] {
            if (completion) completion(error);
        };
    });
}

void SMB2Client::listShares(bool listHidden, SharesCompletion completion) {
    auto config = impl_->config;
    impl_->onBrowse(
        [config, listHidden, completion = std::move(completion)](SMBCCTX* context, const std::string&) {
            std::vector<SMB2ShareInfo> shares;
            std::optional<NSError> error;
            if (!context) {
                error = noContext();
            } else if (SMBCFILE* dir = smbc(&Library::smbc_getFunctionOpendir, context,
                                            shareURL(*config, "", "")->c_str())) {
                while (smbc_dirent* entry = smbc(&Library::smbc_getFunctionReaddir, context, dir)) {
                    if (entry->smbc_type != SMBC_FILE_SHARE) continue;
                    std::string name = entry->name;
                    if (!listHidden && !name.empty() && name.back() == '$') continue;
                    shares.push_back({name, entry->comment ? entry->comment : ""});
                }
                smbc(&Library::smbc_getFunctionClosedir, context, dir);
            } else {
                error = posix(errno);
            }
            if (error) shares.clear();
            return [completion, shares = std::move(shares), error]() mutable {
                if (completion) completion(std::move(shares), error);
            };
        });
}

void SMB2Client::contentsOfDirectory(const std::string& path, bool recursive, ListCompletion completion) {
    auto config = impl_->config;
    impl_->onBrowse([config, path, recursive, completion = std::move(completion)](SMBCCTX* context,
                                                                                  const std::string& share) {
        std::vector<SMB2Attributes> entries;
        std::optional<NSError> error;
        if (!context)
            error = noContext();
        else
            error = listFolder(Call{context, *config, share}, normalized(path), recursive, entries);
        if (error) entries.clear();
        return [completion, entries = std::move(entries), error]() mutable {
            if (completion) completion(std::move(entries), error);
        };
    });
}

void SMB2Client::contentsOfDirectoryWithIdentities(const std::string& path,
                                                   IdentifiedListCompletion completion) {
    auto config = impl_->config;
    impl_->onBrowse(
        [config, path, completion = std::move(completion)](SMBCCTX* context, const std::string& share) {
            std::vector<SMB2Attributes> entries;
            std::optional<std::string> identity;
            std::optional<NSError> error;
            if (!context)
                error = noContext();
            else
                error = listFolder(Call{context, *config, share}, normalized(path), false, entries, nullptr,
                                   0, &identity);
            if (error) entries.clear(), identity.reset();
            return [completion, identity, entries = std::move(entries), error]() mutable {
                if (completion) completion(identity, std::move(entries), error);
            };
        });
}

void SMB2Client::attributesOfFileSystem(const std::string& path, AttributesCompletion completion) {
    auto config = impl_->config;
    impl_->onBrowse(
        [config, path, completion = std::move(completion)](SMBCCTX* context, const std::string& share) {
            SMB2Attributes attributes;
            std::optional<NSError> error;
            if (!context) {
                error = noContext();
            } else if (auto url = urlOf(*config, share, path); !url) {
                error = url.error();
            } else {
                struct statvfs vfs {};
                std::string text = *url;
                if (smbc(&Library::smbc_getFunctionStatVFS, context, text.data(), &vfs) < 0) {
                    error = posix(errno, path);
                } else {
                    // libsmbclient puts the sector size in f_bsize and the sectors per unit in
                    // f_frsize, where POSIX would have bytes.
                    int64_t unit = static_cast<int64_t>(vfs.f_bsize) * std::max<int64_t>(vfs.f_frsize, 1);
                    attributes[SMB2Keys::systemSize] = static_cast<int64_t>(vfs.f_blocks) * unit;
                    attributes[SMB2Keys::systemFreeSize] = static_cast<int64_t>(vfs.f_bavail) * unit;
                }
            }
            return [completion, attributes = std::move(attributes), error]() mutable {
                if (completion) completion(std::move(attributes), error);
            };
        });
}

void SMB2Client::attributesOfItem(const std::string& path, AttributesCompletion completion) {
    auto config = impl_->config;
    impl_->onBrowse(
        [config, path, completion = std::move(completion)](SMBCCTX* context, const std::string& share) {
            SMB2Attributes attributes;
            std::optional<NSError> error;
            if (!context) {
                error = noContext();
            } else {
                auto result = itemAttributes(Call{context, *config, share}, path);
                if (result)
                    attributes = std::move(*result);
                else
                    error = result.error();
            }
            return [completion, attributes = std::move(attributes), error]() mutable {
                if (completion) completion(std::move(attributes), error);
            };
        });
}

namespace {
// A browsing call that only reports success or an errno.
using SimpleWork = std::function<std::optional<NSError>(const Call& call)>;
} // namespace

static void runSimple(SMB2Client::Impl& impl, SimpleWork work, SMB2Client::Completion completion) {
    auto config = impl.config;
    impl.onBrowse([config, work = std::move(work),
                   completion = std::move(completion)](SMBCCTX* context, const std::string& share) {
        std::optional<NSError> error = context ? work(Call{context, *config, share}) : noContext();
        return [completion, error] {
            if (completion) completion(error);
        };
    });
}

void SMB2Client::createDirectory(const std::string& path, Completion completion) {
    runSimple(
        *impl_,
        [path](const Call& call) -> std::optional<NSError> {
            auto url = call.url(path);
            if (!url) return url.error();
            if (smbc(&Library::smbc_getFunctionMkdir, call.context, url->c_str(), 0755) < 0)
                return posix(errno, path);
            return std::nullopt;
        },
        std::move(completion));
}

void SMB2Client::removeFile(const std::string& path, Completion completion) {
    runSimple(
        *impl_,
        [path](const Call& call) -> std::optional<NSError> {
            auto url = call.url(path);
            if (!url) return url.error();
            if (smbc(&Library::smbc_getFunctionUnlink, call.context, url->c_str()) < 0)
                return posix(errno, path);
            return std::nullopt;
        },
        std::move(completion));
}

void SMB2Client::removeDirectory(const std::string& path, bool recursive, Completion completion) {
    runSimple(
        *impl_,
        [path, recursive](const Call& call) -> std::optional<NSError> {
            if (recursive) return removeTree(call, normalized(path));
            auto url = call.url(path);
            if (!url) return url.error();
            if (smbc(&Library::smbc_getFunctionRmdir, call.context, url->c_str()) < 0)
                return posix(errno, path);
            return std::nullopt;
        },
        std::move(completion));
}

void SMB2Client::moveItem(const std::string& path, const std::string& to, Completion completion) {
    runSimple(
        *impl_,
        [path, to](const Call& call) -> std::optional<NSError> {
            auto from = call.url(path);
            if (!from) return from.error();
            auto target = call.url(to);
            if (!target) return target.error();
            auto rename = [&] {
                return smbc(&Library::smbc_getFunctionRename, call.context, from->c_str(), call.context,
                            target->c_str());
            };
            if (rename() == 0) return std::nullopt;
            int code = errno;
            // The server refuses to rename over an existing file: replace it. A folder there stays.
            if (code == EEXIST) {
                struct stat st {};
                if (smbc(&Library::smbc_getFunctionStat, call.context, target->c_str(), &st) == 0 &&
                    !S_ISDIR(st.st_mode) &&
                    smbc(&Library::smbc_getFunctionUnlink, call.context, target->c_str()) == 0 &&
                    rename() == 0)
                    return std::nullopt;
                code = errno ? errno : EEXIST;
            }
            return posix(code, path);
        },
        std::move(completion));
}

void SMB2Client::copyItem(const std::string& path, const std::string& to, bool recursive,
                          ProgressHandler progress, Completion completion) {
    auto config = impl_->config;
    impl_->onTransfer([config, path, to, recursive, progress = std::move(progress),
                       completion = std::move(completion)](SMBCCTX* context, const std::string& share) {
        std::optional<NSError> error = context ? copyTree(Call{context, *config, share}, normalized(path),
                                                          normalized(to), recursive, progress)
                                               : noContext();
        return [completion, error] {
            if (completion) completion(error);
        };
    });
}

void SMB2Client::contents(const std::string& path, std::optional<std::pair<int64_t, int64_t>> range,
                          ProgressHandler progress, DataCompletion completion) {
    auto config = impl_->config;
    impl_->onSharedRead([config, path, range, progress = std::move(progress),
                         completion = std::move(completion)](SMBCCTX* context, const std::string& share,
                                                             bool& sound) {
        Data data;
        auto read = [&]() -> std::optional<NSError> {
            if (!context) return noContext();
            if (range && (range->first < 0 || range->second < range->first)) return posix(EINVAL, path);
            Call call{context, *config, share};
            auto url = call.url(path);
            if (!url) return url.error();
            RemoteFile file = openRemote(call, *url, O_RDONLY);
            if (!file) return posix(errno, path);
            struct stat st {};
            if (smbc(&Library::smbc_getFunctionFstat, context, file.get(), &st) < 0)
                return posix(errno, path);
            int64_t size = st.st_size;
            int64_t begin = range ? std::min(range->first, size) : 0;
            int64_t end = range ? std::min(range->second, size) : size;
            int64_t total = end - begin;
            if (total > maximumContentsBytes) {
                NSError tooLarge = posix(EFBIG, path);
                tooLarge.userInfo[NSLocalizedDescriptionKey] =
                    "The file is larger than the " + std::to_string(maximumContentsBytes) +
                    " bytes a read into memory may hold.";
                return tooLarge;
            }
            if (begin > 0 && smbc(&Library::smbc_getFunctionLseek, context, file.get(), begin, SEEK_SET) < 0)
                return posix(errno, path);
            data.resize(static_cast<size_t>(total));
            int64_t done = 0;
            while (done < total) {
                size_t want = static_cast<size_t>(std::min<int64_t>(kReadChunk, total - done));
                ssize_t n =
                    smbc(&Library::smbc_getFunctionRead, context, file.get(), data.data() + done, want);
                if (n < 0) return posix(errno, path);
                if (n == 0) break; // the file shrank while read
                done += n;
                if (progress && !progress(done, total)) return posix(ECANCELED, path);
            }
            data.resize(static_cast<size_t>(done));
            return std::nullopt;
        };
        std::optional<NSError> error = read();
        if (error) {
            data = Data();
            // Errors of the file itself leave the connection as it was.
            static constexpr int kFileErrors[] = {ENOENT, ENOTDIR, EISDIR, EINVAL, ECANCELED, EFBIG};
            sound = std::find(std::begin(kFileErrors), std::end(kFileErrors), error->code) !=
                    std::end(kFileErrors);
        }
        return [completion, data = std::move(data), error]() mutable {
            if (completion) completion(std::move(data), error);
        };
    });
}

void SMB2Client::write(const Data& data, const std::string& path, ProgressHandler progress,
                       Completion completion) {
    auto config = impl_->config;
    impl_->onTransfer([config, data, path, progress = std::move(progress),
                       completion = std::move(completion)](SMBCCTX* context, const std::string& share) {
        auto run = [&]() -> std::optional<NSError> {
            if (!context) return noContext();
            Call call{context, *config, share};
            auto url = call.url(path);
            if (!url) return url.error();
            RemoteFile file = openRemote(call, *url, O_WRONLY | O_CREAT | O_TRUNC);
            if (!file) return posix(errno, path);
            int64_t written = 0;
            if (auto error = writeAll(call, file.get(), data.data(), data.size(), written,
                                      static_cast<int64_t>(data.size()), progress, path))
                return error;
            if (!file.close()) return posix(errno, path);
            return std::nullopt;
        };
        std::optional<NSError> error = run();
        return [completion, error] {
            if (completion) completion(error);
        };
    });
}

void SMB2Client::uploadItem(const std::string& localPath, const std::string& to, ProgressHandler progress,
                            Completion completion) {
    auto config = impl_->config;
    impl_->onTransfer([config, localPath, to, progress = std::move(progress),
                       completion = std::move(completion)](SMBCCTX* context, const std::string& share) {
        auto run = [&]() -> std::optional<NSError> {
            if (!context) return noContext();
            int fd = ::open(localPath.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return posix(errno, localPath);
            std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });
            struct stat st {};
            if (::fstat(fd, &st) < 0) return posix(errno, localPath);
            if (!S_ISREG(st.st_mode)) return posix(EISDIR, localPath);
            Call call{context, *config, share};
            auto url = call.url(to);
            if (!url) return url.error();
            // A whole chunk, fewer at the end: the bytes read, or the errno.
            struct Read {
                size_t count = 0;
                int error = 0;
            };
            auto readChunk = [fd](uint8_t* into, size_t count) {
                Read read;
                while (read.count < count) {
                    ssize_t n = ::read(fd, into + read.count, count - read.count);
                    if (n < 0 && errno == EINTR) continue;
                    if (n < 0) return Read{read.count, errno};
                    if (n == 0) break;
                    read.count += static_cast<size_t>(n);
                }
                return read;
            };
            // The local read of the next chunk overlaps the network write of this one, and the
            // first the server's opening of the file (a sign-in, and the truncation of what was
            // there). Not zeroed: every byte sent is read into it first.
            auto current = std::make_unique_for_overwrite<uint8_t[]>(kChunk);
            auto next = std::make_unique_for_overwrite<uint8_t[]>(kChunk);
            auto firstRead = std::async(std::launch::async, readChunk, current.get(), kChunk);
            RemoteFile file = openRemote(call, *url, O_WRONLY | O_CREAT | O_TRUNC);
            if (!file) return posix(errno, to);
            Read got = firstRead.get();
            int64_t sent = 0;
            while (!got.error && got.count > 0) {
                auto reading = std::async(std::launch::async, readChunk, next.get(), kChunk);
                auto error =
                    writeAll(call, file.get(), current.get(), got.count, sent, st.st_size, progress, to);
                Read following = reading.get();
                if (error) {
                    // A stopped or failed upload leaves no partial file behind.
                    file.close();
                    smbc(&Library::smbc_getFunctionUnlink, context, url->c_str());
                    return error;
                }
                std::swap(current, next);
                got = following;
            }
            if (got.error) return posix(got.error, localPath);
            if (!file.close()) return posix(errno, to);
            return std::nullopt;
        };
        std::optional<NSError> error = run();
        return [completion, error] {
            if (completion) completion(error);
        };
    });
}

void SMB2Client::downloadItem(const std::string& path, const std::string& localPath, ProgressHandler progress,
                              Completion completion) {
    auto config = impl_->config;
    impl_->onTransfer([config, path, localPath, progress = std::move(progress),
                       completion = std::move(completion)](SMBCCTX* context, const std::string& share) {
        bool created = false;
        auto run = [&]() -> std::optional<NSError> {
            if (!context) return noContext();
            Call call{context, *config, share};
            auto url = call.url(path);
            if (!url) return url.error();
            RemoteFile file = openRemote(call, *url, O_RDONLY);
            if (!file) return posix(errno, path);
            struct stat st {};
            if (smbc(&Library::smbc_getFunctionFstat, context, file.get(), &st) < 0)
                return posix(errno, path);
            if (S_ISDIR(st.st_mode)) return posix(EISDIR, path);
            int fd = ::open(localPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0) return posix(errno, localPath);
            created = true;
            std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });
            // Room for the whole file at once: ext4 writes into it for about two thirds of what
            // growing it page by page costs here, and the local writes are what holds a loopback
            // download up on a busy machine. The size stays what was written; where the file
            // system cannot, the writes grow the file as before (and report a full disk).
            if (st.st_size > 0) ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, st.st_size);
            // The local write of one chunk overlaps the network read of the next.
            std::vector<uint8_t> current(kReadChunk), other(kReadChunk);
            std::future<int> writing;
            auto writeChunk = [fd](const uint8_t* bytes, size_t count) {
                for (size_t off = 0; off < count;) {
                    ssize_t w = ::write(fd, bytes + off, count - off);
                    if (w < 0 && errno == EINTR) continue;
                    if (w < 0) return errno;
                    off += static_cast<size_t>(w);
                }
                return 0;
            };
            int64_t received = 0;
            for (;;) {
                ssize_t n =
                    smbc(&Library::smbc_getFunctionRead, context, file.get(), current.data(), current.size());
                int readError = errno;
                if (writing.valid())
                    if (int writeError = writing.get()) return posix(writeError, localPath);
                if (n < 0) return posix(readError, path);
                if (n == 0) break;
                writing = std::async(std::launch::async, writeChunk, current.data(), static_cast<size_t>(n));
                std::swap(current, other);
                received += n;
                if (progress && !progress(received, st.st_size)) {
                    writing.wait();
                    return posix(ECANCELED, path);
                }
            }
            // A file that shrank while read keeps none of the room taken for it.
            if (received < st.st_size) ::ftruncate(fd, received);
            return std::nullopt;
        };
        std::optional<NSError> error = run();
        if (error && created) ::unlink(localPath.c_str());
        return [completion, error] {
            if (completion) completion(error);
        };
    });
}

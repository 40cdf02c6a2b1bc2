#include "Platform/SMB2/SMB2Library.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NSLog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <tuple>

namespace smb2 {

// At exit the lock is taken for good, before the libraries under libsmbclient (gnutls) tear
// down their global state: exit waits for the call in flight, and work still queued on other
// threads stops at its next call instead of running into freed memory. The exiting thread may
// still call in (recursive), from destructors that free contexts.
std::recursive_mutex& libraryMutex() {
    static std::recursive_mutex* mutex = [] {
        static std::recursive_mutex made;
        std::atexit([] { made.lock(); });
        return &made;
    }();
    return *mutex;
}

const Library* library() {
    static const Library* opened = []() -> const Library* {
        // The ABI the header describes.
        constexpr const char* kName = "libsmbclient.so.0";
        void* handle = ::dlopen(kName, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = ::dlerror();
            NSLog(std::string("SMB: cannot open ") + kName + ": " + (reason ? reason : "unknown error"));
            return nullptr;
        }
        // Never closed: contexts and exit handlers of the library live to the end.
        static Library table;
#define LUMORA_SMBC_LOAD(name)                                                                               \
    table.name = reinterpret_cast<decltype(table.name)>(::dlsym(handle, #name));                             \
    if (!table.name) {                                                                                       \
        NSLog(std::string("SMB: ") + kName + " lacks " #name);                                               \
        return nullptr;                                                                                      \
    }
        LUMORA_SMBC_FUNCTIONS(LUMORA_SMBC_LOAD)
#undef LUMORA_SMBC_LOAD
        return &table;
    }();
    return opened;
}

namespace {

// The handler above runs only after every exit handler registered since, the destructors of
// statics made after the first call among them, and a sign-in still under way then was seen to
// abort in libsmbclient ("Bad talloc magic value"). exit() destroys the main thread's
// thread_local objects before it runs any handler: this one, made on the main thread when the
// library loads, takes the lock first.
struct LockedAtExit {
    ~LockedAtExit() { libraryMutex().lock(); }
};

[[gnu::constructor]] void lockAtMainThreadExit() {
    static thread_local LockedAtExit locked;
    (void)&locked;
}

void copyField(char* out, int size, const std::string& value) {
    if (size <= 0) return;
    size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
}

// The credential goes to libsmbclient here and nowhere else (never into a URL).
void authenticate(SMBCCTX* context, const char*, const char*, char* workgroup, int workgroupSize, char* user,
                  int userSize, char* password, int passwordSize) {
    auto* config = static_cast<const Config*>(library()->smbc_getOptionUserData(context));
    if (!config) return;
    if (!config->domain.empty()) copyField(workgroup, workgroupSize, config->domain);
    copyField(user, userSize, config->user);
    copyField(password, passwordSize, config->password);
}

} // namespace

void ContextDeleter::operator()(SMBCCTX* context) const {
    std::lock_guard lock(libraryMutex());
    library()->smbc_free_context(context, 1);
}

Context makeContext(const std::shared_ptr<Config>& config) {
    std::lock_guard lock(libraryMutex());
    const Library* smb = library();
    if (!smb) return nullptr;
    SMBCCTX* context = smb->smbc_new_context();
    if (!context) return nullptr;
    smb->smbc_setDebug(context, 0);
    smb->smbc_setOptionUserData(context, config.get());
    smb->smbc_setFunctionAuthDataWithContext(context, authenticate);
    smb->smbc_setOptionUseKerberos(context, 0);
    smb->smbc_setOptionUseCCache(context, 0);
    // Signed in as someone, a refused password must fail rather than fall back to a guest.
    smb->smbc_setOptionNoAutoAnonymousLogin(context, config->user.empty() ? 0 : 1);
    smb->smbc_setTimeout(context, static_cast<int>(config->timeout.load() * 1000));
    // SMB1 is never spoken.
    smb->smbc_setOptionProtocols(context, "SMB2_02", "SMB3");
    if (!smb->smbc_init_context(context)) {
        smb->smbc_free_context(context, 0);
        return nullptr;
    }
    return Context(context);
}

struct SharedContext::Slot {
    std::mutex use; // held by the one caller using the context
    // Guarded by `use`; the account's own copy, which the context's sign-in reads.
    std::shared_ptr<Config> config;
    Context context;
    double idleSince = 0;
};

namespace {

// The password is part of the account: a context signed in with another one is never lent.
using AccountKey = std::tuple<std::string, int, std::string, std::string, std::string>;

struct SharedContexts {
    std::mutex mutex;
    std::map<AccountKey, std::shared_ptr<SharedContext::Slot>> slots;
    bool reapScheduled = false;
};

// Never destroyed: a reap may still be queued at exit.
SharedContexts& sharedContexts() {
    static auto* contexts = new SharedContexts;
    return *contexts;
}

void scheduleReap(double after);

// Closes the contexts idle for their whole life; a context in use is left alone.
void reap() {
    auto& all = sharedContexts();
    std::vector<std::shared_ptr<SharedContext::Slot>> closing;
    double next = -1;
    {
        std::lock_guard lock(all.mutex);
        all.reapScheduled = false;
        const double now = Clock::currentTime();
        for (auto it = all.slots.begin(); it != all.slots.end();) {
            // A context in use schedules a reap when it is given back.
            std::unique_lock use(it->second->use, std::try_to_lock);
            if (!use) {
                ++it;
                continue;
            }
            double left = it->second->idleSince + kSharedContextIdleSeconds - now;
            if (left <= 0) {
                closing.push_back(it->second);
                it = all.slots.erase(it);
            } else {
                next = next < 0 ? left : std::min(next, left);
                ++it;
            }
        }
    }
    // Freed outside the map's lock: closing talks to the server.
    for (auto& slot : closing) {
        std::lock_guard use(slot->use);
        slot->context.reset();
    }
    if (next >= 0) scheduleReap(next);
}

void scheduleReap(double after) {
    auto& all = sharedContexts();
    {
        std::lock_guard lock(all.mutex);
        if (all.reapScheduled) return;
        all.reapScheduled = true;
    }
    DispatchQueue::global()->asyncAfter(after, [] { reap(); });
}

} // namespace

SharedContext SharedContext::lease(const Config& config) {
    AccountKey key{config.host, config.port.value_or(0), config.domain, config.user, config.password};
    std::shared_ptr<Slot> slot;
    {
        auto& all = sharedContexts();
        std::lock_guard lock(all.mutex);
        auto& found = all.slots[key];
        if (!found) found = std::make_shared<Slot>();
        slot = found;
    }
    std::unique_lock hold(slot->use);
    if (!slot->config) {
        slot->config = std::make_shared<Config>();
        slot->config->host = config.host;
        slot->config->port = config.port;
        slot->config->domain = config.domain;
        slot->config->user = config.user;
        slot->config->password = config.password;
    }
    slot->config->timeout = config.timeout.load();
    if (!slot->context) {
        slot->context = makeContext(slot->config);
    } else {
        std::lock_guard lock(libraryMutex());
        library()->smbc_setTimeout(slot->context.get(), static_cast<int>(config.timeout.load() * 1000));
    }
    return SharedContext(std::move(slot), std::move(hold));
}

SharedContext::SharedContext(std::shared_ptr<Slot> slot, std::unique_lock<std::mutex> hold)
    : slot_(std::move(slot)), hold_(std::move(hold)) {}

SharedContext::SharedContext(SharedContext&& other) noexcept
    : slot_(std::move(other.slot_)), hold_(std::move(other.hold_)), discard_(other.discard_) {}

SharedContext::~SharedContext() {
    if (!slot_ || !hold_) return;
    if (discard_) slot_->context.reset();
    slot_->idleSince = Clock::currentTime();
    hold_.unlock();
    // Also for a slot left without a context: the reap removes it.
    scheduleReap(kSharedContextIdleSeconds);
}

SMBCCTX* SharedContext::get() const {
    return slot_ ? slot_->context.get() : nullptr;
}

// The URL of a share path: every segment percent-encoded, so that "?", "#", "%" or ";" in a
// name stay part of it. Empty segments are dropped.
std::optional<std::string> shareURL(const Config& config, const std::string& share, const std::string& path) {
    if (path.find('\0') != std::string::npos || share.find('\0') != std::string::npos) return std::nullopt;
    static const char* hex = "0123456789ABCDEF";
    auto encode = [](std::string& out, std::string_view segment) {
        for (unsigned char c : segment) {
            if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
                out += static_cast<char>(c);
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
    };
    std::string url = "smb://";
    url += config.host.find(':') != std::string::npos ? "[" + config.host + "]" : config.host;
    if (config.port) url += ":" + std::to_string(*config.port);
    url += "/";
    if (share.empty()) return url;
    encode(url, share);
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) {
            url += '/';
            encode(url, std::string_view(path).substr(start, end - start));
        }
        start = end + 1;
    }
    return url;
}

} // namespace smb2

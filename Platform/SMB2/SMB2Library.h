#pragma once
// What every user of libsmbclient in this layer shares: the process-wide lock around its
// calls, and contexts made from one server account. Included only by this layer's sources.

#include <libsmbclient.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace smb2 {

// Debian's libsmbclient is built without its thread interface (smbc_thread_posix is not
// exported), so its per-call scratch memory is process-wide: two calls at once, even on
// separate contexts, corrupt each other. Every call into it holds this lock, context creation
// and release included. Long transfers call it a chunk at a time, so others get a turn.
std::recursive_mutex& libraryMutex();

// The entry points of libsmbclient this layer calls. The library is opened at the first
// context, not linked: it brings some 80 libraries of Samba's that every start of the app
// would otherwise map and relocate (about half of the dynamic loader's time), while most runs
// never touch a share.
// clang-format off
#define LUMORA_SMBC_FUNCTIONS(X) \
    X(smbc_new_context) X(smbc_init_context) X(smbc_free_context) X(smbc_setDebug) \
    X(smbc_setTimeout) X(smbc_setOptionUserData) X(smbc_getOptionUserData) \
    X(smbc_setFunctionAuthDataWithContext) X(smbc_setOptionUseKerberos) \
    X(smbc_setOptionUseCCache) X(smbc_setOptionNoAutoAnonymousLogin) X(smbc_setOptionProtocols) \
    X(smbc_getFunctionOpen) X(smbc_getFunctionClose) X(smbc_getFunctionRead) \
    X(smbc_getFunctionWrite) X(smbc_getFunctionLseek) X(smbc_getFunctionFstat) \
    X(smbc_getFunctionStat) X(smbc_getFunctionStatVFS) X(smbc_getFunctionSplice) \
    X(smbc_getFunctionOpendir) X(smbc_getFunctionReaddir) X(smbc_getFunctionReaddirPlus) \
    X(smbc_getFunctionReaddirPlus2) X(smbc_getFunctionClosedir) X(smbc_getFunctionMkdir) \
    X(smbc_getFunctionRmdir) X(smbc_getFunctionUnlink) X(smbc_getFunctionRename) \
    X(smbc_getFunctionPurgeCachedServers)
// clang-format on

struct Library {
#define LUMORA_SMBC_MEMBER(name) decltype(&::name) name = nullptr;
    LUMORA_SMBC_FUNCTIONS(LUMORA_SMBC_MEMBER)
#undef LUMORA_SMBC_MEMBER
};

// The library's entry points, opened on the first call; null when it cannot be opened (the
// reason is logged once), and then no context is ever made.
const Library* library();

// Calls the context's function that `getter` names; reading the table is a call as well. Only
// for a context, so the library is open.
template <class Getter, class... Args> auto smbc(Getter Library::*getter, SMBCCTX* context, Args&&... args) {
    std::lock_guard lock(libraryMutex());
    return (library()->*getter)(context)(context, std::forward<Args>(args)...);
}

// The server, the account and the time-out a context is made from. Contexts point at it: it
// outlives them.
struct Config {
    std::string host;
    std::optional<int> port;
    std::string domain;
    std::string user;
    std::string password;
    std::atomic<double> timeout{30};
};

struct ContextDeleter {
    void operator()(SMBCCTX* context) const;
};
using Context = std::unique_ptr<SMBCCTX, ContextDeleter>;

// A context that signs in with `config`'s account (guest without a user) and speaks SMB2/3
// only. None when libsmbclient cannot make one.
Context makeContext(const std::shared_ptr<Config>& config);

// Seconds a shared context stays signed in without use before it is closed.
inline constexpr double kSharedContextIdleSeconds = 30;

// The context of one account (server, domain, user and password), shared by the short reads
// of every client of that account and kept signed in between them: a sign-in costs several
// exchanges, which small files would otherwise pay each time. One holder at a time; another
// caller waits for it. Closed once idle for kSharedContextIdleSeconds on the shared clock.
class SharedContext {
public:
    struct Slot;
    // Waits while another caller holds the account's context; get() is null when libsmbclient
    // cannot make one.
    static SharedContext lease(const Config& config);

    SharedContext(SharedContext&&) noexcept;
    SharedContext& operator=(SharedContext&&) = delete;
    ~SharedContext();

    SMBCCTX* get() const;
    // Closes the context when given back instead of keeping it: after a failure its connection
    // may be broken.
    void discard() { discard_ = true; }

private:
    SharedContext(std::shared_ptr<Slot> slot, std::unique_lock<std::mutex> hold);
    std::shared_ptr<Slot> slot_;
    std::unique_lock<std::mutex> hold_;
    bool discard_ = false;
};

// The URL of a share path as libsmbclient takes it ("smb://host:port/share/a%20b.mkv"): every
// segment percent-encoded, so that "?", "#", "%" or ";" in a name stay part of it; empty
// segments dropped; no user info. None for a share or path holding NUL.
std::optional<std::string> shareURL(const Config& config, const std::string& share, const std::string& path);

} // namespace smb2

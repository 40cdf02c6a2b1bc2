/*
 * Keeps the process-wide discovery object and implements the scripted one, which records requests
 * and plays events to them. Each request appends an entry to a State and returns a handle sharing
 * both; destroying the handle ends the entry. The playing methods address entries by their index
 * in order of request, copy the handler under the state's mutex and call it with the mutex
 * released, so a handler can start or end requests itself.
 */
#include "Platform/Foundation/ServiceDiscovery.h"

#include <mutex>

// The code is appended in every case, so one without a text of its own can still be told apart:
// -65537 gives "Service discovery failed (-65537)".
std::string DNSServiceError::description(int code) {
    const char* what = "Service discovery failed";
    switch (code) {
    case badParam: what = "The service discovery request was malformed"; break;
    case nameConflict: what = "The service name is already taken on the network"; break;
    case serviceNotRunning: what = "Service discovery is not running"; break;
    case timeout: what = "Service discovery timed out"; break;
    case policyDenied: what = "Local network access is not allowed"; break;
    default: break;
    }
    return std::string(what) + " (" + std::to_string(code) + ")";
}

namespace {
std::mutex sharedMutex;
// Built at first use, so it is ready even for a caller running during static initialisation. The
// reference may only be used while sharedMutex is held.
std::shared_ptr<ServiceDiscovery>& sharedSlot() {
    static std::shared_ptr<ServiceDiscovery> slot;
    return slot;
}
} // namespace

std::shared_ptr<ServiceDiscovery> ServiceDiscovery::shared() {
    std::lock_guard lock(sharedMutex);
    auto& slot = sharedSlot();
    // Created under the lock, so two first callers get the same instance. A slot emptied by
    // setShared(nullptr) is filled again here.
    if (!slot) slot = makeAvahi();
    return slot;
}

// Affects later shared() calls only: whoever already holds the previous object keeps using it.
void ServiceDiscovery::setShared(std::shared_ptr<ServiceDiscovery> discovery) {
    std::lock_guard lock(sharedMutex);
    sharedSlot() = std::move(discovery);
}

// ---- Scripted -----------------------------------------------------------------------------------

struct ScriptedServiceDiscovery::State {
    // Guards the three lists and the contents of their entries. Entries are never removed, so an
    // index stays valid: after browse 0 has ended, the next browse is still number 1.
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Browse>> browses;
    std::vector<std::shared_ptr<Resolve>> resolves;
    std::vector<std::shared_ptr<Publish>> publishes;
};

ScriptedServiceDiscovery::ScriptedServiceDiscovery() : state_(std::make_shared<State>()) {}

// The handle given to the requester. It works for any entry type with an `active` flag and
// dropHandlers(), and its share of the state keeps the mutex alive even when the discovery object
// goes first.
template <class Entry>
class ScriptedRequest final : public ServiceDiscovery::Request {
public:
    ScriptedRequest(std::shared_ptr<ScriptedServiceDiscovery::State> state, std::shared_ptr<Entry> entry)
        : state_(std::move(state)), entry_(std::move(entry)) {}
    ~ScriptedRequest() override {
        std::lock_guard lock(state_->mutex);
        entry_->active = false;
        // The handlers may hold their requester, and through it this discovery: an ended
        // request lets them go.
        entry_->dropHandlers();
    }

private:
    std::shared_ptr<ScriptedServiceDiscovery::State> state_;
    std::shared_ptr<Entry> entry_;
};

namespace {

// Copies the entries themselves, not the pointers, so the caller can read them without the lock
// while requests go on ending. The copies include the handlers, and so keep alive whatever those
// captured.
template <class Entry>
std::vector<Entry> snapshot(std::mutex& mutex, const std::vector<std::shared_ptr<Entry>>& entries) {
    std::lock_guard lock(mutex);
    std::vector<Entry> copies;
    for (const auto& entry : entries)
        copies.push_back(*entry);
    return copies;
}

// The entry's handler, copied under the lock, when the request is still going.
template <class Entry, class Handler>
std::optional<Handler> live(std::mutex& mutex, const std::vector<std::shared_ptr<Entry>>& entries, size_t index,
                            Handler Entry::*handler) {
    std::lock_guard lock(mutex);
    // Checked under the same lock as the copy, since a request ending on another thread clears its
    // handlers. nullopt means no live request; a live one whose handler was never set gives an
    // empty function instead.
    if (index >= entries.size() || !entries[index]->active) return std::nullopt;
    return (*entries[index]).*handler;
}

} // namespace

std::unique_ptr<ServiceDiscovery::Request> ScriptedServiceDiscovery::browse(const std::string& type,
                                                                             const std::string& domain,
                                                                             BrowseHandlers handlers) {
    // Only records the request: no handler runs until the test plays an event.
    auto entry = std::make_shared<Browse>(Browse{type, domain, std::move(handlers), true});
    std::lock_guard lock(state_->mutex);
    state_->browses.push_back(entry);
    return std::make_unique<ScriptedRequest<Browse>>(state_, entry);
}

std::unique_ptr<ServiceDiscovery::Request>
ScriptedServiceDiscovery::resolve(const DiscoveredService& service,
                                  std::function<void(std::optional<ResolvedService>, int)> answer) {
    auto entry = std::make_shared<Resolve>(Resolve{service, std::move(answer), true});
    std::lock_guard lock(state_->mutex);
    state_->resolves.push_back(entry);
    return std::make_unique<ScriptedRequest<Resolve>>(state_, entry);
}

std::unique_ptr<ServiceDiscovery::Request> ScriptedServiceDiscovery::publish(const DiscoveredService& service, int port,
                                                                              std::function<void(int)> answer) {
    auto entry = std::make_shared<Publish>(Publish{service, port, std::move(answer), true});
    std::lock_guard lock(state_->mutex);
    state_->publishes.push_back(entry);
    return std::make_unique<ScriptedRequest<Publish>>(state_, entry);
}

std::vector<ScriptedServiceDiscovery::Browse> ScriptedServiceDiscovery::browses() const {
    return snapshot(state_->mutex, state_->browses);
}
std::vector<ScriptedServiceDiscovery::Resolve> ScriptedServiceDiscovery::resolves() const {
    return snapshot(state_->mutex, state_->resolves);
}
std::vector<ScriptedServiceDiscovery::Publish> ScriptedServiceDiscovery::publishes() const {
    return snapshot(state_->mutex, state_->publishes);
}

bool ScriptedServiceDiscovery::started(size_t browse) {
    auto handlers = live(state_->mutex, state_->browses, browse, &Browse::handlers);
    if (!handlers) return false;
    // A handler left unset is skipped, as calling an empty std::function throws; the event still
    // counts as played.
    if (handlers->started) handlers->started();
    return true;
}

// Leaves the browse active, so any number of finds can follow, with `moreComing` passed on as
// given.
bool ScriptedServiceDiscovery::found(size_t browse, const DiscoveredService& service, bool moreComing) {
    auto handlers = live(state_->mutex, state_->browses, browse, &Browse::handlers);
    if (!handlers) return false;
    if (handlers->found) handlers->found(service, moreComing);
    return true;
}

bool ScriptedServiceDiscovery::failBrowse(size_t browse, int error) {
    auto handlers = live(state_->mutex, state_->browses, browse, &Browse::handlers);
    if (!handlers) return false;
    {
        // Ended before the handler hears of it, so further events for this browse return false,
        // even when played from inside the handler. The lock is released again first, because a
        // handler that destroys its request takes the same mutex.
        std::lock_guard lock(state_->mutex);
        state_->browses[browse]->active = false;
    }
    if (handlers->failed) handlers->failed(error);
    return true;
}

bool ScriptedServiceDiscovery::answerResolve(size_t resolve, std::optional<ResolvedService> address, int error) {
    auto answer = live(state_->mutex, state_->resolves, resolve, &Resolve::answer);
    if (!answer) return false;
    {
        std::lock_guard lock(state_->mutex);
        // Marks the one answer as given: a second answerResolve() for this index returns false.
        // The caller chooses address and error freely; they are not checked against each other.
        state_->resolves[resolve]->active = false;
    }
    if (*answer) (*answer)(std::move(address), error);
    return true;
}

// Error 0 leaves the entry active, so publishes() goes on showing the service as live; any other
// code ends it before the answer is called.
bool ScriptedServiceDiscovery::answerPublish(size_t publish, int error) {
    auto answer = live(state_->mutex, state_->publishes, publish, &Publish::answer);
    if (!answer) return false;
    // A published service stays published until its request ends.
    if (error != 0) {
        std::lock_guard lock(state_->mutex);
        state_->publishes[publish]->active = false;
    }
    if (*answer) (*answer)(error);
    return true;
}

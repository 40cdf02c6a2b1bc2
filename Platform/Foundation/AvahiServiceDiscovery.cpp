// Service discovery through the Avahi daemon. One threaded poll runs the client; its callbacks
// come on the poll's thread with the poll's lock held, and requests take that lock from the main
// thread. Events leave through the handlers only, never with the lock held by the caller.

#include "Platform/Foundation/ServiceDiscovery.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <mutex>
#include <set>
#include <utility>

namespace {

// Avahi spells types and domains without the final dot that the Bonjour API writes.
std::string bare(std::string name) {
    // Removes one final dot, so "local." becomes "local"; an empty name stays empty.
    if (!name.empty() && name.back() == '.') name.pop_back();
    return name;
}
std::string dotted(const char* name) {
    // A null pointer gives an empty text. A name that already ends in a dot gets no second one,
    // and an empty one does not become a lone dot.
    std::string text = name ? name : "";
    if (!text.empty() && text.back() != '.') text += '.';
    return text;
}

// Connection troubles share one code, serviceNotRunning, which is also what lost() reports, so a
// caller can treat a daemon that was absent at the start and one that left later alike. Codes not
// listed become unknown.
int dnsError(int avahiError) {
    switch (avahiError) {
    case AVAHI_ERR_NO_DAEMON:
    case AVAHI_ERR_DISCONNECTED:
    case AVAHI_ERR_DBUS_ERROR:
    case AVAHI_ERR_BAD_STATE: return DNSServiceError::serviceNotRunning;
    case AVAHI_ERR_COLLISION: return DNSServiceError::nameConflict;
    case AVAHI_ERR_TIMEOUT: return DNSServiceError::timeout;
    case AVAHI_ERR_INVALID_SERVICE_TYPE:
    case AVAHI_ERR_INVALID_SERVICE_NAME:
    case AVAHI_ERR_INVALID_DOMAIN_NAME:
    case AVAHI_ERR_INVALID_PORT: return DNSServiceError::badParam;
    default: return DNSServiceError::unknown;
    }
}

class AvahiRequest;

// Holds the one poll and client that its requests share. Both are made on demand, so a new object
// contacts no daemon. Each AvahiRequest keeps a shared_ptr to it, so it must itself live in a
// shared_ptr and is destroyed after the last of them.
class AvahiDiscovery final : public ServiceDiscovery, public std::enable_shared_from_this<AvahiDiscovery> {
public:
    ~AvahiDiscovery() override {
        // Order matters: stopping the poll ends its thread, so no callback runs during the rest;
        // the client goes next because it still uses the poll, which is freed last. Either pointer
        // is null if no request got that far.
        if (poll_) avahi_threaded_poll_stop(poll_);
        if (client_) avahi_client_free(client_);
        if (poll_) avahi_threaded_poll_free(poll_);
    }

    std::unique_ptr<Request> browse(const std::string& type, const std::string& domain,
                                    BrowseHandlers handlers) override;
    std::unique_ptr<Request> resolve(const DiscoveredService& service,
                                     std::function<void(std::optional<ResolvedService>, int)> answer) override;
    std::unique_ptr<Request> publish(const DiscoveredService& service, int port,
                                     std::function<void(int)> answer) override;

    // Under the poll's lock from here on.
    void lock() { avahi_threaded_poll_lock(poll_); }
    void unlock() { avahi_threaded_poll_unlock(poll_); }
    // The running client, connecting first if needed; nullptr and the error otherwise.
    AvahiClient* client(int& error);
    // Not owned. startRequest() adds a request once its avahi object exists, and end() takes it
    // out before the request is gone, so clientChanged() can call through these pointers.
    std::set<AvahiRequest*> requests;

private:
    // Makes the request's object with the lock held and a running client; one that cannot
    // start fails at once with the error, outside the lock.
    template <class R, class Make>
    std::unique_ptr<Request> startRequest(std::unique_ptr<R> request, Make make, const std::function<void(int)>& fail);
    static void clientChanged(AvahiClient* client, AvahiClientState state, void* userdata);
    // Guards the creation of poll_, which cannot happen under the poll's own lock as there is none
    // yet. client_, clientFailed_ and requests are used under the poll's lock.
    std::mutex startMutex_;
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    bool clientFailed_ = false;
};

// A request's avahi object lives and dies under the poll's lock.
class AvahiRequest : public ServiceDiscovery::Request {
public:
    explicit AvahiRequest(std::shared_ptr<AvahiDiscovery> owner) : owner_(std::move(owner)) {}
    ~AvahiRequest() override = default;
    // The daemon went away: the request fails (poll thread, lock held).
    virtual void lost() = 0;

protected:
    // Call from the subclass's destructor: frees the object under the lock.
    template <class Free>
    void end(Free free) {
        // Callbacks run with this lock held and get the request as userdata, so after the erase
        // and free none can reach it again. The subclass's destructor is the place for it, since
        // the members that free() uses are still alive there. Erasing a request that was not added
        // does nothing.
        owner_->lock();
        owner_->requests.erase(this);
        free();
        owner_->unlock();
    }
    // Released after end() has unlocked, so if this was the last reference, the poll is stopped
    // and freed without its lock being held.
    std::shared_ptr<AvahiDiscovery> owner_;
};

class BrowseRequest final : public AvahiRequest {
public:
    BrowseRequest(std::shared_ptr<AvahiDiscovery> owner, ServiceDiscovery::BrowseHandlers handlers)
        : AvahiRequest(std::move(owner)), handlers_(std::move(handlers)) {}
    ~BrowseRequest() override {
        end([this] {
            if (browser) avahi_service_browser_free(browser);
            browser = nullptr;
        });
    }
    void lost() override {
        // Frees the browser while its client still exists and clears the pointer, so that the
        // destructor does not free it again.
        if (browser) avahi_service_browser_free(browser);
        browser = nullptr;
        if (handlers_.failed) handlers_.failed(DNSServiceError::serviceNotRunning);
    }

    static void changed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                        const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* userdata) {
        auto* self = static_cast<BrowseRequest*>(userdata);
        DiscoveredService service{name ? name : "", dotted(type), dotted(domain), interface, protocol};
        switch (event) {
        case AVAHI_BROWSER_NEW:
            // Finds come one by one; the daemon says when its first batch is complete, so
            // they are held until then to tell which one ends the batch.
            if (self->batchDone_) {
                if (self->handlers_.found) self->handlers_.found(service, false);
            } else {
                self->batch_.push_back(service);
            }
            break;
        case AVAHI_BROWSER_REMOVE:
            // A service that leaves before the batch is complete must not be announced by flush()
            // afterwards.
            std::erase(self->batch_, service);
            if (self->handlers_.removed) self->handlers_.removed(service);
            break;
        case AVAHI_BROWSER_ALL_FOR_NOW: self->flush(); break;
        case AVAHI_BROWSER_CACHE_EXHAUSTED: break;
        case AVAHI_BROWSER_FAILURE: {
            const int error = dnsError(avahi_client_errno(avahi_service_browser_get_client(self->browser)));
            if (self->handlers_.failed) self->handlers_.failed(error);
            break;
        }
        }
    }

    AvahiServiceBrowser* browser = nullptr;

private:
    void flush() {
        batchDone_ = true;
        auto batch = std::move(batch_);
        batch_.clear();
        // The flag says whether more follow: a batch of three gives true, true, false. An empty
        // batch gives no call.
        for (size_t i = 0; i < batch.size(); ++i)
            if (handlers_.found) handlers_.found(batch[i], i + 1 < batch.size());
    }
    ServiceDiscovery::BrowseHandlers handlers_;
    std::vector<DiscoveredService> batch_;
    bool batchDone_ = false;
};

class ResolveRequest final : public AvahiRequest {
public:
    ResolveRequest(std::shared_ptr<AvahiDiscovery> owner, std::function<void(std::optional<ResolvedService>, int)> answer)
        : AvahiRequest(std::move(owner)), answer_(std::move(answer)) {}
    ~ResolveRequest() override {
        end([this] {
            if (resolver) avahi_service_resolver_free(resolver);
            resolver = nullptr;
        });
    }
    void lost() override { answer(std::nullopt, DNSServiceError::serviceNotRunning); }

    static void resolved(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char*,
                         const char*, const char*, const char* host, const AvahiAddress* address, uint16_t port,
                         AvahiStringList*, AvahiLookupResultFlags, void* userdata) {
        auto* self = static_cast<ResolveRequest*>(userdata);
        // The error is read through the resolver before answer() is entered, because answer()
        // frees it.
        if (event != AVAHI_RESOLVER_FOUND)
            return self->answer(std::nullopt,
                                dnsError(avahi_client_errno(avahi_service_resolver_get_client(self->resolver))));
        ResolvedService found;
        found.hostName = dotted(host);
        found.port = port;
        if (address) {
            char text[AVAHI_ADDRESS_STR_MAX];
            found.addresses.push_back(avahi_address_snprint(text, sizeof text, address));
        }
        self->answer(found, 0);
    }

    AvahiServiceResolver* resolver = nullptr;

private:
    void answer(std::optional<ResolvedService> found, int error) {
        // A resolver left alive would go on reporting changes, and one answer is wanted. Taking
        // the function out of answer_ before calling it makes a second call do nothing, whether it
        // comes from lost() or from an event.
        if (resolver) avahi_service_resolver_free(resolver);
        resolver = nullptr;
        if (auto once = std::exchange(answer_, nullptr)) once(std::move(found), error);
    }
    std::function<void(std::optional<ResolvedService>, int)> answer_;
};

class PublishRequest final : public AvahiRequest {
public:
    PublishRequest(std::shared_ptr<AvahiDiscovery> owner, std::function<void(int)> answer)
        : AvahiRequest(std::move(owner)), answer_(std::move(answer)) {}
    ~PublishRequest() override {
        end([this] {
            if (group) avahi_entry_group_free(group);
            group = nullptr;
        });
    }
    void lost() override {
        if (group) avahi_entry_group_free(group);
        group = nullptr;
        answer(DNSServiceError::serviceNotRunning);
    }

    static void changed(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata) {
        auto* self = static_cast<PublishRequest*>(userdata);
        // Success keeps the group, unlike the resolver above, because freeing it would withdraw
        // the service: the service stays published as long as the request lives. States that
        // decide nothing yet, such as registering, are passed over, and answer() lets just the
        // first outcome through.
        if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) return self->answer(0);
        if (state == AVAHI_ENTRY_GROUP_COLLISION) return self->answer(DNSServiceError::nameConflict);
        if (state == AVAHI_ENTRY_GROUP_FAILURE)
            return self->answer(dnsError(avahi_client_errno(avahi_entry_group_get_client(group))));
    }

    AvahiEntryGroup* group = nullptr;

private:
    void answer(int error) {
        if (auto once = std::exchange(answer_, nullptr)) once(error);
    }
    std::function<void(int)> answer_;
};

// A request that could not start: its one event goes out at once, from the caller's thread.
class FailedRequest final : public ServiceDiscovery::Request {};

void AvahiDiscovery::clientChanged(AvahiClient*, AvahiClientState state, void* userdata) {
    auto* self = static_cast<AvahiDiscovery*>(userdata);
    if (state != AVAHI_CLIENT_FAILURE) return;
    // The daemon went away (or restarted): every request fails, and the next one connects anew.
    self->clientFailed_ = true;
    // Emptied before the calls, so that the loop walks a set of its own. The client is not freed
    // here, because this callback is running inside it; client() does so when the next request
    // comes.
    auto requests = std::move(self->requests);
    self->requests.clear();
    for (auto* request : requests)
        request->lost();
}

AvahiClient* AvahiDiscovery::client(int& error) {
    if (client_ && clientFailed_) {
        avahi_client_free(client_);
        client_ = nullptr;
    }
    if (client_) return client_;
    clientFailed_ = false;
    int avahiError = 0;
    // With no flags set the call fails at once when no daemon is running, instead of waiting for
    // one, and error is then set from avahi's code.
    client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AvahiClientFlags(0), clientChanged, this, &avahiError);
    if (!client_) error = dnsError(avahiError);
    return client_;
}

// Common path of browse(), resolve() and publish(). It sees to it that the poll thread runs, takes
// the poll's lock, gets the client and lets make create the avahi object. When the client or make
// fails, fail gets the error and the caller gets a FailedRequest rather than null.
template <class R, class Make>
std::unique_ptr<ServiceDiscovery::Request> AvahiDiscovery::startRequest(std::unique_ptr<R> request, Make make,
                                                                         const std::function<void(int)>& fail) {
    {
        std::lock_guard guard(startMutex_);
        if (!poll_) {
            poll_ = avahi_threaded_poll_new();
            if (poll_ && avahi_threaded_poll_start(poll_) < 0) {
                avahi_threaded_poll_free(poll_);
                poll_ = nullptr;
            }
            if (!poll_) {
                if (fail) fail(DNSServiceError::unknown);
                return std::make_unique<FailedRequest>();
            }
        }
    }
    lock();
    int error = DNSServiceError::serviceNotRunning;
    AvahiClient* running = client(error);
    const bool made = running && make(running, *request, error);
    // Still under the lock, so a failure of the client cannot fall between making the object and
    // adding the request.
    if (made) requests.insert(request.get());
    // Released before fail runs and before an unused request is destroyed, as its destructor takes
    // the lock itself.
    unlock();
    if (made) return request;
    if (fail) fail(error);
    return std::make_unique<FailedRequest>();
}

std::unique_ptr<ServiceDiscovery::Request> AvahiDiscovery::browse(const std::string& type, const std::string& domain,
                                                                   BrowseHandlers handlers) {
    // Copied before handlers moves into the request: started is called once the browser is made,
    // failed if it could not be.
    auto failed = handlers.failed;
    auto started = handlers.started;
    return startRequest(
        std::make_unique<BrowseRequest>(shared_from_this(), std::move(handlers)),
        [&](AvahiClient* client, BrowseRequest& r, int& error) {
            // An empty domain becomes null, which leaves the choice to the daemon. The request's
            // address goes along as userdata; the object lies on the heap, so moving its
            // unique_ptr does not change that address.
            r.browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, bare(type).c_str(),
                                                  domain.empty() ? nullptr : bare(domain).c_str(),
                                                  AvahiLookupFlags(0), BrowseRequest::changed, &r);
            if (!r.browser) {
                error = dnsError(avahi_client_errno(client));
                return false;
            }
            // Still under the lock, so that no find can come before it.
            if (started) started();
            return true;
        },
        failed);
}

std::unique_ptr<ServiceDiscovery::Request>
AvahiDiscovery::resolve(const DiscoveredService& service, std::function<void(std::optional<ResolvedService>, int)> answer) {
    // startRequest() reports a bare error code, which this turns into the two-argument answer with
    // no service. It holds a copy, as answer itself moves into the request.
    std::function<void(int)> failed = [answer](int error) {
        if (answer) answer(std::nullopt, error);
    };
    return startRequest(
        std::make_unique<ResolveRequest>(shared_from_this(), std::move(answer)),
        [&](AvahiClient* client, ResolveRequest& r, int& error) {
            // A negative interface or protocol means any; a find from browse() carries the ones it
            // was seen on.
            r.resolver = avahi_service_resolver_new(
                client, service.interfaceIndex < 0 ? AVAHI_IF_UNSPEC : service.interfaceIndex,
                service.protocol < 0 ? AVAHI_PROTO_UNSPEC : service.protocol, service.name.c_str(),
                bare(service.type).c_str(), service.domain.empty() ? nullptr : bare(service.domain).c_str(),
                AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), ResolveRequest::resolved, &r);
            if (!r.resolver) error = dnsError(avahi_client_errno(client));
            return r.resolver != nullptr;
        },
        failed);
}

std::unique_ptr<ServiceDiscovery::Request> AvahiDiscovery::publish(const DiscoveredService& service, int port,
                                                                    std::function<void(int)> answer) {
    auto failed = answer;
    return startRequest(
        std::make_unique<PublishRequest>(shared_from_this(), std::move(answer)),
        [&](AvahiClient* client, PublishRequest& r, int& error) {
            // Checked before the cast to uint16_t below, which would turn 65616 into 80.
            if (port < 0 || port > 65535) {
                error = DNSServiceError::badParam;
                return false;
            }
            r.group = avahi_entry_group_new(client, PublishRequest::changed, &r);
            int rc = r.group ? avahi_entry_group_add_service(
                                   r.group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                   service.name.c_str(), bare(service.type).c_str(),
                                   service.domain.empty() ? nullptr : bare(service.domain).c_str(), nullptr,
                                   uint16_t(port), nullptr)
                             : avahi_client_errno(client);
            // Each step runs if the one before it succeeded, and rc holds the first failure. A
            // successful commit just starts the registration; its outcome arrives in
            // PublishRequest::changed.
            if (rc >= 0) rc = avahi_entry_group_commit(r.group);
            if (rc < 0) {
                error = dnsError(rc);
                if (r.group) avahi_entry_group_free(r.group);
                // Cleared because the destructor frees whatever group still points to.
                r.group = nullptr;
                return false;
            }
            return true;
        },
        failed);
}

} // namespace

std::shared_ptr<ServiceDiscovery> ServiceDiscovery::makeAvahi() { return std::make_shared<AvahiDiscovery>(); }

#pragma once
// The machine's DNS service discovery (Bonjour), under NetServiceBrowser, NetService and
// NWBrowser. The real one asks the Avahi daemon over its client library; tests install a
// ScriptedServiceDiscovery and play exact event sequences. Requests are made on the main thread;
// their events may arrive on any thread, and the classes above move them to the main queue.
// No event of a request comes after the request's destructor has returned.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One service instance as the daemon names it. Interface and protocol say where it was seen
// (-1: anywhere); a resolve asks there.
struct DiscoveredService {
    std::string name;
    std::string type;   // "_smb._tcp."
    std::string domain; // "local."
    int interfaceIndex = -1;
    int protocol = -1;
    bool operator==(const DiscoveredService&) const = default;
};

struct ResolvedService {
    std::string hostName;
    int port = 0;
    std::vector<std::string> addresses; // numeric, as text
};

// Error codes, with the values of the DNS service discovery API.
namespace DNSServiceError {
inline constexpr int unknown = -65537;
inline constexpr int badParam = -65540;
inline constexpr int nameConflict = -65548;
inline constexpr int serviceNotRunning = -65563;
inline constexpr int timeout = -65568;
inline constexpr int policyDenied = -65570;
// "Service discovery is not running (-65563)" and the like.
std::string description(int code);
} // namespace DNSServiceError

class ServiceDiscovery {
public:
    virtual ~ServiceDiscovery() = default;

    // Ends its request when destroyed.
    class Request {
    public:
        virtual ~Request() = default;
    };

    struct BrowseHandlers {
        std::function<void()> started;
        // `moreComing`: another find of the same batch follows at once.
        std::function<void(const DiscoveredService&, bool moreComing)> found;
        std::function<void(const DiscoveredService&)> removed;
        // The search ended with this error; nothing follows.
        std::function<void(int error)> failed;
    };
    virtual std::unique_ptr<Request> browse(const std::string& type, const std::string& domain,
                                            BrowseHandlers handlers) = 0;
    // Answers once: the address, or nothing and the error.
    virtual std::unique_ptr<Request> resolve(const DiscoveredService& service,
                                             std::function<void(std::optional<ResolvedService>, int error)> answer) = 0;
    // Answers once: 0 when the service is published, else the error.
    virtual std::unique_ptr<Request> publish(const DiscoveredService& service, int port,
                                             std::function<void(int error)> answer) = 0;

    // Avahi unless a test installed another. Thread-safe.
    static std::shared_ptr<ServiceDiscovery> shared();
    // nullptr puts Avahi back.
    static void setShared(std::shared_ptr<ServiceDiscovery> discovery);
    // A client of the Avahi daemon on the system bus (DBUS_SYSTEM_BUS_ADDRESS when set). It
    // connects at its first request, and again after the daemon went away.
    static std::shared_ptr<ServiceDiscovery> makeAvahi();
};

// The test seam: records each request and lets the test answer it, on the test's thread.
// Answers to a request that has ended are dropped, as the daemon's would be.
class ScriptedServiceDiscovery final : public ServiceDiscovery {
public:
    struct Browse {
        std::string type, domain;
        BrowseHandlers handlers;
        bool active = true;
        void dropHandlers() { handlers = {}; }
    };
    struct Resolve {
        DiscoveredService service;
        std::function<void(std::optional<ResolvedService>, int)> answer;
        bool active = true;
        void dropHandlers() { answer = nullptr; }
    };
    struct Publish {
        DiscoveredService service;
        int port = 0;
        std::function<void(int)> answer;
        bool active = true;
        void dropHandlers() { answer = nullptr; }
    };

    ScriptedServiceDiscovery();
    std::unique_ptr<Request> browse(const std::string& type, const std::string& domain,
                                    BrowseHandlers handlers) override;
    std::unique_ptr<Request> resolve(const DiscoveredService& service,
                                     std::function<void(std::optional<ResolvedService>, int)> answer) override;
    std::unique_ptr<Request> publish(const DiscoveredService& service, int port,
                                     std::function<void(int)> answer) override;

    // Snapshots, in order of request.
    std::vector<Browse> browses() const;
    std::vector<Resolve> resolves() const;
    std::vector<Publish> publishes() const;

    // Each returns false when there is no such request or it has ended.
    bool started(size_t browse);
    bool found(size_t browse, const DiscoveredService& service, bool moreComing);
    bool failBrowse(size_t browse, int error);
    bool answerResolve(size_t resolve, std::optional<ResolvedService> address, int error = 0);
    bool answerPublish(size_t publish, int error);

private:
    struct State;
    std::shared_ptr<State> state_;
    template <class Entry>
    friend class ScriptedRequest;
};

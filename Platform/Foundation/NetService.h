#pragma once
// One Bonjour service: found by a NetServiceBrowser and resolved to its host and port, or made
// with a port to be published. Callbacks reach the delegate on the main run loop. Main thread
// only.

#include "Platform/Foundation/ServiceDiscovery.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NetService;
class Timer;

// What the error dictionaries of the Bonjour classes hold.
inline constexpr const char* NSNetServicesErrorCode = "NSNetServicesErrorCode";
inline constexpr const char* NSNetServicesErrorDomain = "NSNetServicesErrorDomain";
namespace NetServicesError {
inline constexpr int unknown = -72000;
inline constexpr int collision = -72001;
inline constexpr int activityInProgress = -72003;
inline constexpr int badArgument = -72004;
inline constexpr int timeout = -72007;
// {code, domain} for a discovery error.
std::map<std::string, int> dictionary(int dnsServiceError);
std::map<std::string, int> dictionaryWithCode(int netServicesCode);
} // namespace NetServicesError

class NetServiceDelegate {
public:
    virtual ~NetServiceDelegate() = default;
    virtual void netServiceWillResolve(NetService&) {}
    virtual void netServiceDidResolveAddress(NetService&) {}
    virtual void netServiceDidNotResolve(NetService&, const std::map<std::string, int>&) {}
    virtual void netServiceWillPublish(NetService&) {}
    virtual void netServiceDidPublish(NetService&) {}
    virtual void netServiceDidNotPublish(NetService&, const std::map<std::string, int>&) {}
    virtual void netServiceDidStop(NetService&) {}
};

class NetService : public std::enable_shared_from_this<NetService> {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    // A service to resolve, as a browser found it.
    static std::shared_ptr<NetService> make(const DiscoveredService& found,
                                            std::shared_ptr<ServiceDiscovery> discovery = nullptr);
    // A service to publish on `port`.
    static std::shared_ptr<NetService> make(std::string domain, std::string type, std::string name, int port,
                                            std::shared_ptr<ServiceDiscovery> discovery = nullptr);
    NetService(PrivateKey, DiscoveredService found, int port, std::shared_ptr<ServiceDiscovery> discovery);
    ~NetService();

    const std::string& name() const { return found_.name; }
    const std::string& type() const { return found_.type; }
    const std::string& domain() const { return found_.domain; }
    // Known once resolved (the port also when made to publish; -1 otherwise).
    const std::optional<std::string>& hostName() const { return hostName_; }
    int port() const { return port_; }
    const std::vector<std::string>& addresses() const { return addresses_; }
    // The one address to connect to, in standard form: the first IPv4 address that is not
    // 127.0.0.1, else the last IPv6 one; none without either. Texts that are no address are
    // skipped.
    std::optional<std::string> ipAddress() const { return preferredIPAddress(addresses_); }
    static std::optional<std::string> preferredIPAddress(const std::vector<std::string>& addresses);

    std::weak_ptr<NetServiceDelegate> delegate;

    // Resolves the host and port; a resolve still running after `timeout` seconds (none when
    // 0) ends with a time-out.
    void resolve(double timeout);
    void publish();
    // Ends a resolve or a publication; the delegate hears netServiceDidStop when one ran.
    void stop();

private:
    enum class Activity { none, resolving, publishing };
    void post(std::function<void(NetService&, NetServiceDelegate&)> call);
    void endActivity();

    DiscoveredService found_;
    std::shared_ptr<ServiceDiscovery> discovery_;
    std::optional<std::string> hostName_;
    int port_;
    std::vector<std::string> addresses_;
    Activity activity_ = Activity::none;
    std::unique_ptr<ServiceDiscovery::Request> request_;
    std::shared_ptr<Timer> timeout_;
    uint64_t generation_ = 0;
};

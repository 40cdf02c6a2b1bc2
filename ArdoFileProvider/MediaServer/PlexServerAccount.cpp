// The Plex account flows of PlexServerFileProvider: PIN sign-in, the account's resources and
// the choice of a reachable address for a saved server.

#include "ArdoFileProvider/Core/HEADReachability.h"
#include "ArdoFileProvider/MediaServer/PlexAccountSettings.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchWorkItem.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/UIKit/UIApplication.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>

using nlohmann::json;

namespace {

constexpr double accountRequestTimeout = 60;

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::optional<URL> accountURL(const std::string& pathAndQuery) {
    return URL::string(PlexAccountSettings::accountServiceOrigin() + "/" + pathAndQuery);
}

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

} // namespace

// ---- PIN sign-in ------------------------------------------------------------------------------

std::optional<URL> PlexServerFileProvider::signInPageURL(const std::string& clientId, const std::string& code,
                                                         const std::string& version,
                                                         const std::string& platform,
                                                         const std::string& device) {
    // Each value encoded: a code holding "&" or "#" must not add parameters to the page. The
    // brackets of the names are escaped too, as a fragment may not hold them as they are.
    return URL::string(PlexAccountSettings::signInPageOrigin() + "/auth#?clientID=" +
                       percentEncodedUnreserved(clientId) + "&code=" + percentEncodedUnreserved(code) +
                       "&context%5Bdevice%5D%5Bproduct%5D=" + percentEncodedUnreserved(product) +
                       "&context%5Bdevice%5D%5Bversion%5D=" + percentEncodedUnreserved(version) +
                       "&context%5Bdevice%5D%5Bplatform%5D=" + percentEncodedUnreserved(platform) +
                       "&context%5Bdevice%5D%5Bdevice%5D=" + percentEncodedUnreserved(device));
}

void PlexServerFileProvider::requestPin(const std::string& clientId, const std::string& version,
                                        const std::string& platform, const std::string& device,
                                        TokenCompletion completion) {
    auto url = accountURL("api/v2/pins?strong=true");
    if (!url) return completion(std::nullopt, NSError(NSURLErrorDomain, NSURLErrorBadURL));
    URLRequest request(*url, URLRequest::CachePolicy::useProtocolCachePolicy, accountRequestTimeout);
    request.httpMethod = "POST";
    request.setValue("application/json", "Accept");
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.setValue(clientId, "X-Plex-Client-Identifier");
    request.setValue(product, "X-Plex-Product");
    URLSession::shared()
        ->dataTask(request,
                   [=](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                       std::optional<NSError> error) {
                       if (error) {
                           say("[Plex] authWithPlex: Failed to generate plex pin " + error->localizedDescription());
                           return completion(std::nullopt, error);
                       }
                       if (!response) {
                           say("[Plex] authWithPlex: Failed to get response");
                           return completion(std::nullopt, std::nullopt);
                       }
                       if (response->statusCode < 200 || response->statusCode > 299) {
                           say("[Plex] authWithPlex: network fail ");
                           return completion(std::nullopt, std::nullopt);
                       }
                       if (!data || data->empty()) {
                           say("[[Plex] authWithPlex: empty data ");
                           return completion(std::nullopt, std::nullopt);
                       }
                       json answer = JSONSerialization::parsed(*data);
                       if (!answer.is_object() || !answer.contains("id") || !answer["id"].is_number_integer() ||
                           !answer.contains("code") || !answer["code"].is_string()) {
                           say("[[Plex] authWithPlex: json convert fail ");
                           return completion(std::nullopt, std::nullopt);
                       }
                       std::string pinId = std::to_string(answer["id"].get<int64_t>());
                       std::string code = answer["code"].get<std::string>();
                       auto page = signInPageURL(clientId, code, version, platform, device);
                       if (!page) return completion(std::nullopt, std::nullopt);
                       // Raised before the page shows, so that whoever sees the page sees the flag.
                       isPinSignInActive = true;
                       DispatchQueue::main()->async([page] { UIApplication::shared().open(*page); });
                       double deadline = Clock::currentTime() + PlexAccountSettings::signInTimeLimit();
                       DispatchQueue::global()->asyncAfter(1.0, [=] {
                           pollPinToken(pinId, code, clientId, version, platform, device, completion, deadline);
                       });
                   })
        ->resume();
}

void PlexServerFileProvider::pollPinToken(const std::string& pinId, const std::string& code,
                                          const std::string& clientId, const std::string& version,
                                          const std::string& platform, const std::string& device,
                                          TokenCompletion completion, double deadline) {
    auto url = accountURL("api/v2/pins/" + percentEncodedUnreserved(pinId) + "?code=" + percentEncodedUnreserved(code));
    if (!url) return completion(std::nullopt, std::nullopt);
    URLRequest request(*url, URLRequest::CachePolicy::useProtocolCachePolicy, accountRequestTimeout);
    request.setValue("application/json", "Accept");
    request.setValue(clientId, "X-Plex-Client-Identifier");
    request.setValue(product, "X-Plex-Product");
    request.setValue(version, "X-Plex-Version");
    request.setValue(platform, "X-Plex-Platform");
    request.setValue(device, "X-Plex-Device");
    URLSession::shared()
        ->dataTask(request,
                   [=](std::optional<Data> data, std::optional<HTTPURLResponse>, std::optional<NSError> error) {
                       if (!data || data->empty()) {
                           say("[[Plex] getPlexAuthToken: " + (error ? error->localizedDescription() : "empty data"));
                           return completion(std::nullopt, std::nullopt);
                       }
                       json answer = JSONSerialization::parsed(*data);
                       if (!answer.is_object()) {
                           say("[[Plex] getPlexAuthToken: " +
                               (error ? error->localizedDescription() : "json convert fail"));
                           return completion(std::nullopt, std::nullopt);
                       }
                       auto token = answer.find("authToken");
                       if (token != answer.end() && token->is_string() && !token->get<std::string>().empty())
                           return completion(token->get<std::string>(), std::nullopt);
                       if (!isPinSignInActive) return; // the list went away: abandoned, no completion
                       if (Clock::currentTime() + 1.0 > deadline) {
                           say("[Plex] getPlexAuthToken: the PIN was not linked in time");
                           return completion(std::nullopt, std::nullopt);
                       }
                       DispatchQueue::global()->asyncAfter(1.0, [=] {
                           pollPinToken(pinId, code, clientId, version, platform, device, completion, deadline);
                       });
                   })
        ->resume();
}

// ---- Resources --------------------------------------------------------------------------------

void PlexServerFileProvider::getResources(const std::string& clientId, const std::string& token, bool includeHttps,
                                          ResourcesCompletion completion) {
    auto url = accountURL(std::string("api/v2/resources?includeRelay=1&includeHttps=") + (includeHttps ? "1" : "0"));
    if (!url) return completion({});
    URLRequest request(*url, URLRequest::CachePolicy::useProtocolCachePolicy, accountRequestTimeout);
    request.setValue("application/json", "Accept");
    request.setValue(token, "X-Plex-Token");
    request.setValue(clientId, "X-Plex-Client-Identifier");
    URLSession::shared()
        ->dataTask(request,
                   [completion, token](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                       std::optional<NSError>) {
                       std::vector<PlexServer> servers;
                       json answer = data ? JSONSerialization::parsed(*data) : json();
                       if (!answer.is_array()) return completion({});
                       for (const auto& element : answer)
                           if (!element.is_object()) return completion({});
                       for (const auto& element : answer)
                           if (auto server = PlexServer::fromDictionary(element, token))
                               servers.push_back(std::move(*server));
                       completion(std::move(servers));
                   })
        ->resume();
}

// ---- Connection choice ------------------------------------------------------------------------

std::vector<std::string> PlexServerFileProvider::candidateTexts(const PlexServerConnection& connection) {
    std::vector<std::string> texts;
    if (!connection.local) return texts;
    if (*connection.local) {
        if (connection.address && connection.port) {
            // An IPv6 literal needs its brackets to make an address at all.
            bool ipv6 = connection.address->find(':') != std::string::npos && connection.address->front() != '[';
            texts.push_back("http://" + (ipv6 ? "[" + *connection.address + "]" : *connection.address) + ":" +
                            std::to_string(*connection.port));
            // The server's verifiable https address too, so the token need not travel in the clear.
            if (connection.uri && startsWithNoCase(*connection.uri, "https://")) texts.push_back(*connection.uri);
        } else if (connection.uri) {
            texts.push_back(*connection.uri);
        }
    } else if (connection.uri) {
        texts.push_back(*connection.uri);
    }
    return texts;
}

namespace {

struct Candidate {
    URL base;
    URL probe;
    bool plainHTTP;
};

// One trial over a candidate list: every probe at once, the first success in time wins, except
// that a plain-http success waits a short while for an https candidate still running.
class Trial : public std::enable_shared_from_this<Trial> {
public:
    using Verdict = std::function<void(std::optional<URL> winningProbe)>;

    Trial(std::vector<Candidate> candidates, Verdict verdict)
        : candidates_(std::move(candidates)), verdict_(std::move(verdict)) {}

    void start() {
        auto group = DispatchGroup::make();
        double timeout = PlexAccountSettings::probeTimeout();
        auto self = shared_from_this();
        {
            std::lock_guard lock(mutex_);
            for (size_t i = 0; i < candidates_.size(); ++i)
                if (!candidates_[i].plainHTTP) ++httpsRunning_;
        }
        for (size_t i = 0; i < candidates_.size(); ++i) {
            group->enter();
            // No header field and no token: the probe only asks whether a Plex server is there.
            URLRequest request(candidates_[i].probe, URLRequest::CachePolicy::useProtocolCachePolicy, timeout);
            request.httpMethod = "HEAD";
            auto task = URLSession::shared()->dataTask(
                request, [self, i, group](std::optional<Data>, std::optional<HTTPURLResponse> response,
                                          std::optional<NSError>) {
                    std::optional<int> status;
                    if (response) status = response->statusCode;
                    self->answered(i, isReachableStatus(status));
                    group->leave();
                });
            {
                std::lock_guard lock(mutex_);
                tasks_.push_back(task);
            }
            task->resume();
        }
        group->notify(PlexServerFileProvider::connectionQueue(), [self] { self->allAnswered(); });
    }

private:
    void answered(size_t index, bool success) {
        std::optional<size_t> decide;
        bool scheduleGrace = false;
        {
            std::lock_guard lock(mutex_);
            if (decided_) return;
            const bool plain = candidates_[index].plainHTTP;
            if (!plain) --httpsRunning_;
            if (success && !plain) decide = index;
            else if (success && plain) {
                if (httpsRunning_ == 0) decide = index;
                else if (!plainWinner_) {
                    plainWinner_ = index;
                    scheduleGrace = true;
                }
            } else if (plainWinner_ && httpsRunning_ == 0) {
                decide = plainWinner_;
            }
            if (decide) decided_ = true;
        }
        if (decide) return report(*decide);
        if (scheduleGrace) {
            auto self = shared_from_this();
            auto timer = PlexServerFileProvider::connectionQueue()->asyncAfter(PlexAccountSettings::httpsGracePeriod(), [self] {
                std::optional<size_t> chosen;
                {
                    std::lock_guard lock(self->mutex_);
                    if (self->decided_) return;
                    self->decided_ = true;
                    chosen = self->plainWinner_;
                }
                self->report(*chosen);
            });
            std::lock_guard lock(mutex_);
            graceTimer_ = timer;
        }
    }

    void allAnswered() {
        std::optional<size_t> chosen;
        {
            std::lock_guard lock(mutex_);
            if (decided_) return;
            decided_ = true;
            chosen = plainWinner_;
        }
        if (chosen) return report(*chosen);
        verdict_(std::nullopt);
    }

    void report(size_t index) {
        std::vector<std::shared_ptr<URLSessionDataTask>> running;
        std::shared_ptr<DispatchWorkItem> timer;
        {
            std::lock_guard lock(mutex_);
            running.swap(tasks_);
            timer.swap(graceTimer_);
        }
        if (timer) timer->cancel();
        // The verdict is in; the other probes need not run to their time-out.
        for (auto& task : running) task->cancel();
        verdict_(candidates_[index].probe);
    }

    std::vector<Candidate> candidates_;
    Verdict verdict_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<URLSessionDataTask>> tasks_;
    int httpsRunning_ = 0;
    std::optional<size_t> plainWinner_;
    std::shared_ptr<DispatchWorkItem> graceTimer_;
    bool decided_ = false;
};

void chooseAmong(const std::vector<PlexServer>& servers, const std::string& clientId, const std::string& token,
                 const std::string& serverId, bool retry, PlexServerFileProvider::ConnectCompletion completion) {
    const PlexServer* server = nullptr;
    for (const auto& candidate : servers)
        if (candidate.id == serverId) {
            server = &candidate;
            break;
        }
    if (!server) return completion(std::nullopt, std::nullopt);

    std::vector<Candidate> candidates;
    std::map<std::string, URL> table; // probe text to base address
    auto consider = [&](const std::string& text) {
        auto base = URL::string(text);
        auto probe = URL::string(text + "/library/sections");
        if (!base || !probe) return;
        bool plain = startsWithNoCase(text, "http://");
        if (plain && PlexAccountSettings::refusePlainHTTP()) return;
        candidates.push_back({*base, *probe, plain});
        table.insert_or_assign(probe->absoluteString(), *base);
    };
    for (bool localPass : {true, false})
        for (const auto& connection : server->connections)
            if (connection.local && *connection.local == localPass)
                for (const auto& text : PlexServerFileProvider::candidateTexts(connection)) consider(text);

    std::string id = server->id;
    auto trial = std::make_shared<Trial>(
        std::move(candidates), [=](std::optional<URL> winner) {
            if (winner) {
                auto found = table.find(winner->absoluteString());
                return completion(id, found == table.end() ? std::nullopt : std::optional<URL>(found->second));
            }
            if (!retry) return completion(id, std::nullopt);
            PlexServerFileProvider::getResources(clientId, token, false, [=](std::vector<PlexServer> again) {
                chooseAmong(again, clientId, token, serverId, false, completion);
            });
        });
    PlexServerFileProvider::connectionQueue()->async([trial] { trial->start(); });
}

} // namespace

void PlexServerFileProvider::connectToServer(const std::string& clientId, const std::string& token,
                                             const std::string& serverId, ConnectCompletion completion) {
    getResources(clientId, token, true, [=](std::vector<PlexServer> servers) {
        chooseAmong(servers, clientId, token, serverId, true, completion);
    });
}

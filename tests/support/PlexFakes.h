// Loopback stand-ins for the Plex account service and for Plex Media Servers, which cannot run
// here. Each fake serves one route table (PlexFakeRoutes.cpp): a request whose method, path,
// query items or header fields its table does not allow is answered 400 and kept as a
// violation, and the fake fails the running test with the request line when it goes away.
//
//     PlexAccountFake account;                 // http://127.0.0.1:<port>
//     account.linkPin("account-token");       // the next PIN check carries the token
//     PlexMediaServerFake server("127.0.0.2"); // one address of a server
//     server.setProbe(401, std::chrono::milliseconds(300));
//
// Every request is logged (method, path, query items and header lines in order, arrival time).
// All members are thread-safe; the destructors release held answers and stop promptly.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct PlexFakeRequest {
    std::string method;
    std::string path; // percent-decoded, without the query
    std::vector<std::pair<std::string, std::string>> query; // decoded, in order
    std::vector<std::pair<std::string, std::string>> headers; // as sent, in order
    std::chrono::steady_clock::time_point arrival;

    std::string header(const std::string& name) const; // case-insensitive; empty when absent
    bool hasHeader(const std::string& name) const;
    std::string queryValue(const std::string& name) const; // empty when absent
    std::string line() const; // "GET /path?a=b"
};

// One row of a fake's table: what a request may carry.
struct PlexFakeRoute {
    struct Item {
        std::string name;
        bool required = true;
        std::optional<std::string> value; // a fixed value the request must send
    };
    std::string name; // the handler's key
    std::string method;
    std::string pathPattern; // ECMAScript regex over the whole decoded path
    std::vector<Item> query;
    std::vector<std::string> headers; // fields that must be present
};

std::vector<PlexFakeRoute> plexAccountRoutes();
std::vector<PlexFakeRoute> plexMediaServerRoutes();

class PlexFakeServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        std::chrono::milliseconds delay{0}; // before anything is sent
        bool hold = false;                  // never answered until release() or the fake's end
        bool drop = false;                  // the connection is closed without an answer
    };
    using Handler = std::function<Answer(const PlexFakeRequest&)>;

    PlexFakeServer(std::vector<PlexFakeRoute> routes, const std::string& address);
    virtual ~PlexFakeServer();
    PlexFakeServer(const PlexFakeServer&) = delete;
    PlexFakeServer& operator=(const PlexFakeServer&) = delete;

    void handle(const std::string& routeName, Handler handler);
    // Ends every held answer (with status 503).
    void release();

    int port() const;
    std::string address() const;
    std::string origin() const; // "http://<address>:<port>", brackets around an IPv6 address

    std::vector<PlexFakeRequest> requests() const;
    std::vector<PlexFakeRequest> requests(const std::string& routeName) const;
    std::vector<std::string> violations() const;
    // Blocks until `count` requests of the route were logged, or `timeout` passes.
    bool waitForRequests(const std::string& routeName, std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The account service: PIN request and check, resources.
class PlexAccountFake : public PlexFakeServer {
public:
    enum class PinAnswer { normal, idAsText, serverError, emptyBody, dropped };
    enum class CheckAnswer { normal, errorWithoutToken, notJSON, emptyToken };

    PlexAccountFake();

    void setPinAnswer(PinAnswer answer);
    void setPinStatus(int status); // of a normal PIN answer; 201 unless set
    void setPinCode(std::string code);
    void setCheckAnswer(CheckAnswer answer);
    // The PIN checks from now on carry `token`.
    void linkPin(std::string token);
    // The resources for "includeHttps" 1 or 0; a raw body so that tests can send broken ones.
    void setResources(bool includeHttps, std::string body);
    void setResources(bool includeHttps, const nlohmann::json& list) { setResources(includeHttps, list.dump()); }
    // The account token the resources want (401 for another).
    void setAccountToken(std::string token);

    std::string lastPinId() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// One published address of a Plex Media Server: the probe, the metadata, timeline and scrobble
// calls. Calls need the server token (401 otherwise).
class PlexMediaServerFake : public PlexFakeServer {
public:
    explicit PlexMediaServerFake(const std::string& address = "127.0.0.2", std::string token = "server-token");

    // The probe's status and delay; `hold` keeps it unanswered.
    void setProbe(int status, std::chrono::milliseconds delay = {}, bool hold = false);
    // The metadata answer for a key (missing keys answer 404 with an empty container).
    void setMetadata(const std::string& key, nlohmann::json body);
    // The status of every call (metadata, timeline, scrobble); 200 unless set; `drop` closes the
    // connection instead, `delay` holds each answer that long.
    void setCallAnswer(int status, bool drop = false, std::chrono::milliseconds delay = {});

    // The answer for one decoded request path ("/hubs/continueWatching"), whatever its query;
    // it wins over the generated library. Paths without an answer: state changes answer 200
    // with an empty body, reads 404 with an empty container.
    void setAnswer(const std::string& path, nlohmann::json body, int status = 200);
    void setAnswer(const std::string& path, Answer answer);
    // A section of `count` generated movies (rating keys "<sectionKey>0001"...), whose "all"
    // pages honour "X-Plex-Container-Start" and "X-Plex-Container-Size".
    void setLibrary(const std::string& sectionKey, int count);

    // A metadata answer with one item of the usual shape.
    static nlohmann::json metadataAnswer(const std::string& ratingKey, const std::string& title,
                                         const std::string& type = "movie");
    // One metadata object of a list; `extra` keys are merged in.
    static nlohmann::json item(const std::string& ratingKey, const std::string& title, const std::string& type,
                               nlohmann::json extra = nlohmann::json::object());
    // {"MediaContainer": {"size": n, <listKey>: list}}
    static nlohmann::json container(const nlohmann::json& list, const std::string& listKey = "Metadata");
    // The bytes of the small PNG the artwork address serves.
    static std::string png();

private:
    struct State;
    std::shared_ptr<State> state_;
};

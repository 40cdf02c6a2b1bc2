/*
 * Answers HTTP requests through handlers registered by route name and logs what arrived.
 * Impl::serve decodes a request, checks it against the route table, logs it and wakes waiters, and
 * only then runs the handler and applies its delay, hold or drop. The two derived fakes register
 * handlers that read a shared State under its own mutex; their setters change that State, so a new
 * setting shows in later handler runs. Impl's mutex is not held while a handler runs.
 */
#include "tests/support/PlexFakes.h"

#include "tests/support/RawHttpFake.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>

using nlohmann::json;

namespace {

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter for bytes above 127: as negative char values they would make
               // std::tolower undefined.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Splits before decoding, so an encoded separator stays inside its value: "/p?a=1%262&&b" gives
// ("a", "1&2") and ("b", ""). Order and duplicates are kept.
std::vector<std::pair<std::string, std::string>> queryItems(const std::string& target) {
    std::vector<std::pair<std::string, std::string>> items;
    auto mark = target.find('?');
    if (mark == std::string::npos) return items;
    std::string query = target.substr(mark + 1);
    size_t start = 0;
    // The last item sets end to the size and start to one past it, which ends the loop. A trailing
    // '&' costs one more round with an empty item.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string item = query.substr(start, end - start);
        if (!item.empty()) {
            auto eq = item.find('=');
            std::string name = item.substr(0, eq);
            std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
            // The true argument turns '+' into a space; serve() passes false for the path, where
            // '+' stands for itself.
            items.emplace_back(httplib::detail::decode_url(name, true), httplib::detail::decode_url(value, true));
        }
        start = end + 1;
    }
    return items;
}

} // namespace

// The first field of that name wins when it is repeated. An absent field and an empty one look the
// same here; hasHeader() tells them apart.
std::string PlexFakeRequest::header(const std::string& name) const {
    for (const auto& [field, value] : headers)
        if (sameName(field, name)) return value;
    return {};
}

bool PlexFakeRequest::hasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return sameName(h.first, name); });
}

std::string PlexFakeRequest::queryValue(const std::string& name) const {
    for (const auto& [item, value] : query)
        if (item == name) return value;
    return {};
}

std::string PlexFakeRequest::line() const {
    std::string text = method + " " + path;
    char separator = '?';
    for (const auto& [name, value] : query) {
        text += separator + name + "=" + value;
        separator = '&';
    }
    return text;
}

struct PlexFakeServer::Impl {
    // Filled before the server starts and not changed afterwards, so violation() reads it without
    // the mutex. The handlers, log, violations, releases and stopping do need the mutex.
    std::vector<PlexFakeRoute> routes;
    std::string address;
    std::unique_ptr<RawHttpFake> server;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<std::string, Handler> handlers;
    std::vector<std::pair<std::string, PlexFakeRequest>> log; // route name ("" for a violation)
    std::vector<std::string> violations;
    uint64_t releases = 0;
    bool stopping = false;

    // Returns the first rule the request breaks, or nullopt with matched set. The first row whose
    // method and whole path fit is final, even if its query check then fails, so a narrow pattern
    // must stand before a wider one covering the same paths.
    std::optional<std::string> violation(const PlexFakeRequest& request, const PlexFakeRoute*& matched) const {
        matched = nullptr;
        for (const auto& route : routes)
            if (route.method == request.method && std::regex_match(request.path, std::regex(route.pathPattern))) {
                matched = &route;
                break;
            }
        if (!matched) return "no route for " + request.line();
        for (const auto& [name, value] : request.query) {
            auto row = std::find_if(matched->query.begin(), matched->query.end(),
                                    [&](const auto& item) { return item.name == name; });
            if (row == matched->query.end()) return "unlisted query item \"" + name + "\" in " + request.line();
            if (row->value && *row->value != value)
                return "query item \"" + name + "\" is not \"" + *row->value + "\" in " + request.line();
        }
        // An optional item may be absent even when its row has a fixed value; the value binds only
        // requests that send it.
        for (const auto& item : matched->query)
            if (item.required && std::none_of(request.query.begin(), request.query.end(),
                                              [&](const auto& q) { return q.first == item.name; }))
                return "missing query item \"" + item.name + "\" in " + request.line();
        for (const auto& field : matched->headers)
            if (!request.hasHeader(field)) return "missing header \"" + field + "\" in " + request.line();
        return std::nullopt;
    }

    // The log entry is made before the handler starts, so waitForRequests() can return while the
    // answer is still being prepared, delayed or held.
    RawHttpFake::Response serve(const RawHttpFake::Request& raw) {
        PlexFakeRequest request;
        request.method = raw.method;
        request.path = httplib::detail::decode_url(raw.path(), false);
        request.query = queryItems(raw.target);
        request.headers = raw.headers;
        request.arrival = std::chrono::steady_clock::now();

        const PlexFakeRoute* route = nullptr;
        auto wrong = violation(request, route);
        Handler handler;
        {
            // The handler is copied out under the lock and called after it, so a slow one does not
            // block requests() or release(), and handle() may replace the entry meanwhile. An
            // empty wrong guarantees that route is set.
            std::lock_guard lock(mutex);
            log.emplace_back(wrong ? std::string() : route->name, request);
            if (wrong) violations.push_back(*wrong);
            else if (auto found = handlers.find(route->name); found != handlers.end()) handler = found->second;
        }
        changed.notify_all();
        if (wrong) return {400, *wrong, {{"Content-Type", "text/plain"}}};
        // A listed route without a handler answers 404, which is not recorded as a violation.
        Answer answer = handler ? handler(request) : Answer{404, "", "text/plain"};
        if (answer.hold || answer.delay.count() > 0) {
            std::unique_lock lock(mutex);
            // The wait ends when the count differs from this value, so releases made before it do
            // not end it.
            uint64_t seen = releases;
            auto done = [&] { return stopping || releases != seen; };
            // A hold has no time limit and takes precedence over a delay. A release or the
            // teardown also cuts a delay short, but then the handler's own answer is sent, whereas
            // a held one becomes an empty 503 without its drop flag.
            if (answer.hold) changed.wait(lock, done);
            else changed.wait_for(lock, answer.delay, done);
            if (answer.hold) answer = Answer{503, "", "text/plain"};
        }
        RawHttpFake::Response response{answer.status, answer.body, {{"Content-Type", answer.contentType}}};
        if (answer.drop) {
            // The head promises a body that never comes: the client sees a broken transfer.
            response.body = std::string(64, ' ');
            response.cutBody = true;
        }
        return response;
    }
};

PlexFakeServer::PlexFakeServer(std::vector<PlexFakeRoute> routes, const std::string& address)
    : impl_(std::make_unique<Impl>()) {
    // Routes and address must be in place before the server is made, because its callback uses
    // Impl from then on.
    impl_->routes = std::move(routes);
    impl_->address = address;
    // A raw server, so that the header fields are logged in the order they came.
    impl_->server = std::make_unique<RawHttpFake>(
        [impl = impl_.get()](const RawHttpFake::Request& request) { return impl->serve(request); }, address);
}

PlexFakeServer::~PlexFakeServer() {
    {
        // stopping changes under the mutex, so a thread that has just tested its condition cannot
        // miss the wake-up below.
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        for (const auto& violation : impl_->violations)
            ADD_FAILURE() << "request outside the Plex fake's route table: " << violation;
    }
    impl_->changed.notify_all();
    // Stopped explicitly while the rest of Impl is alive: members go in reverse order of
    // declaration, so the mutex and log would otherwise be destroyed before the server whose
    // callback uses them.
    impl_->server.reset();
}

void PlexFakeServer::handle(const std::string& routeName, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handlers[routeName] = std::move(handler);
}

void PlexFakeServer::release() {
    {
        std::lock_guard lock(impl_->mutex);
        ++impl_->releases;
    }
    impl_->changed.notify_all();
}

int PlexFakeServer::port() const {
    return impl_->server->port();
}
std::string PlexFakeServer::address() const { return impl_->address; }
std::string PlexFakeServer::origin() const {
    bool ipv6 = impl_->address.find(':') != std::string::npos;
    return "http://" + (ipv6 ? "[" + impl_->address + "]" : impl_->address) + ":" + std::to_string(port());
}

std::vector<PlexFakeRequest> PlexFakeServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<PlexFakeRequest> all;
    for (const auto& entry : impl_->log) all.push_back(entry.second);
    return all;
}

std::vector<PlexFakeRequest> PlexFakeServer::requests(const std::string& routeName) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<PlexFakeRequest> some;
    for (const auto& entry : impl_->log)
        if (entry.first == routeName) some.push_back(entry.second);
    return some;
}

std::vector<std::string> PlexFakeServer::violations() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->violations;
}

// Counts the route's requests since the fake started, not since this call. To wait for one more,
// pass the current number plus one. False means the timeout passed first.
bool PlexFakeServer::waitForRequests(const std::string& routeName, std::size_t count,
                                     std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] {
        return static_cast<std::size_t>(std::count_if(impl_->log.begin(), impl_->log.end(), [&](const auto& e) {
                   return e.first == routeName;
               })) >= count;
    });
}

// ---- Account service --------------------------------------------------------------------------

struct PlexAccountFake::State {
    std::mutex mutex;
    PinAnswer pinAnswer = PinAnswer::normal;
    int pinStatus = 201;
    std::string pinCode = "ABCD1234";
    int64_t nextPin = 81000;
    std::string lastPin;
    CheckAnswer checkAnswer = CheckAnswer::normal;
    std::string linkedToken;
    std::string accountToken = "account-token";
    std::map<bool, std::string> resources{{true, "[]"}, {false, "[]"}};
};

// The handlers share ownership of the State instead of capturing this: state_ is destroyed before
// the base destructor stops the server, and a request in between still needs it.
PlexAccountFake::PlexAccountFake() : PlexFakeServer(plexAccountRoutes(), "127.0.0.1"), state_(std::make_shared<State>()) {
    auto state = state_;
    handle("pin", [state](const PlexFakeRequest&) {
        std::lock_guard lock(state->mutex);
        // Drawn and recorded before the answer is chosen, so failing answers use up a number too:
        // the first two requests take 81000 and 81001 whatever they return.
        std::string id = std::to_string(state->nextPin++);
        state->lastPin = id;
        // The special cases carry fixed statuses; setPinStatus() affects only the normal one,
        // which leaves the switch for the return below it.
        switch (state->pinAnswer) {
        case PinAnswer::idAsText:
            return Answer{201, json{{"id", id}, {"code", state->pinCode}}.dump()};
        case PinAnswer::serverError: return Answer{503, "{\"error\":\"busy\"}"};
        case PinAnswer::emptyBody: return Answer{201, ""};
        case PinAnswer::dropped: return Answer{201, "", "application/json", {}, false, true};
        case PinAnswer::normal: break;
        }
        return Answer{state->pinStatus, json{{"id", std::stoll(id)}, {"code", state->pinCode}}.dump()};
    });
    handle("pinCheck", [state](const PlexFakeRequest& request) {
        std::lock_guard lock(state->mutex);
        if (request.queryValue("code") != state->pinCode) return Answer{404, "{\"errors\":[]}"};
        switch (state->checkAnswer) {
        case CheckAnswer::errorWithoutToken: return Answer{500, "{\"errors\":[{\"code\":1000}]}"};
        case CheckAnswer::notJSON: return Answer{200, "<html>busy</html>", "text/html"};
        case CheckAnswer::emptyToken: return Answer{200, "{\"id\":1,\"authToken\":\"\"}"};
        case CheckAnswer::normal: break;
        }
        // The id comes from the last path segment and is not compared with lastPin: "/81000" at
        // the end gives the number 81000.
        json body{{"id", std::stoll(request.path.substr(request.path.rfind('/') + 1))}, {"code", state->pinCode}};
        // Null stands for a PIN not linked yet; CheckAnswer::emptyToken covers a token that is
        // present but empty.
        body["authToken"] = state->linkedToken.empty() ? json(nullptr) : json(state->linkedToken);
        return Answer{200, body.dump()};
    });
    handle("resources", [state](const PlexFakeRequest& request) {
        std::lock_guard lock(state->mutex);
        if (request.header("X-Plex-Token") != state->accountToken) return Answer{401, "{\"errors\":[]}"};
        return Answer{200, state->resources[request.queryValue("includeHttps") == "1"]};
    });
}

void PlexAccountFake::setPinAnswer(PinAnswer answer) {
    std::lock_guard lock(state_->mutex);
    state_->pinAnswer = answer;
}
void PlexAccountFake::setPinStatus(int status) {
    std::lock_guard lock(state_->mutex);
    state_->pinStatus = status;
}
void PlexAccountFake::setPinCode(std::string code) {
    std::lock_guard lock(state_->mutex);
    state_->pinCode = std::move(code);
}
void PlexAccountFake::setCheckAnswer(CheckAnswer answer) {
    std::lock_guard lock(state_->mutex);
    state_->checkAnswer = answer;
}
void PlexAccountFake::linkPin(std::string token) {
    std::lock_guard lock(state_->mutex);
    state_->linkedToken = std::move(token);
}
void PlexAccountFake::setResources(bool includeHttps, std::string body) {
    std::lock_guard lock(state_->mutex);
    state_->resources[includeHttps] = std::move(body);
}
void PlexAccountFake::setAccountToken(std::string token) {
    std::lock_guard lock(state_->mutex);
    state_->accountToken = std::move(token);
}
std::string PlexAccountFake::lastPinId() const {
    std::lock_guard lock(state_->mutex);
    return state_->lastPin;
}

// ---- Media server -----------------------------------------------------------------------------

struct PlexMediaServerFake::State {
    std::mutex mutex;
    std::string token;
    int probeStatus = 401;
    std::chrono::milliseconds probeDelay{0};
    bool probeHold = false;
    std::map<std::string, json> metadata;
    std::map<std::string, Answer> answers;  // by path
    std::map<std::string, int> libraries;  // section key to movie count
    int callStatus = 200;
    bool callDrop = false;
    std::chrono::milliseconds callDelay{0};
};

PlexMediaServerFake::PlexMediaServerFake(const std::string& address, std::string token)
    : PlexFakeServer(plexMediaServerRoutes(), address), state_(std::make_shared<State>()) {
    state_->token = std::move(token);
    auto state = state_;
    // This handler checks no token and ignores setCallAnswer(), so the probe is controlled
    // separately from the calls.
    handle("probe", [state](const PlexFakeRequest&) {
        std::lock_guard lock(state->mutex);
        return Answer{state->probeStatus, "", "text/plain", state->probeDelay, state->probeHold};
    });
    // Wraps the handlers that need the token header. The order decides the outcome: a wrong token
    // gives 401 even when drops are set, and a drop skips ok() altogether.
    auto call = [state](const PlexFakeRequest& request, const std::function<Answer()>& ok) {
        std::unique_lock lock(state->mutex);
        Answer refused{401, "<html>Unauthorized</html>", "text/html", state->callDelay};
        if (request.header("X-Plex-Token") != state->token) return refused;
        if (state->callDrop) return Answer{200, "", "application/json", state->callDelay, false, true};
        int status = state->callStatus;
        auto delay = state->callDelay;
        // ok() locks the same mutex, which is not recursive, so calling it with the lock held
        // would deadlock. Status and delay are copied beforehand.
        lock.unlock();
        Answer answer = ok();
        // Only the status is replaced; the body from ok() stays. 200 means no override, so a 404
        // for an unknown key survives it.
        if (status != 200) answer.status = status;
        answer.delay = delay;
        return answer;
    };
    handle("metadata", [state, call](const PlexFakeRequest& request) {
        return call(request, [&] {
            std::lock_guard lock(state->mutex);
            auto key = request.path.substr(request.path.rfind('/') + 1);
            auto found = state->metadata.find(key);
            if (found == state->metadata.end())
                return Answer{404, json{{"MediaContainer", {{"size", 0}}}}.dump()};
            return Answer{200, found->second.dump()};
        });
    });
    // These handlers alter nothing in the State: after a "deleteItem" request, reads answer as
    // before until the test itself changes what they return.
    for (const char* name : {"timeline", "scrobble", "unscrobble", "removeFromContinueWatching", "addToPlaylist",
                             "createPlaylist", "removeFromPlaylist", "deletePlaylist", "deleteItem"})
        handle(name, [state, call](const PlexFakeRequest& request) {
            return call(request, [&] {
                std::lock_guard lock(state->mutex);
                auto found = state->answers.find(request.path);
                return found != state->answers.end() ? found->second : Answer{200, "", "text/plain"};
            });
        });
    for (const char* name : {"sections", "continueWatching", "promoted", "sectionAll", "collections", "folder",
                             "playlists", "playlistItems", "children", "collectionChildren", "search"})
        handle(name, [state, call](const PlexFakeRequest& request) {
            return call(request, [&] {
                std::lock_guard lock(state->mutex);
                if (auto found = state->answers.find(request.path); found != state->answers.end())
                    return found->second;
                static const std::regex all("/library/sections/([^/]+)/all");
                std::smatch match;
                if (std::regex_match(request.path, match, all))
                    if (auto library = state->libraries.find(match[1].str()); library != state->libraries.end()) {
                        // Without paging items the page is the whole library. With 120 movies,
                        // start 100 and size 50, n runs from 100 to 119 and gives 20 items; a
                        // start of 120 gives none but still reports the total.
                        int64_t start = 0, size = library->second;
                        if (!request.queryValue("X-Plex-Container-Start").empty())
                            start = std::stoll(request.queryValue("X-Plex-Container-Start"));
                        if (!request.queryValue("X-Plex-Container-Size").empty())
                            size = std::stoll(request.queryValue("X-Plex-Container-Size"));
                        json list = json::array();
                        for (int64_t n = start; n < std::min<int64_t>(start + size, library->second); ++n) {
                            char key[32];
                            // n counts from 0, keys and titles from 1: in section "1", n = 100
                            // gives "10101" and "Movie 101". All values follow from n, so
                            // overlapping pages agree.
                            std::snprintf(key, sizeof key, "%s%04lld", library->first.c_str(),
                                          static_cast<long long>(n + 1));
                            list.push_back(item(key, "Movie " + std::to_string(n + 1), "movie",
                                                {{"year", 1990 + n % 30},
                                                 {"thumb", std::string("/library/metadata/") + key + "/thumb/1"},
                                                 {"art", std::string("/library/metadata/") + key + "/art/1"},
                                                 {"duration", 5400000},
                                                 {"viewOffset", n % 7 == 0 ? 600000 : 0}}));
                        }
                        // container() sets size to the items on this page; totalSize below is the
                        // whole library, so a client can see whether more follow.
                        json body = container(list);
                        body["MediaContainer"]["offset"] = start;
                        body["MediaContainer"]["totalSize"] = library->second;
                        return Answer{200, body.dump()};
                    }
                return Answer{404, json{{"MediaContainer", {{"size", 0}}}}.dump()};
            });
        });
    // Reads the token from the query instead of the header and bypasses call, so setCallAnswer()
    // changes neither its status nor its timing.
    handle("photo", [state](const PlexFakeRequest& request) {
        std::lock_guard lock(state->mutex);
        if (request.queryValue("X-Plex-Token") != state->token) return Answer{401, "<html>Unauthorized</html>", "text/html"};
        return Answer{200, png(), "image/png"};
    });
}

void PlexMediaServerFake::setAnswer(const std::string& path, json body, int status) {
    setAnswer(path, Answer{status, body.dump()});
}

void PlexMediaServerFake::setAnswer(const std::string& path, Answer answer) {
    std::lock_guard lock(state_->mutex);
    state_->answers[path] = std::move(answer);
}

// A count of 0 is a known but empty library, answered 200, whereas an unset section gets 404.
void PlexMediaServerFake::setLibrary(const std::string& sectionKey, int count) {
    std::lock_guard lock(state_->mutex);
    state_->libraries[sectionKey] = count;
}

json PlexMediaServerFake::item(const std::string& ratingKey, const std::string& title, const std::string& type,
                               json extra) {
    json object{{"ratingKey", ratingKey}, {"key", "/library/metadata/" + ratingKey}, {"title", title}, {"type", type}};
    // Assigned after the base keys, so an extra "title" replaces the one passed as argument.
    for (auto& [key, value] : extra.items()) object[key] = value;
    return object;
}

json PlexMediaServerFake::container(const json& list, const std::string& listKey) {
    return json{{"MediaContainer", {{"size", list.is_array() ? list.size() : 0}, {listKey, list}}}};
}

std::string PlexMediaServerFake::png() {
    // A 1 x 1 transparent PNG.
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
        0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D,
        0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    // The length is passed because the data contains zero bytes, where a C string would end.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Sets all three values together, so a call naming only the status clears an earlier delay and
// hold. An answer already held still waits for release().
void PlexMediaServerFake::setProbe(int status, std::chrono::milliseconds delay, bool hold) {
    std::lock_guard lock(state_->mutex);
    state_->probeStatus = status;
    state_->probeDelay = delay;
    state_->probeHold = hold;
}

void PlexMediaServerFake::setMetadata(const std::string& key, json body) {
    std::lock_guard lock(state_->mutex);
    state_->metadata[key] = std::move(body);
}

// Omitted arguments reset drop and delay, as in setProbe().
void PlexMediaServerFake::setCallAnswer(int status, bool drop, std::chrono::milliseconds delay) {
    std::lock_guard lock(state_->mutex);
    state_->callStatus = status;
    state_->callDrop = drop;
    state_->callDelay = delay;
}

// The title also forms the file name: "Example" gives "/media/Example.mkv". The explicit
// json::array calls keep the single-entry lists arrays.
json PlexMediaServerFake::metadataAnswer(const std::string& ratingKey, const std::string& title,
                                         const std::string& type) {
    json item{{"ratingKey", ratingKey}, {"title", title}, {"type", type}, {"duration", 3600000}};
    item["Media"] = json::array({{{"id", 900}, {"container", "mkv"},
                                  {"Part", json::array({{{"key", "/library/parts/900/file.mkv"},
                                                         {"file", "/media/" + title + ".mkv"}}})}}});
    return json{{"MediaContainer", {{"size", 1}, {"Metadata", json::array({item})}}}};
}

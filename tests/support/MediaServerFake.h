// A loopback Emby/Jellyfin/fnOS server for the media-server client's tests, started in-process
// on an ephemeral 127.0.0.1 port, over http or over https with a certificate of the test
// authority (DriveFake::caCertificateFile()).
//
//     MediaServerFake server;                         // http, base path "/emby"
//     server.addUser({"ann", "secret", "u1", "tok-1"});
//     ... MediaServerFileProvider::make(*URL::string(server.baseURL()), ...) ...
//     EXPECT_EQ(server.requests("Users/AuthenticateByName").size(), 1u);
//
// It answers only the routes of its one route table (MediaServerFakeRoutes.cpp), with the query
// names each row lists. A request that matches no row, carries a query name its row does not
// list, lacks a required one, or sends the token where it must be absent is answered 400 and
// recorded as a protocol failure; MediaServerFakeTest fails the running test with them. Every
// request must carry "X-Emby-Authorization"; an authorised route without the right
// "X-Emby-Token" gets 401. Answers can be replaced per route (any status and body), stalled
// until released or dropped. All members are thread-safe.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class MediaServerFake {
public:
    struct Options {
        std::string basePath = "/emby"; // "" serves at the root
        bool https = false;
        // Answers go out at once (TCP_NODELAY), as a real server's do. Otherwise a body waits for
        // the client's delayed acknowledgement of its headers, about 40 ms a request on a
        // kept-alive connection. For benchmarks; the tests keep the default.
        bool answersAtOnce = false;
    };
    struct Request {
        std::string method;
        std::string rawPath;  // as sent, still percent-encoded
        std::string rawQuery; // as sent, without '?'
        std::vector<std::pair<std::string, std::string>> headers; // as received
        std::string body;
        std::string route; // the table row's path ("Users/{userId}"), empty when none matched

        std::string header(const std::string& name) const; // case-insensitive, empty when absent
        bool hasHeader(const std::string& name) const;
        // Query items in sent order, decoded.
        std::vector<std::pair<std::string, std::string>> queryItems() const;
    };
    struct Answer {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        bool stall = false; // held until releaseStalled() or the fake stops
        bool drop = false;  // the connection closes without an answer
        // After `body`: `repeated` sent `repeat` times, then `tail`, made as they go out (chunked,
        // no length): a hostile answer far larger than the test could hold.
        std::string repeated;
        std::size_t repeat = 0;
        std::string tail;

        static Answer json(const nlohmann::json& body, int status = 200);
        static Answer text(std::string body, int status);
        // A JSON answer made of a text (a deeply nested one, see HostileJSON.h).
        static Answer jsonText(std::string body);
        static Answer stalled();
        static Answer dropped();
    };
    struct User {
        std::string name, password, id, token;
        nlohmann::json record = nlohmann::json::object(); // the Users/{id} answer; Id and Policy filled in when absent
    };

    explicit MediaServerFake(Options options);
    MediaServerFake() : MediaServerFake(Options{}) {}
    ~MediaServerFake();
    MediaServerFake(const MediaServerFake&) = delete;
    MediaServerFake& operator=(const MediaServerFake&) = delete;

    bool ready() const;
    int port() const;
    // "http(s)://127.0.0.1:<port>" followed by the base path, no trailing slash.
    std::string baseURL() const;

    void addUser(User user);
    // The System/Info answer; by default {"Id": "fake-server", "ServerName": "Fake Server", ...}.
    void setSystemInfo(nlohmann::json answer);
    // Every later request of the row `route` ("System/Info", "Users/{userId}") gets `answer`.
    void inject(const std::string& route, Answer answer);
    // Only the next request of the row gets `answer`; several queue up in order.
    void injectNext(const std::string& route, Answer answer);
    // Every later request of the row whose query item `name` is `value` gets `answer` (one kind
    // of a listing stalled or failing while the others answer).
    void injectWhere(const std::string& route, const std::string& name, const std::string& value, Answer answer);
    void clearInjections();
    // The library the item, show and playback rows serve; items are JSON objects with "Id".
    void addItem(nlohmann::json item);
    // The PlaybackInfo answer for an item instead of {"PlaySessionId": "ps-N", "MediaSources": its sources}.
    void setPlaybackInfo(const std::string& itemId, nlohmann::json answer);
    void setIntroTimestamps(const std::string& episodeId, nlohmann::json answer);
    void setAdditionalParts(const std::string& itemId, nlohmann::json items);
    // The bytes served as videos/{itemId}/stream.*, with byte ranges.
    void setStream(const std::string& itemId, std::string bytes);
    void releaseStalled();
    // Stalled answers hold again after a releaseStalled().
    void holdStalled();
    // Every answer from now on waits this long before it is sent, as a distant server's would.
    void setAnswerDelay(std::chrono::milliseconds delay);

    std::vector<Request> requests() const;
    std::vector<Request> requests(const std::string& route) const;
    // "<method> <raw path>?<query>: <reason>" for each request the table refused.
    std::vector<std::string> protocolFailures() const;
    // Fails the running test once for each protocol failure, naming the request line.
    void reportProtocolFailures() const;

    // What a row's handler sees and may use.
    struct State;
    struct Route {
        std::string method;
        std::string path; // below the base path: fixed words and {name} segments
        std::vector<std::pair<std::string, bool>> query; // name as spelled, required
        // anonymous: neither the identity header nor the token may be sent.
        enum class Token { required, absent, any, anonymous } token;
        std::function<Answer(const Request&, const std::map<std::string, std::string>& segments, State&)> handler;
        bool identityHeader = true; // false: links opened without headers, by "api_key" alone
    };
    static const std::vector<Route>& routes();

    // The library and the users' marks, read and changed under the fake's lock.
    void edit(const std::function<void(State&)>& change);
    template <class T> T read(const std::function<T(const State&)>& look) const {
        T result{};
        const_cast<MediaServerFake*>(this)->edit([&](State& state) { result = look(state); });
        return result;
    }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct MediaServerFake::State {
    std::vector<User> users;
    nlohmann::json systemInfo;
    const User* userWithToken(const std::string& token) const;
    const User* userWithId(const std::string& id) const;

    // Item objects as the server answers them ("Id", "Name", "Type", "ParentId", "MediaType",
    // "SeriesId", "People": [{"Id"}], "Paths", "MediaSources", ...), in sort-name order as added.
    std::vector<nlohmann::json> items;
    // The root folders of Library/MediaFolders; those with "IsHidden": true are left out.
    std::vector<nlohmann::json> mediaFolders;
    // "<userId>/<itemId>" for each mark.
    std::set<std::string> played, favorites, hiddenFromResume;
    // The answer of one page of the folder walk, by its StartIndex, in place of the items.
    std::map<int, MediaServerFake::Answer> walkPageAnswers;
    std::map<std::string, nlohmann::json> playbackInfo, introTimestamps, additionalParts;
    // Emby's library search finds people too; Jellyfin's and fnOS's leave them to Persons.
    bool librarySearchFindsPersons = true;
    std::map<std::string, std::string> streams;
    int playSessions = 0;
    const nlohmann::json* item(const std::string& id) const;
    nlohmann::json* item(const std::string& id);
    // The item with the user's marks as "UserData".
    nlohmann::json withUserData(const nlohmann::json& item, const std::string& userId) const;
};

// A fixture whose teardown fails the test for every request the fake refused.
class MediaServerFakeTest : public testing::Test {
protected:
    void TearDown() override {
        for (auto* fake : fakes_) fake->reportProtocolFailures();
    }
    MediaServerFake& watch(MediaServerFake& fake) {
        fakes_.push_back(&fake);
        return fake;
    }

private:
    std::vector<MediaServerFake*> fakes_;
};

// An Alist server, played by the loopback fake (there is no package of it): detection and its
// cache, login, rename, the signed play address, reachability through a login, and the play
// address chain on top of them.

#include "ArdoFileProvider/Web/tests/Await.h"
#include "ArdoFileProvider/WebDAV/FileProviderWebDavError.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "tests/support/HttpFake.h"

#include <gtest/gtest.h>

#include <list>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace {

HttpFake::Response json(const std::string& text) {
    return HttpFake::Response::text(text, "application/json");
}

std::shared_ptr<WebDAVFileProvider> providerOf(HttpFake& fake, const std::string& user = "ann",
                                               const std::string& password = "pw") {
    return WebDAVFileProvider::make(*URL::string(fake.url("/dav/")), URLCredential(user, password));
}

bool detect(WebDAVFileProvider& provider) {
    Await<bool> done;
    provider.checkAlistServer(done.handler());
    auto answer = done.wait(60s);
    EXPECT_TRUE(answer);
    return answer.value_or(false);
}

// A server whose login gives "tok" to ann/pw and refuses everyone else.
void serveLogin(HttpFake& fake) {
    fake.route("/api/auth/login", [](const HttpFake::Request& request) {
        auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (!body.is_discarded() && body.value("username", "") == "ann" && body.value("password", "") == "pw")
            return json(R"({"code":200,"message":"success","data":{"token":"tok"}})");
        return json(R"({"code":400,"message":"password is incorrect","data":null})");
    });
}

TEST(Alist, DetectionAsksTheRootOnceAndRemembersOnlyWhatTheServerSaid) {
    struct Case {
        const char* what;
        HttpFake::Response answer;
        bool alist;
    };
    HttpFake::Response slow = json(R"({"code":200})");
    slow.stall = 4s; // past the 3 s time-out
    const Case cases[] = {
        {"code 200", json(R"({"code":200,"data":{}})"), true},
        {"code as text", json(R"({"code":"200"})"), false},
        {"html 404", HttpFake::Response::withStatus(404, "<html>not found</html>"), false},
        {"slower than the time-out", slow, false},
    };
    // Every case keeps its server to the end: a later one on a port the system hands out
    // again would share its root, and so the answer remembered for it.
    std::list<HttpFake> servers;
    for (const auto& c : cases) {
        auto& fake = servers.emplace_back();
        fake.route("/api/public/settings", c.answer);
        auto provider = providerOf(fake);
        EXPECT_EQ(detect(*provider), c.alist) << c.what;
        auto settings = fake.requests("/api/public/settings");
        ASSERT_EQ(settings.size(), 1u) << c.what;
        EXPECT_EQ(settings[0].method, "GET");
        EXPECT_EQ(settings[0].header("Content-Type"), "application/json");
        // Another provider of the same root, with another account.
        auto second = providerOf(fake, "bob", "other");
        EXPECT_EQ(detect(*second), c.alist) << c.what;
        size_t expected = std::string(c.what) == "slower than the time-out" ? 2u : 1u;
        EXPECT_EQ(fake.requests("/api/public/settings").size(), expected)
            << c.what << ": a time-out is asked again, an answer is not";
    }

    // Without an explicit port there is no root: no request, not Alist.
    auto portless = WebDAVFileProvider::make(*URL::string("http://127.0.0.1/dav/"), std::nullopt);
    EXPECT_FALSE(detect(*portless));
}

TEST(Alist, RenameLogsInFirstAndReportsTheServersVerdict) {
    for (int code : {200, 403}) {
        HttpFake fake;
        serveLogin(fake);
        fake.route("/api/fs/rename", [code](const HttpFake::Request& request) {
            if (request.header("Authorization") != "tok") return json(R"({"code":401})");
            return json("{\"code\":" + std::to_string(code) + "}");
        });
        auto provider = providerOf(fake);
        Await<bool> done;
        provider->alistRename("/Movies/a.mkv", "b.mkv", done.handler());
        EXPECT_EQ(done.wait(60s), std::optional<bool>(code == 200)) << code;
        auto renames = fake.requests("/api/fs/rename");
        ASSERT_EQ(renames.size(), 1u);
        auto body = nlohmann::json::parse(renames[0].body);
        EXPECT_EQ(body, (nlohmann::json{{"path", "/Movies/a.mkv"}, {"name", "b.mkv"}}));
    }

    HttpFake fake;
    serveLogin(fake);
    auto refused = providerOf(fake, "ann", "wrong");
    Await<bool> done;
    refused->alistRename("/a.mkv", "b.mkv", done.handler());
    EXPECT_EQ(done.wait(60s), std::optional<bool>(false));
    EXPECT_TRUE(fake.requests("/api/fs/rename").empty());
}

TEST(Alist, ThePlayAddressIsTheSignedDirectLink) {
    struct Case {
        const char* basePath;
        const char* sign; // null: none in the answer
        const char* expectedTail;
    };
    const Case cases[] = {
        {"/", "abc", "/d/Movies/a%20b.mkv?sign=abc"},
        {"/", "", "/d/Movies/a%20b.mkv"},
        {"/store", nullptr, "/d/store/Movies/a%20b.mkv"},
    };
    // Every case keeps its server to the end: a later one on a port the system hands out
    // again would share its root, and so the answer remembered for it.
    std::list<HttpFake> servers;
    for (const auto& c : cases) {
        auto& fake = servers.emplace_back();
        serveLogin(fake);
        fake.route("/api/me", [&c](const HttpFake::Request& request) {
            if (request.header("Authorization") != "tok") return json(R"({"code":401})");
            return json(nlohmann::json{{"code", 200}, {"data", {{"base_path", c.basePath}}}}.dump());
        });
        fake.route("/api/fs/get", [&c](const HttpFake::Request& request) {
            auto body = nlohmann::json::parse(request.body, nullptr, false);
            if (request.header("Authorization") != "tok" || body.value("path", "") != "/Movies/a b.mkv" ||
                body.value("password", "") != "pw")
                return json(R"({"code":403})");
            nlohmann::json data = {{"raw_url", "http://storage.example/raw"}};
            if (c.sign) data["sign"] = c.sign;
            return json(nlohmann::json{{"code", 200}, {"data", data}}.dump());
        });
        auto provider = providerOf(fake);
        provider->setIsAlistWebDav(true);
        provider->setNeedUseBasicAccessToken(true);
        Await<std::optional<URL>> done;
        provider->playableURL("/Movies/a b.mkv", done.handler());
        auto url = done.wait(60s);
        ASSERT_TRUE(url && *url) << c.expectedTail;
        EXPECT_EQ((*url)->absoluteString(), fake.baseURL() + c.expectedTail);
        EXPECT_FALSE(provider->needUseBasicAccessToken()) << "the signed link needs no token";
        EXPECT_TRUE(fake.requests("/dav/Movies/a%20b.mkv").empty()) << "no probe";
        EXPECT_TRUE(fake.requests("/dav/Movies/a b.mkv").empty()) << "no probe";
    }
}

TEST(Alist, WithoutADirectLinkTheFileIsProbed) {
    HttpFake fake;
    serveLogin(fake);
    fake.route("/api/me", json(R"({"code":200,"data":{"base_path":"/"}})"));
    fake.route("/api/fs/get", json(R"({"code":500,"message":"failed"})"));
    fake.route("/dav/a.mkv", HttpFake::Response::bytes("0123456789", "video/x-matroska"));
    auto provider = providerOf(fake);
    provider->setIsAlistWebDav(true);
    Await<std::optional<URL>> done;
    provider->playableURL("/a.mkv", done.handler());
    auto url = done.wait(60s);
    ASSERT_TRUE(url && *url);
    EXPECT_EQ((*url)->absoluteString(), fake.url("/dav/a.mkv"));
    EXPECT_TRUE(provider->needUseBasicAccessToken());
}

// The probe's redirects decide where the login may go: within the server the file's own
// address keeps it (the engines follow that redirect on the origin only); on another host the
// target plays without it, and the probe itself sent it no login either.
TEST(Alist, AProbeRedirectedToAnotherHostPlaysThereWithoutTheLogin) {
    HttpFake elsewhere("127.0.0.2");
    elsewhere.route("/v.mkv", HttpFake::Response::bytes("0123456789", "video/x-matroska"));
    struct Case {
        const char* what;
        std::string location; // empty: no redirect
        bool keepsLogin;
    } cases[] = {
        {"no redirect", "", true},
        {"to storage on the same server", "/storage/a.mkv", true},
        {"to another host", elsewhere.url("/v.mkv"), false},
    };
    // Every case keeps its server to the end: a later one on a port the system hands out
    // again would share its root, and so the answer remembered for it.
    std::list<HttpFake> servers;
    for (const auto& c : cases) {
        auto& fake = servers.emplace_back();
        serveLogin(fake);
        fake.route("/api/me", json(R"({"code":200,"data":{"base_path":"/"}})"));
        fake.route("/api/fs/get", json(R"({"code":500,"message":"failed"})"));
        fake.route("/storage/a.mkv", HttpFake::Response::bytes("0123456789", "video/x-matroska"));
        fake.route("/dav/a.mkv", c.location.empty()
                                     ? HttpFake::Response::bytes("0123456789", "video/x-matroska")
                                     : HttpFake::Response::redirect(c.location));
        elsewhere.clearLog();
        auto provider = providerOf(fake);
        provider->setIsAlistWebDav(true);
        provider->setNeedUseBasicAccessToken(!c.keepsLogin);
        Await<std::optional<URL>> done;
        provider->playableURL("/a.mkv", done.handler());
        auto url = done.wait(60s);
        ASSERT_TRUE(url && *url) << c.what;
        EXPECT_EQ((*url)->absoluteString(), c.keepsLogin ? fake.url("/dav/a.mkv") : elsewhere.url("/v.mkv"))
            << c.what;
        EXPECT_EQ(provider->needUseBasicAccessToken(), c.keepsLogin) << c.what;
        for (const auto& request : elsewhere.requests())
            EXPECT_EQ(request.header("Authorization"), "") << c.what;
    }
}

TEST(Alist, APlainHttpLoginAnsweredByAPageIsTriedOnceOverHttps) {
    HttpFake fake;
    fake.route("/api/auth/login", HttpFake::Response::text("<html>sign in</html>", "text/html"));
    auto provider = providerOf(fake);
    Await<std::optional<URL>> done;
    provider->alistPlayURL("/a.mkv", false, done.handler());
    auto url = done.wait(60s);
    ASSERT_TRUE(url);
    EXPECT_FALSE(*url);
    // The retry went to https on port 443 of the same host, not to this port again.
    EXPECT_EQ(fake.requests("/api/auth/login").size(), 1u);
    EXPECT_EQ(done.calls(), 1);
}

TEST(Alist, AnAlistServerRefusingWebDAVIsReachableWhenItsLoginWorks) {
    HttpFake fake;
    serveLogin(fake);
    auto provider = providerOf(fake);
    provider->setIsAlistWebDav(true);
    Await<std::pair<bool, std::optional<NSError>>> reachable;
    auto handler = reachable.handler();
    provider->isReachable([handler](bool ok, std::optional<NSError> error) { handler({ok, error}); });
    auto answer = reachable.wait(60s);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->first);

    auto refused = providerOf(fake, "ann", "wrong");
    refused->setIsAlistWebDav(true);
    Await<std::pair<bool, std::optional<NSError>>> unreachable;
    auto other = unreachable.handler();
    refused->isReachable([other](bool ok, std::optional<NSError> error) { other({ok, error}); });
    auto failed = unreachable.wait(60s);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->first);
    ASSERT_TRUE(failed->second);
    EXPECT_EQ(failed->second->domain, FileProviderWebDavError::domain);
    EXPECT_GE(failed->second->code, 400);
}

} // namespace

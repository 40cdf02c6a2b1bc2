// Servers that send without end, stall after "150" or list trees that never end: each ends in
// an error or a walk that visits every folder once, never in a wait of days or a memory that
// grows with what the server sends.
#include "ArdoFileProvider/FTP/FTPFileProvider.h"
#include "ArdoFileProvider/FTP/tests/FTPTestWaits.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"
#include "tests/support/FakeFTPServer.h"
#include "tests/support/TricklingServer.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace {

using Step = FakeFTPServer;
using Steps = std::vector<FakeFTPServer::Step>;

Steps loggedIn(Steps tail) {
    Steps all = {Step::send("220 hi\r\n"), Step::expect("USER"), Step::send("230 in\r\n")};
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
}

// A short request timeout and a resource timeout of an hour: whatever ends within the test's
// wait was ended by the request timeout.
std::shared_ptr<FTPFileProvider> providerFor(const FakeFTPServer& server, double requestTimeout = 1) {
    auto provider =
        FTPFileProvider::make(*URL::string("ftp://127.0.0.1:" + std::to_string(server.port()) + "/"),
                              FTPFileProvider::Mode::passive);
    URLSessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = requestTimeout;
    configuration.timeoutIntervalForResource = 3600;
    provider->setSession(URLSession::make(configuration));
    return provider;
}

using Listed = std::pair<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>>;

Listed listRoot(FTPFileProvider& provider, bool useMLSD) {
    Outcome<Listed> outcome;
    provider.contentsOfDirectory("/", useMLSD, [&](auto items, auto error) { outcome.set({items, error}); });
    auto listed = outcome.wait(30);
    EXPECT_EQ(outcome.calls(), 1);
    return listed;
}

void expectLimit(const std::optional<NSError>& error, const std::string& setting) {
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, NSURLErrorDomain);
    EXPECT_EQ(error->code, NSURLErrorDataLengthExceedsMaximum) << error->localizedDescription();
    EXPECT_NE(error->localizedDescription().find(setting), std::string::npos)
        << error->localizedDescription();
}

Steps listingOf(const std::string& command, const std::string& data) {
    return {Step::expect("PASV"),  Step::send("227 ok ({PASV})\r\n"),
            Step::expect(command), Step::send("150 ok\r\n"),
            Step::sendData(data),  Step::send("226 Done\r\n")};
}

std::string factsLines(int count, const std::string& prefix = "file") {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "type=file;size=1; " + prefix + std::to_string(i) + ".mkv\r\n";
    return lines;
}

// ---- Bounds on what a server sends ----

// A reply line without end, and a multi-line reply without end, fail at their limits with the
// default settings, long before any timeout (the request timeout here is a minute).
TEST(FTPReplyLimits, AnEndlessReplyFailsAtItsLimitWithTheDefaults) {
    struct Case {
        const char* name;
        std::string greeting;
        const char* setting;
    };
    std::string manyLines = "220-Welcome\r\n";
    while (manyLines.size() < 2 * 1024 * 1024)
        manyLines += "220-" + std::string(96, 'w') + "\r\n";
    for (const auto& c : {Case{"line", "220 " + std::string(200 * 1024, 'x'), "replyLineLimit"},
                          Case{"multi-line", manyLines, "replyLimit"}}) {
        SCOPED_TRACE(c.name);
        FakeFTPServer server({Step::send(c.greeting)});
        auto provider = providerFor(server, 60);
        Outcome<std::optional<NSError>> outcome;
        provider->connectAndLogin(provider->makeControlConnection(), [&](auto error) { outcome.set(error); });
        expectLimit(outcome.wait(30), c.setting);
    }
}

// The same bounds hold for the replies to commands, and they are settings.
TEST(FTPReplyLimits, ACommandsReplyIsBoundedByTheSetting) {
    FakeFTPServer server(
        loggedIn({Step::expect("NOOP"), Step::send("200-" + std::string(300, 'n') + "\r\n")}));
    auto provider = providerFor(server, 60);
    provider->setReplyLineLimit(100);
    Outcome<std::optional<NSError>> login;
    auto control = provider->makeControlConnection();
    provider->connectAndLogin(control, [&](auto error) { login.set(error); });
    ASSERT_FALSE(login.wait(30));
    Outcome<std::optional<NSError>> outcome;
    provider->sendCommand("NOOP", control, 4, nullptr, [&](auto, auto error) { outcome.set(error); });
    expectLimit(outcome.wait(30), "replyLineLimit");
}

TEST(FTPListingLimits, ALargeListingFailsAtItsLimits) {
    struct Case {
        const char* name;
        std::function<void(FTPFileProvider&)> set;
        std::string data;
        const char* setting;
    };
    for (const auto& c : {Case{"bytes", [](FTPFileProvider& p) { p.setListingSizeLimit(1000); },
                               factsLines(100), "listingSizeLimit"},
                          Case{"lines", [](FTPFileProvider& p) { p.setListingEntryLimit(10); },
                               factsLines(11), "listingEntryLimit"}}) {
        SCOPED_TRACE(c.name);
        FakeFTPServer server(loggedIn(listingOf("MLSD /", c.data)));
        auto provider = providerFor(server, 10);
        c.set(*provider);
        auto [items, error] = listRoot(*provider, true);
        expectLimit(error, c.setting);
        EXPECT_TRUE(items.empty());
    }
}

// Exactly at the limit the listing still comes whole, and with the defaults a folder of
// 100 000 entries lists.
TEST(FTPListingLimits, AFolderWithinTheLimitsLists) {
    {
        FakeFTPServer server(loggedIn(listingOf("MLSD /", factsLines(10))));
        auto provider = providerFor(server, 10);
        provider->setListingEntryLimit(10);
        auto [items, error] = listRoot(*provider, true);
        EXPECT_FALSE(error) << error->localizedDescription();
        EXPECT_EQ(items.size(), 10u);
    }
    FakeFTPServer server(loggedIn(listingOf("MLSD /", factsLines(100000))));
    auto provider = providerFor(server, 30);
    auto [items, error] = listRoot(*provider, true);
    EXPECT_FALSE(error) << error->localizedDescription();
    EXPECT_EQ(items.size(), 100000u);
}

// A line of 10 MiB in the middle of a listing is no entry of that name: the lines around it
// are listed as usual.
TEST(FTPListingLimits, ALineOfTenMebibytesIsNoName) {
    const std::string line = "-rw-r--r--    1 0        0            1234 Jan 09  2019 ";
    FakeFTPServer server(loggedIn(listingOf("LIST /", line + "a.mkv\r\n" + line + std::string(10 << 20, 'x') +
                                                          "\r\n" + line + "b.mkv\r\n")));
    auto provider = providerFor(server, 10);
    auto [items, error] = listRoot(*provider, false);
    ASSERT_FALSE(error) << error->localizedDescription();
    std::vector<std::string> names;
    for (const auto& item : items)
        names.push_back(item->name());
    EXPECT_EQ(names, (std::vector<std::string>{"a.mkv", "b.mkv"}));
}

// ---- Stalls after "150" ----

struct StallCase {
    const char* name;
    Steps afterLogin;
    // Starts the operation; the completion gets its error.
    std::function<void(FTPFileProvider&, OperationCompletion)> start;
};

const Steps retrieveUpTo150 = {Step::expect("TYPE I"),      Step::send("200 ok\r\n"),
                               Step::expect("REST 0"),      Step::send("350 ok\r\n"),
                               Step::expect("PASV"),        Step::send("227 ok ({PASV})\r\n"),
                               Step::expect("RETR /a.mkv"), Step::send("150 ok\r\n")};

Steps plus(Steps head, Steps tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

void listSlash(FTPFileProvider& provider, OperationCompletion done) {
    provider.contentsOfDirectory("/", false, [done](auto, std::optional<NSError> error) { done(error); });
}

void readFile(FTPFileProvider& provider, OperationCompletion done) {
    provider.contents(
        "/a.mkv", 0, -1, nullptr, [](int64_t, const Data&) {}, done);
}

class FTPStalls : public ::testing::TestWithParam<StallCase> {};

// The request timeout ends each, though the resource timeout is an hour.
TEST_P(FTPStalls, EndWithinTheRequestTimeout) {
    const auto& c = GetParam();
    FakeFTPServer server(loggedIn(c.afterLogin));
    auto provider = providerFor(server, 1);
    Outcome<std::optional<NSError>> outcome;
    c.start(*provider, [&](std::optional<NSError> error) { outcome.set(error); });
    auto error = outcome.wait(30);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, NSURLErrorDomain);
    EXPECT_EQ(error->code, NSURLErrorTimedOut) << error->localizedDescription();
    EXPECT_EQ(outcome.calls(), 1);
    EXPECT_TRUE(server.mismatches().empty()) << server.mismatches().front();
}

INSTANTIATE_TEST_SUITE_P(
    Operations, FTPStalls,
    ::testing::Values(
        StallCase{"ListingDataSilent",
                  {Step::expect("PASV"), Step::send("227 ok ({PASV})\r\n"), Step::expect("LIST /"),
                   Step::send("150 ok\r\n"), Step::holdData("")},
                  listSlash},
        StallCase{"ListingWithoutFinalReply",
                  {Step::expect("PASV"), Step::send("227 ok ({PASV})\r\n"), Step::expect("LIST /"),
                   Step::send("150 ok\r\n"),
                   Step::sendData("-rw-r--r--    1 0        0            1234 Jan 09  2019 a.mkv\r\n")},
                  listSlash},
        StallCase{"DownloadDataSilentMidFile", plus(retrieveUpTo150, {Step::holdData("part")}), readFile},
        StallCase{"DownloadWithoutFinalReply", plus(retrieveUpTo150, {Step::sendData("whole file")}),
                  readFile},
        StallCase{"UploadWithoutFinalReply",
                  {Step::expect("TYPE I"), Step::send("200 ok\r\n"), Step::expect("PASV"),
                   Step::send("227 ok ({PASV})\r\n"), Step::expect("STOR /a.bin"), Step::send("150 ok\r\n"),
                   Step::receiveData()},
                  [](FTPFileProvider& provider, OperationCompletion done) {
                      provider.writeContents("/a.bin", Data(std::string("bytes")), false, true, done);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Listings that never end ----

// A data connection sending a LIST line every 50 ms never lets the 1 s request timeout fire, and
// the final reply never comes (the resource timeout is an hour): the listing fails at its own
// deadline, ten request timeouts, named as such, with both connections cut.
TEST(FTPListingDeadline, AListingThatTricklesFailsAtItsDeadline) {
    using namespace std::chrono_literals;
    TricklingServer data("", "-rw-r--r--    1 0        0            1234 Jan 09  2019 a.mkv\r\n", 50ms,
                         false);
    const std::string pasv = "227 ok (127,0,0,1," + std::to_string(data.port() / 256) + "," +
                             std::to_string(data.port() % 256) + ")\r\n";
    FakeFTPServer server(
        loggedIn({Step::expect("PASV"), Step::send(pasv), Step::expect("LIST /"), Step::send("150 ok\r\n")}));
    auto provider = providerFor(server, 1);
    const auto started = std::chrono::steady_clock::now();
    auto [items, error] = listRoot(*provider, false);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, NSURLErrorDomain);
    EXPECT_EQ(error->code, NSURLErrorTimedOut) << error->localizedDescription();
    EXPECT_EQ(error->userInfo.at(URLErrorDeadlineKey), "listing");
    EXPECT_EQ(error->localizedDescription(), "The folder listing of / did not end within 10 s.");
    EXPECT_TRUE(items.empty());
    EXPECT_GE(took.count(), 10.0);
    // The lines kept coming until the end.
    EXPECT_GE(data.piecesSent(), 100u);
    EXPECT_TRUE(server.mismatches().empty()) << server.mismatches().front();
}

// ---- Walks of trees that never end ----

// The videos a walk reported, with how often each was.
struct Reports {
    std::mutex mutex;
    std::map<std::string, int> paths;
    void add(const std::shared_ptr<FileObject>& item) {
        std::lock_guard lock(mutex);
        ++paths[item->path()];
    }
    std::map<std::string, int> all() {
        std::lock_guard lock(mutex);
        return paths;
    }
};

std::optional<NSError> walk(FTPFileProvider& provider, Reports& reports) {
    provider.setWalkConnectionLimit(1); // one connection: the folders come in the script's order
    Outcome<std::optional<NSError>> outcome;
    provider.searchVideos(
        "/", std::nullopt, [&](std::shared_ptr<FileObject> item) { reports.add(item); },
        [&](std::optional<NSError> error) { outcome.set(error); });
    auto error = outcome.wait(30);
    EXPECT_EQ(outcome.calls(), 1);
    return error;
}

int commandsSent(const FakeFTPServer& server, const std::string& verb) {
    int count = 0;
    for (const auto& line : server.receivedLines())
        count += line.compare(0, verb.size(), verb) == 0;
    return count;
}

// "." and ".." listed as folders, a name that climbs out, a folder linking back to the start
// and one linking to itself (the server's "unique" fact tells them): two folders, each listed
// once, each video reported once.
TEST(FTPWalks, LoopsAndDotFoldersAreWalkedOnce) {
    const std::string root = "type=cdir;unique=r1; .\r\n"
                             "type=pdir;unique=r0; ..\r\n"
                             "type=dir; .\r\n"
                             "type=dir; ..\r\n"
                             "type=dir; ../outside\r\n"
                             "type=file;size=1; a.mkv\r\n"
                             "type=dir;unique=s2; sub\r\n";
    const std::string sub = "type=cdir;unique=s2; .\r\n"
                            "type=dir;unique=r1; back\r\n"
                            "type=dir;unique=s2; self\r\n"
                            "type=file;size=1; b.mkv\r\n";
    FakeFTPServer server(loggedIn(plus(listingOf("MLSD /", root), listingOf("MLSD /sub", sub))));
    auto provider = providerFor(server, 3);
    Reports reports;
    auto error = walk(*provider, reports);
    EXPECT_FALSE(error) << error->localizedDescription();
    EXPECT_EQ(reports.all(), (std::map<std::string, int>{{"/a.mkv", 1}, {"/sub/b.mkv", 1}}));
    EXPECT_EQ(commandsSent(server, "MLSD"), 2);
    EXPECT_TRUE(server.mismatches().empty()) << server.mismatches().front();
}

// A server without identities whose every folder holds a new one: the walk stops at the depth
// limit.
TEST(FTPWalks, AnEndlessTreeEndsAtTheDepthLimit) {
    Steps script;
    std::string folder = "/";
    for (int depth = 0; depth <= 3; ++depth) {
        const std::string command = depth == 0 ? "MLSD /" : "MLSD " + folder;
        script = plus(script, listingOf(command, "type=dir; d\r\ntype=file;size=1; v.mkv\r\n"));
        folder = depth == 0 ? "/d" : folder + "/d";
    }
    FakeFTPServer server(loggedIn(script));
    auto provider = providerFor(server, 3);
    provider->setWalkDepthLimit(3);
    Reports reports;
    auto error = walk(*provider, reports);
    EXPECT_FALSE(error) << error->localizedDescription();
    EXPECT_EQ(commandsSent(server, "MLSD"), 4);
    EXPECT_EQ(reports.all().size(), 4u);
    EXPECT_TRUE(server.mismatches().empty()) << server.mismatches().front();
}

} // namespace

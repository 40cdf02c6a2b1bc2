// Refusals in the middle of transfers and file operations, scripted: each reaches the caller
// once, as the server's own error, and what follows the refusal is never sent.
#include "ArdoFileProvider/FTP/FTPFileProvider.h"
#include "ArdoFileProvider/FTP/FileProviderFTPError.h"
#include "ArdoFileProvider/FTP/tests/FTPTestWaits.h"
#include "Platform/Foundation/URLCache.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"
#include "tests/support/FakeFTPServer.h"

#include <gtest/gtest.h>

namespace {

using Step = FakeFTPServer;
using Steps = std::vector<FakeFTPServer::Step>;

// Puts a greeting and a login before the steps of a test. USER is answered with 230 at once, so no
// PASS is expected. A script for a second connection needs this prefix too, as that connection
// logs in anew.
Steps loggedIn(Steps tail) {
    Steps all = {Step::send("220 hi\r\n"), Step::expect("USER"), Step::send("230 in\r\n")};
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
}

// The whole of "/a.mkv", its outcome as an operation's.
void readWhole(FTPFileProvider& provider, OperationCompletion done) {
    // Length -1 reads to the end of the file. The bytes are dropped: success becomes a null error,
    // so that a read fits the same signature as the operations that return no data.
    provider.contents("/a.mkv", 0, -1,
                      [done](Result<Data> r) { done(r ? std::nullopt : std::optional<NSError>(r.error())); });
}

// Bytes that make two restart chunks: 32 KiB, then the rest.
const std::string chunked = [] {
    // 40000 bytes split into 32768 and 7232. As 7 is odd, 256 bytes in a row take on all 256
    // values, CR, LF and NUL among them, so a transfer that translated line ends or stopped at a
    // NUL would not compare equal.
    std::string bytes(40000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}();

void writeByRestart(FTPFileProvider& provider, OperationCompletion done) {
    // The switch belongs to the provider and has to be set before the write starts. Without it the
    // store is a single STOR with no REST before it, as the script of StoreRefusedAtTheEnd shows.
    provider.setUploadByREST(true);
    provider.writeContents("/a.bin", Data(chunked), false, true, done);
}

// One restart chunk of the store, up to its data.
Steps restartChunk(int64_t offset) {
    // The final reply is left out on purpose of the caller's choice: 226 lets the upload go on, a
    // 4xx or 5xx ends it. TYPE, REST and PASV are expected anew for each chunk, so
    // restartChunk(32768) waits for "REST 32768" and then a further STOR of the same path.
    return {
        Step::expect("TYPE I"),      Step::send("200 ok\r\n"), Step::expect("REST " + std::to_string(offset)),
        Step::send("350 ok\r\n"),    Step::expect("PASV"),     Step::send("227 ok ({PASV})\r\n"),
        Step::expect("STOR /a.bin"), Step::send("150 ok\r\n"), Step::receiveData()};
}

Steps concat(std::vector<Steps> parts) {
    // Keeps the order of the parts, which is the order in which the server plays them, so
    // generated chunks and literal replies can be interleaved.
    Steps all;
    for (auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct RefusalCase {
    const char* name;
    Steps script;
    std::function<void(FTPFileProvider&, OperationCompletion)> start;
    int code;
    // The path the error must name, which is the item refused and not always the one the caller
    // passed: "/b" when a rename's target is refused, "/d/b.mkv" when "/d" is being removed.
    std::string path;
    std::vector<std::string> neverSent; // commands that must not follow the refusal
    Steps listingScript;                // the second connection's, when the operation lists
};

class FakeRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(FakeRefusals, ReachTheCallerOnceAsTheServersError) {
    const auto& c = GetParam();
    // One script for each connection, in order. An empty listingScript is left out altogether
    // rather than passed as an empty second script.
    FakeFTPServer server(FakeFTPServer::PerConnection{}, c.listingScript.empty()
                                                             ? std::vector<Steps>{c.script}
                                                             : std::vector<Steps>{c.script, c.listingScript});
    auto provider =
        FTPFileProvider::make(*URL::string("ftp://127.0.0.1:" + std::to_string(server.port()) + "/"),
                              FTPFileProvider::Mode::passive);
    URLSessionConfiguration configuration;
    // Bounds a run that has gone off its script: the operation then ends with a timeout, whose
    // domain is not the server's, and fails the domain check below instead of hanging.
    configuration.timeoutIntervalForRequest = 3;
    configuration.timeoutIntervalForResource = 3;
    provider->setSession(URLSession::make(configuration));
    Outcome<std::optional<NSError>> outcome;
    // The handler refers to the local outcome, so the test has to wait for the completion before
    // it leaves this scope.
    c.start(*provider, [&](std::optional<NSError> error) { outcome.set(error); });
    auto error = outcome.wait();
    ASSERT_TRUE(error);
    // Checked before the code, as a number such as 550 means a server reply only within this
    // domain.
    EXPECT_EQ(error->domain, FileProviderFTPError::domain) << error->localizedDescription();
    EXPECT_EQ(error->code, c.code) << error->localizedDescription();
    EXPECT_EQ(FileProviderFTPError::from(*error)->path, c.path);
    EXPECT_EQ(outcome.calls(), 1);
    // front() is evaluated only if the check fails, when there is at least one mismatch to show.
    EXPECT_TRUE(server.mismatches().empty()) << server.mismatches().front();
    // Only the start of a line is compared. So "RMD" forbids removing the folder itself but does
    // not match "SITE RMDIR /d", and "REST 32768" does not match the "REST 0" of the first chunk.
    // A line shorter than the pattern is compared whole.
    for (const auto& line : server.receivedLines())
        for (const auto& refused : c.neverSent)
            EXPECT_NE(line.substr(0, refused.size()), refused) << line;
}

// Where neverSent is empty, the refused command was the last one of its operation. Otherwise it
// names the step that would come next: RNTO after a refused RNFR, or RETR after a refused TYPE or
// REST, even though the 227 for the data connection has arrived. A server-side copy refused at
// SITE CPTO must not turn into a download either, hence its RETR. The folder case also shows a
// path being built: "New" in "/" is reported as "/New".
INSTANTIATE_TEST_SUITE_P(
    Operations, FakeRefusals,
    ::testing::Values(
        RefusalCase{
            "RetrieveRefusedAfterTypeAndRestart",
            loggedIn({Step::expect("TYPE I"), Step::send("200 ok\r\n"), Step::expect("REST 0"),
                      Step::send("350 ok\r\n"), Step::expect("PASV"), Step::send("227 ok ({PASV})\r\n"),
                      Step::expect("RETR /a.mkv"), Step::send("550 No such file\r\n")}),
            readWhole,
            550,
            "/a.mkv",
            {},
            {}},
        // TYPE, REST and PASV go out together; each refusal is still the one reported.
        RefusalCase{"RetrieveTypeRefusedWithTheCommandsSentAlongside",
                    loggedIn({Step::expect("TYPE I"), Step::send("504 Type not supported\r\n"),
                              Step::expect("REST 0"), Step::send("350 ok\r\n"), Step::expect("PASV"),
                              Step::send("227 ok ({PASV})\r\n")}),
                    readWhole,
                    504,
                    "/a.mkv",
                    {"RETR"},
                    {}},
        RefusalCase{"RetrieveRestartRefusedWithTheCommandsSentAlongside",
                    loggedIn({Step::expect("TYPE I"), Step::send("200 ok\r\n"), Step::expect("REST 0"),
                              Step::send("502 REST not implemented\r\n"), Step::expect("PASV"),
                              Step::send("227 ok ({PASV})\r\n")}),
                    readWhole,
                    502,
                    "/a.mkv",
                    {"RETR"},
                    {}},
        RefusalCase{
            "RetrieveAbortedAfterPartOfTheData",
            loggedIn({Step::expect("TYPE I"), Step::send("200 ok\r\n"), Step::expect("REST 0"),
                      Step::send("350 ok\r\n"), Step::expect("PASV"), Step::send("227 ok ({PASV})\r\n"),
                      Step::expect("RETR /a.mkv"), Step::send("150 ok\r\n"), Step::sendData("part"),
                      Step::send("426 Transfer aborted\r\n")}),
            readWhole,
            426,
            "/a.mkv",
            {},
            {}},
        RefusalCase{
            "StoreRefusedAtTheEnd",
            loggedIn({Step::expect("TYPE I"), Step::send("200 ok\r\n"), Step::expect("PASV"),
                      Step::send("227 ok ({PASV})\r\n"), Step::expect("STOR /a.bin"),
                      Step::send("150 ok\r\n"), Step::pause(200), Step::send("552 Quota exceeded\r\n")}),
            [](FTPFileProvider& p, OperationCompletion done) {
                // The data has a connection of its own, so the verdict on it comes on the command
                // connection: the store must not report success after the 150, but wait for the
                // final reply, here a 552 sent 200 ms later.
                p.writeContents("/a.bin", Data("bytes"), false, true, done);
            },
            552,
            "/a.bin",
            {},
            {}},
        RefusalCase{"FolderRefused",
                    loggedIn({Step::expect("MKD /New"), Step::send("421 Service closing\r\n")}),
                    [](FTPFileProvider& p, OperationCompletion done) { p.create("New", "/", done); },
                    421,
                    "/New",
                    {},
                    {}},
        RefusalCase{"RenameTargetRefused",
                    loggedIn({Step::expect("RNFR /a"), Step::send("350 Ready\r\n"), Step::expect("RNTO /b"),
                              Step::send("553 Not allowed\r\n")}),
                    [](FTPFileProvider& p, OperationCompletion done) { p.moveItem("/a", "/b", true, done); },
                    553,
                    "/b",
                    {},
                    {}},
        RefusalCase{"RenameSourceRefused",
                    loggedIn({Step::expect("RNFR /a"), Step::send("550 No such file\r\n")}),
                    [](FTPFileProvider& p, OperationCompletion done) { p.moveItem("/a", "/b", true, done); },
                    550,
                    "/a",
                    {"RNTO"},
                    {}},
        RefusalCase{"ServerCopyTargetRefused",
                    loggedIn({Step::expect("SITE CPFR /a"), Step::send("350 Ready\r\n"),
                              Step::expect("SITE CPTO /b"), Step::send("550 Not allowed\r\n")}),
                    [](FTPFileProvider& p, OperationCompletion done) { p.copyItem("/a", "/b", true, done); },
                    550,
                    "/b",
                    {"RETR"},
                    {}},
        // The first chunk's final reply comes after its data connection closed; a refusal there
        // ends the upload before the next chunk.
        RefusalCase{"FirstRestartChunkRefused",
                    loggedIn(concat({restartChunk(0), {Step::send("451 Local error\r\n")}})),
                    writeByRestart,
                    451,
                    "/a.bin",
                    {"REST 32768"},
                    {}},
        RefusalCase{"LastRestartChunkRefused",
                    loggedIn(concat({restartChunk(0),
                                     {Step::send("226 ok\r\n")},
                                     restartChunk(32768),
                                     {Step::send("552 Quota exceeded\r\n")}})),
                    writeByRestart,
                    552,
                    "/a.bin",
                    {},
                    {}},
        // SITE RMDIR refused (as vsftpd refuses every SITE command to anonymous users): the
        // folder is listed on a second connection and emptied item by item; the refused DELE
        // stops the removal, and the folder itself is not attempted.
        RefusalCase{"RemoveBatchWithARefusedDelete",
                    loggedIn({Step::expect("DELE /d"), Step::send("550 Is a directory\r\n"),
                              Step::expect("SITE RMDIR /d"), Step::send("550 Permission denied.\r\n"),
                              Step::expect("DELE /d/a.mkv"), Step::send("250 Deleted\r\n"),
                              Step::expect("DELE /d/b.mkv"), Step::send("550 Permission denied\r\n")}),
                    [](FTPFileProvider& p, OperationCompletion done) { p.removeItem("/d", done); },
                    550,
                    "/d/b.mkv",
                    {"RMD"},
                    loggedIn({Step::expect("PASV"), Step::send("227 ok ({PASV})\r\n"),
                              Step::expect("MLSD /d"), Step::send("150 ok\r\n"),
                              Step::sendData("type=file;size=1; a.mkv\r\ntype=file;size=1; b.mkv\r\n"),
                              Step::send("226 Done\r\n")})}),
    [](const auto& info) { return std::string(info.param.name); });

// Each restart chunk has a data connection of its own, closed after its bytes (the server
// answers only then), and the next chunk starts at the confirmed offset.
TEST(FakeRestartStore, EachChunkEndsBeforeTheNextStarts) {
    // The script asks for "REST 32768" only after the first 226, so a client that restarted at
    // another offset would show up as a mismatch.
    FakeFTPServer server(loggedIn(concat(
        {restartChunk(0), {Step::send("226 ok\r\n")}, restartChunk(32768), {Step::send("226 ok\r\n")}})));
    auto provider =
        FTPFileProvider::make(*URL::string("ftp://127.0.0.1:" + std::to_string(server.port()) + "/"),
                              FTPFileProvider::Mode::passive);
    URLSessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = 5;
    configuration.timeoutIntervalForResource = 5;
    provider->setSession(URLSession::make(configuration));
    Outcome<std::optional<NSError>> outcome;
    writeByRestart(*provider, [&](std::optional<NSError> error) { outcome.set(error); });
    auto error = outcome.wait();
    // The description is read only on failure, so a null error is not dereferenced when the upload
    // succeeds.
    EXPECT_FALSE(error) << error->localizedDescription();
    EXPECT_TRUE(server.mismatches().empty()) << server.mismatches().front();
    // The bytes are grouped by data connection, which is what shows that the upload used two of
    // them and where it was cut.
    auto chunks = server.receivedData();
    // Fatal, because the two lines below index the chunks.
    ASSERT_EQ(chunks.size(), 2u);
    // Compared inside EXPECT_TRUE, so that a failure does not print 32 KiB of binary data.
    EXPECT_TRUE(chunks[0] == chunked.substr(0, 32768));
    EXPECT_TRUE(chunks[1] == chunked.substr(32768));
}

// The URL carries the port of a running server, so the server must be constructed first and
// outlive the provider's use. The one timeout serves as both limits: tests that expect an answer
// give it a few seconds, while a test of cancelling needs it long enough not to fire first.
std::shared_ptr<FTPFileProvider> fakeProvider(const FakeFTPServer& server, double timeout) {
    auto provider =
        FTPFileProvider::make(*URL::string("ftp://127.0.0.1:" + std::to_string(server.port()) + "/"),
                              FTPFileProvider::Mode::passive);
    URLSessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = timeout;
    configuration.timeoutIntervalForResource = timeout;
    provider->setSession(URLSession::make(configuration));
    return provider;
}

// SITE RMDIR removes a folder with its contents in one command where the server has it: no
// listing follows.
TEST(FakeRemove, SiteRemoveDirectoryTakesTheWholeFolder) {
    // DELE is tried first because the path alone does not tell a file from a folder. Its 550 is
    // therefore not the result of the removal, only the reason to go on to SITE RMDIR, and the
    // caller must see no error.
    FakeFTPServer server(loggedIn({Step::expect("DELE /d"), Step::send("550 Is a directory\r\n"),
                                   Step::expect("SITE RMDIR /d"), Step::send("250 Directory removed\r\n")}));
    auto provider = fakeProvider(server, 3);
    Outcome<std::optional<NSError>> outcome;
    provider->removeItem("/d", [&](std::optional<NSError> error) { outcome.set(error); });
    auto error = outcome.wait();
    EXPECT_FALSE(error) << error->localizedDescription();
    EXPECT_TRUE(server.mismatches().empty()) << server.mismatches().front();
    // A listing would start with PASV, as in the script of RemoveBatchWithARefusedDelete, so the
    // absence of that command shows that none was begun.
    for (const auto& line : server.receivedLines())
        EXPECT_NE(line.substr(0, 4), "PASV") << "no listing after SITE RMDIR answered";
}

// A data connection that sends part of the file and then nothing: a cancel ends the read at
// once, and without one the read pass runs out of time. Either way, one completion.
TEST(FakeStalledTransfer, EndsOnceByCancelOrTimeout) {
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "timeout");
        // The script ends while the data connection is held open: no 226 and no refusal follow, so
        // nothing from the server can finish the read.
        FakeFTPServer server(
            loggedIn({Step::expect("TYPE I"), Step::send("200 ok\r\n"), Step::expect("REST 0"),
                      Step::send("350 ok\r\n"), Step::expect("PASV"), Step::send("227 ok ({PASV})\r\n"),
                      Step::expect("RETR /a.mkv"), Step::send("150 ok\r\n"), Step::holdData("part")}));
        // With 60 seconds a timeout cannot be what ends the cancelled run; with 2 the other run
        // ends soon by itself.
        auto provider = fakeProvider(server, cancel ? 60 : 2);
        Outcome<bool> firstChunk;
        Outcome<std::optional<NSError>> outcome;
        auto progress = provider->contents(
            "/a.mkv", 0, -1, nullptr, [&](int64_t, const Data&) { firstChunk.set(true); },
            [&](std::optional<NSError> error) { outcome.set(error); });
        ASSERT_TRUE(progress);
        if (cancel) {
            // Waiting for the first bytes places the cancel in the middle of the transfer.
            // Cancelled earlier, the read could end before the data connection is even in use.
            ASSERT_TRUE(firstChunk.wait());
            progress->cancel();
        }
        auto error = outcome.wait();
        ASSERT_TRUE(error);
        // The server never refused anything, so the error must be one of the URL errors and not an
        // FTP reply.
        EXPECT_EQ(error->domain, NSURLErrorDomain);
        EXPECT_EQ(error->code, cancel ? NSURLErrorCancelled : NSURLErrorTimedOut);
        EXPECT_EQ(outcome.calls(), 1);
    }
}

} // namespace

namespace {

// RETR carries no length, so the script sends everything from the offset to the end, whatever the
// caller asked for. The client has to cut the range: with offset 4 and "456789", a read of 2 bytes
// must give "45".
Steps retrieveScript(int64_t offset, const std::string& bytes) {
    return loggedIn({Step::expect("TYPE I"), Step::send("200 ok\r\n"),
                     Step::expect("REST " + std::to_string(offset)), Step::send("350 ok\r\n"),
                     Step::expect("PASV"), Step::send("227 ok ({PASV})\r\n"), Step::expect("RETR /a.mkv"),
                     Step::send("150 ok\r\n"), Step::sendData(bytes), Step::send("226 Done\r\n")});
}

// Blocks until the read completes. An error becomes the text "<error>", which makes a failed read
// show up as an unequal string in the caller's comparison.
std::string readRange(FTPFileProvider& provider, int64_t offset, int64_t length) {
    Outcome<std::optional<std::string>> outcome;
    provider.contents("/a.mkv", offset, length, [&](Result<Data> result) {
        outcome.set(result ? std::optional<std::string>(result.value().toString()) : std::nullopt);
    });
    return outcome.wait().value_or("<error>");
}

// The commands before the transfer need no answer to be sent: a server that answers only once
// all three are in (its replies in one write, a multi-line one among them) serves the range.
TEST(FakeRangeReads, TheCommandsBeforeTheTransferGoOutTogether) {
    // A client that waited for the reply to TYPE before sending REST would get none, and the read
    // would end at the 5 second timeout. The four reply lines answer three commands:
    // "350-Restarting" and "350 at 4" are one reply, and counting them as two would take the
    // second for the answer to PASV.
    FakeFTPServer server(loggedIn({Step::expect("TYPE I"), Step::expect("REST 4"), Step::expect("PASV"),
                                   Step::send("200 ok\r\n350-Restarting\r\n350 at 4\r\n227 ok ({PASV})\r\n"),
                                   Step::expect("RETR /a.mkv"), Step::send("150 ok\r\n"),
                                   Step::sendData("456789"), Step::send("226 Done\r\n")}));
    auto provider = fakeProvider(server, 5);
    EXPECT_EQ(readRange(*provider, 4, 6), "456789");
    EXPECT_TRUE(server.mismatches().empty()) << server.mismatches().front();
}

// Only a whole file goes into the cache, and a range is then a slice of it: a range read first
// must not stand in for the file later.
TEST(FakeCachedReads, OnlyWholeFilesAreCachedAndRangesAreSlices) {
    // Two scripts for four reads: the first two reads use one connection each, and the later two
    // must not need any.
    FakeFTPServer server(FakeFTPServer::PerConnection{},
                         std::vector<Steps>{retrieveScript(4, "456789"), retrieveScript(0, "0123456789")});
    auto provider = fakeProvider(server, 5);
    provider->setCache(URLCache::make());
    provider->setUseCache(true);

    // The order of the reads matters. This range comes first, while the cache is empty; if its
    // bytes were stored as the file, the next read would return them in place of "0123456789".
    EXPECT_EQ(readRange(*provider, 4, 2), "45");
    EXPECT_EQ(readRange(*provider, 0, -1), "0123456789");
    // Served from the cached file: bytes 1 and 2 of "0123456789". No script starts at offset 1.
    EXPECT_EQ(readRange(*provider, 1, 2), "12");

    // A progressive read from the cache hands its range over as one chunk, at its position.
    std::vector<std::pair<int64_t, std::string>> chunks;
    Outcome<std::optional<NSError>> done;
    provider->contents(
        "/a.mkv", 5, -1, nullptr,
        [&](int64_t position, const Data& chunk) { chunks.emplace_back(position, chunk.toString()); },
        [&](std::optional<NSError> error) { done.set(error); });
    // The wait comes before chunks is read, since the handler fills it from the read and has
    // finished with it only once the read completes.
    EXPECT_FALSE(done.wait());
    // The position is counted from the start of the file, so the single chunk is at 5 and not at
    // 0.
    EXPECT_EQ(chunks, (std::vector<std::pair<int64_t, std::string>>{{5, "56789"}}));

    int logins = 0;
    for (const auto& line : server.receivedLines())
        logins += line.rfind("USER", 0) == 0;
    EXPECT_EQ(logins, 2) << "the cached reads went to the server";
    EXPECT_TRUE(server.mismatches().empty()) << server.mismatches().front();
}

} // namespace

#include "ArdoFileProvider/FTP/FTPFileProvider.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"
#include "tests/support/FakeFTPServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace {

using Step = FakeFTPServer;

struct Reply {
    std::optional<std::string> text;
    std::optional<NSError> error;
    int preliminaries = 0;
    int completions = 0;
};

// One exchange, waited for in real time; counts the handlers' calls (a late second
// completion is caught by the count taken after the first).
Reply exchange(FTPFileProvider& provider, const std::shared_ptr<FileProviderStreamTask>& task,
               const std::string& command, int minLength = 4) {
    // The handlers share ownership of this state because exchange can give up waiting and return
    // while sendCommand still holds them; locals captured by reference would then dangle.
    struct State {
        std::promise<void> done;
        std::atomic<int> preliminaries{0}, completions{0};
        Reply reply;
    };
    auto state = std::make_shared<State>();
    provider.sendCommand(
        command, task, minLength, [state](std::optional<NSError>) { ++state->preliminaries; },
        [state](std::optional<std::string> text, std::optional<NSError> error) {
            // A repeated completion is counted but goes no further: it must not overwrite the
            // reply that is being read, and a second set_value on the same promise would throw
            // std::future_error.
            if (++state->completions > 1) return;
            state->reply.text = std::move(text);
            state->reply.error = std::move(error);
            state->done.set_value();
        });
    // Taking the future only now loses nothing if the completion has already run, since the
    // promise keeps the value until it is asked for.
    auto future = state->done.get_future();
    // The 30 seconds exceed the session timeouts used here (1.5 and 10), so a provider that times
    // out properly still completes in time. This is an EXPECT because the fatal ASSERT form
    // returns void and cannot stand in a function that returns a Reply.
    EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "no completion";
    Reply reply = state->reply;
    reply.preliminaries = state->preliminaries.load();
    reply.completions = state->completions.load();
    return reply;
}

// A provider whose session waits `timeout` seconds for a reply.
std::shared_ptr<FTPFileProvider> providerWithTimeout(double timeout) {
    auto provider = FTPFileProvider::make(*URL::string("ftp://127.0.0.1/"));
    URLSessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = timeout;
    configuration.timeoutIntervalForResource = timeout;
    provider->setSession(URLSession::make(configuration));
    return provider;
}

struct ScriptCase {
    const char* name;
    std::vector<FakeFTPServer::Step> script;
    std::string command;
    // Each case sets exactly one of text and errorCode; a null errorCode means that the exchange
    // must succeed.
    std::optional<std::string> text;
    std::optional<long> errorCode;
    int preliminaries;
};

class ExchangeScripts : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ExchangeScripts, EndsWithTheWholeFinalReplyOnce) {
    const auto& c = GetParam();
    // Declared before the provider and the task, so it is destroyed after them and the port stays
    // served while they exist.
    FakeFTPServer server(c.script);
    auto provider = providerWithTimeout(1.5);
    auto task = provider->session()->fpstreamTask("127.0.0.1", server.port());
    task->resume();
    auto reply = exchange(*provider, task, c.command);
    // Compared in the error cases too, where null is expected: after "200 o" and a closed
    // connection, the fragment must not be handed over as text.
    EXPECT_EQ(reply.text, c.text);
    if (c.errorCode) {
        ASSERT_TRUE(reply.error);
        EXPECT_EQ(reply.error->code, *c.errorCode);
    } else {
        // The streamed message is evaluated only when the check fails, that is, when there is an
        // error to dereference.
        EXPECT_FALSE(reply.error) << reply.error->localizedDescription();
    }
    EXPECT_EQ(reply.preliminaries, c.preliminaries);
    EXPECT_EQ(reply.completions, 1);
    EXPECT_TRUE(server.mismatches().empty());
}

// Bytes may be cut anywhere, so a reply ends with its final line and not with a received segment:
// "230-" lines go on until "230 ". A 150 is left out of the text, and it is announced only if it
// arrives ahead of the final reply: 150 and 226 in one write give 0 preliminaries, 200 ms apart
// they give 1. An empty line is no reply, so alone it ends in a timeout, while bytes that are not
// UTF-8 fail as unparsable. Three commands in one string need three final replies, joined by CRLF.
INSTANTIATE_TEST_SUITE_P(
    Replies, ExchangeScripts,
    ::testing::Values(
        ScriptCase{"SplitAcrossSegments",
                   {Step::expect("NOOP"), Step::send("2"), Step::pause(50), Step::send("00 N"),
                    Step::pause(50), Step::send("OOP ok\r\n")},
                   "NOOP",
                   "200 NOOP ok",
                   std::nullopt,
                   0},
        ScriptCase{"MultiLineLogin",
                   {Step::expect("PASS"), Step::send("230-Welcome\r\n230-to the"), Step::pause(50),
                    Step::send(" server\r\n"), Step::pause(50), Step::send("230 Login successful.\r\n")},
                   "PASS secret",
                   "230-Welcome\r\n230-to the server\r\n230 Login successful.",
                   std::nullopt,
                   0},
        ScriptCase{
            "PreliminaryAndFinalTogether",
            {Step::expect("LIST"), Step::send("150 Here comes the listing.\r\n226 Directory send OK.\r\n")},
            "LIST /",
            "226 Directory send OK.",
            std::nullopt,
            0},
        ScriptCase{"PreliminaryThenFinalLater",
                   {Step::expect("RETR"), Step::send("150 Opening BINARY mode.\r\n"), Step::pause(200),
                    Step::send("226 Transfer complete.\r\n")},
                   "RETR /a.mkv",
                   "226 Transfer complete.",
                   std::nullopt,
                   1},
        ScriptCase{"BareLineBreakThenReply",
                   {Step::expect("PWD"), Step::send("\r\n"), Step::pause(50), Step::send("257 \"/\"\r\n")},
                   "PWD",
                   "257 \"/\"",
                   std::nullopt,
                   0},
        ScriptCase{"BareLineBreakAlone",
                   {Step::expect("PWD"), Step::send("\r\n")},
                   "PWD",
                   std::nullopt,
                   NSURLErrorTimedOut,
                   0},
        ScriptCase{"NotUTF8",
                   {Step::expect("SYST"), Step::send("\xFF\xFE")},
                   "SYST",
                   std::nullopt,
                   NSURLErrorCannotParseResponse,
                   0},
        ScriptCase{"Silence", {Step::expect("NOOP")}, "NOOP", std::nullopt, NSURLErrorTimedOut, 0},
        ScriptCase{"PeerLeavesMidReply",
                   {Step::expect("NOOP"), Step::send("200 o"), Step::close()},
                   "NOOP",
                   std::nullopt,
                   NSURLErrorNetworkConnectionLost,
                   0},
        ScriptCase{"BatchWaitsForEveryFinalReply",
                   {Step::expect("TYPE I"), Step::expect("REST 10"), Step::expect("RETR"),
                    Step::send("200 Binary\r\n"), Step::pause(50),
                    Step::send("350 Restarting\r\n150 Opening\r\n"), Step::pause(100),
                    Step::send("226 Done\r\n")},
                   "TYPE I\r\nREST 10\r\nRETR /a",
                   "200 Binary\r\n350 Restarting\r\n226 Done",
                   std::nullopt,
                   1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandExchange, TheNextCommandOfAConnectionGetsItsOwnReply) {
    FakeFTPServer server({Step::expect("RNFR"), Step::expect("RNTO"), Step::send("350 Ready\r\n"),
                          Step::pause(50), Step::send("250 Renamed\r\n"), Step::expect("PWD"),
                          Step::send("257 \"/\"\r\n")});
    auto provider = providerWithTimeout(10);
    auto task = provider->session()->fpstreamTask("127.0.0.1", server.port());
    task->resume();
    // Two commands make one exchange, which must consume both replies. If it ended at the 350, the
    // 250 arriving 50 ms later would be taken for the answer to PWD below.
    auto rename = exchange(*provider, task, "RNFR /a\r\nRNTO /b");
    EXPECT_EQ(rename.text, "350 Ready\r\n250 Renamed");
    auto pwd = exchange(*provider, task, "PWD");
    EXPECT_EQ(pwd.text, "257 \"/\"");
}

TEST(CommandExchange, ACommandWithAStrayLineBreakIsRefusedUnsent) {
    FakeFTPServer server({});
    auto provider = providerWithTimeout(10);
    auto task = provider->session()->fpstreamTask("127.0.0.1", server.port());
    task->resume();
    // CRLF is the separator between commands of a batch, so what is refused is a lone LF, a lone
    // CR, a NUL, and a CR left over after a proper CRLF. The NUL case gives its length, 8, because
    // a string built from the bare literal would stop after "DELE a".
    for (std::string command : std::vector<std::string>{"DELE a\nSITE x", "DELE a\rb",
                                                        std::string("DELE a\0b", 8), "RNFR a\r\n\r"}) {
        auto reply = exchange(*provider, task, command);
        ASSERT_TRUE(reply.error) << command;
        EXPECT_EQ(reply.error->code, NSURLErrorBadURL);
    }
    // The refusal has to come before any write: no byte of the four commands may have left on this
    // task.
    EXPECT_EQ(task->countOfBytesSent(), 0);
}

TEST(CommandExchange, CommandLinesRefuseNamesThatWouldAddCommands) {
    auto provider = FTPFileProvider::make(*URL::string("ftp://127.0.0.1/"));
    EXPECT_EQ(provider->commandLine("DELE", "/films/a b.mkv").value(), "DELE /films/a b.mkv");
    // An empty path leaves no trailing space after the verb.
    EXPECT_EQ(provider->commandLine("PWD", "").value(), "PWD");
    // Stricter than a batch: even a full CRLF is refused inside a name, since "a\r\nDELE b" would
    // otherwise become two commands. Spaces are legal and stay as they are.
    for (std::string name : std::vector<std::string>{"a\r\nDELE b", "a\nb", "a\rb", std::string("a\0b", 3)}) {
        auto line = provider->commandLine("RETR", name);
        ASSERT_FALSE(line.ok());
        EXPECT_EQ(line.error().code, NSURLErrorBadURL);
    }
}

TEST(CommandExchange, ACancelledConnectionFailsAtOnceWithoutWriting) {
    auto provider = providerWithTimeout(10);
    auto task = provider->session()->fpstreamTask("127.0.0.1", 9);
    // The task is cancelled without ever being resumed, and no fake server is started for it. The
    // expected code is the cancellation's, which tells this outcome from a refused connection or
    // the 10 second timeout.
    task->cancel();
    auto reply = exchange(*provider, task, "NOOP");
    ASSERT_TRUE(reply.error);
    EXPECT_EQ(reply.error->code, NSURLErrorCancelled);
}

TEST(CommandExchange, ModesHaveTheirTextForms) {
    using Mode = FTPFileProvider::Mode;
    // The first entry fixes the element type, to which the other braced pairs are converted.
    for (auto [mode, text] : {std::pair{Mode::default_, "default"},
                              {Mode::passive, "passive"},
                              {Mode::active, "active"},
                              {Mode::extendedPassive, "extendedPassive"}}) {
        EXPECT_EQ(FTPFileProvider::textOf(mode), text);
        EXPECT_EQ(FTPFileProvider::modeFrom(text), mode);
    }
    // The text is matched with its case, so a capital letter gives no mode.
    EXPECT_FALSE(FTPFileProvider::modeFrom("Passive"));
}

TEST(CommandExchange, URLsResolveUnderTheBase) {
    auto provider = FTPFileProvider::make(*URL::string("ftp://127.0.0.1:2121/share/"));
    EXPECT_EQ(provider->url("").absoluteString(), "ftp://127.0.0.1:2121/share/");
    // A leading slash means the base folder, not the server's root: "/films" lands under
    // "/share/". The space is percent-encoded here, unlike in a command line.
    EXPECT_EQ(provider->url("/films/a b.mkv").absoluteString(), "ftp://127.0.0.1:2121/share/films/a%20b.mkv");
}

} // namespace

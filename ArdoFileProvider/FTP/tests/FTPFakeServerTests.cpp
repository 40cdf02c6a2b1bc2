// Odd and failing servers, scripted: the login, the data connection's address, and listings
// that fail or break off. Each ends once, within its deadline, in the result a caller can use.
#include "ArdoFileProvider/FTP/FTPFileProvider.h"
#include "ArdoFileProvider/FTP/FileProviderFTPError.h"
#include "ArdoFileProvider/FTP/tests/FTPTestWaits.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"
#include "tests/support/FakeFTPServer.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Step = FakeFTPServer;
using Steps = std::vector<FakeFTPServer::Step>;

// Builds a provider aimed at the fake's own port on the loopback address. The fake must be
// constructed first, since its port goes into the URL. Without a credential the scripts expect an
// anonymous login.
std::shared_ptr<FTPFileProvider> providerFor(const FakeFTPServer& server, FTPFileProvider::Mode mode,
                                             std::optional<URLCredential> credential = std::nullopt,
                                             const char* scheme = "ftp") {
    auto provider = FTPFileProvider::make(
        *URL::string(std::string(scheme) + "://127.0.0.1:" + std::to_string(server.port()) + "/"), mode,
        credential);
    // Two seconds bound both a single wait and the whole transfer. The cases where the script
    // simply stops (SilentAfterPassword, TransferWithoutFinalReply) rely on this to end in
    // NSURLErrorTimedOut. A longer value would slow those cases by as much.
    URLSessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = 2;
    configuration.timeoutIntervalForResource = 2;
    // The session goes in before the provider is returned, so the connections the tests open use
    // the short timeouts.
    provider->setSession(URLSession::make(configuration));
    // The fake's certificate is made on the spot; no CA signed it.
    if (std::string(scheme) != "ftp") provider->setServerTrustPolicy(ServerTrustPolicy::disableEvaluation());
    return provider;
}

// The result a case must end in. An empty domain stands for success, and the code is then not
// looked at.
struct Expected {
    std::optional<std::string> domain; // none: success
    long code = 0;
};

// Compares domain and code separately, because the same number could occur in both error domains.
// The localized text goes into the failure message and is not compared.
void expectOutcome(const std::optional<NSError>& error, const Expected& expected) {
    if (!expected.domain) {
        EXPECT_FALSE(error) << error->domain << " " << error->code << " " << error->localizedDescription();
        return;
    }
    // ASSERT_TRUE leaves this helper when there is no error, so the dereferences below are reached
    // with a value. It does not end the calling test, whose later checks still run.
    ASSERT_TRUE(error) << "expected " << *expected.domain << " " << expected.code;
    EXPECT_EQ(error->domain, *expected.domain);
    EXPECT_EQ(error->code, expected.code) << error->localizedDescription();
}

const Expected success{};
// An error that carries the server's own reply code: "530 Login incorrect." must arrive as code
// 530 in the FTP domain.
Expected ftpError(long code) {
    return {FileProviderFTPError::domain, code};
}
// An error the client side reports, for silence, an unusable reply or no data connection, where no
// FTP reply code is handed on.
Expected urlErrorOf(long code) {
    return {NSURLErrorDomain, code};
}

// One login conversation, played from the server's side. A script that stops after an expect
// leaves the client waiting for an answer; one that ends in a send finishes with the reply that
// decides the result.
struct LoginCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and made of
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    Steps script;
    std::optional<URLCredential> credential;
    // "ftp" logs in without TLS. "ftpes" makes the client send AUTH TLS after the greeting and
    // also switches off the certificate check in providerFor.
    const char* scheme;
    Expected expected;
};

class FakeLogin : public ::testing::TestWithParam<LoginCase> {};

TEST_P(FakeLogin, EndsOnceWithTheServersAnswer) {
    const auto& c = GetParam();
    // Declared before the provider, so it is destroyed after it: the fake outlives the client that
    // talks to it.
    FakeFTPServer server(c.script);
    auto provider = providerFor(server, FTPFileProvider::Mode::passive, c.credential, c.scheme);
    auto task = provider->makeControlConnection();
    Outcome<std::optional<NSError>> outcome;
    // The callback holds outcome by reference and may run on another thread, so the test reads the
    // result through wait() on the next line.
    provider->connectAndLogin(task, [&](std::optional<NSError> error) { outcome.set(error); });
    expectOutcome(outcome.wait(), c.expected);
    // A completion that had run twice, say once for a 530 and again for the closed connection,
    // would show here as 2.
    EXPECT_EQ(outcome.calls(), 1);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list. A mismatch matters even when the result is right: the client may have reached it
    // with other commands than the script's.
    EXPECT_TRUE(server.mismatches().empty()) << server.mismatches().front();
}

// Order is what most scripts pin down. In GreetingInTwoReads the second line arrives in halves 100
// ms apart, and the greeting is over only at "220 ready", where a space follows the code instead
// of a hyphen; USER sent earlier would be too soon. In ExplicitTLS, PBSZ and PROT follow the
// handshake and precede USER, so the user name travels encrypted. A 230 straight after USER ends
// the login with no PASS, while 331 and 332 are both answered with the password.
INSTANTIATE_TEST_SUITE_P(
    Logins, FakeLogin,
    ::testing::Values(
        LoginCase{"GreetingInTwoReads",
                  {Step::send("220-Welcome\r\n220-to the"), Step::pause(100),
                   Step::send(" server\r\n220 ready\r\n"), Step::expect("USER anonymous"),
                   Step::send("331 password\r\n"), Step::expect("PASS quillmarkers@"),
                   Step::send("230 in\r\n")},
                  std::nullopt,
                  "ftp",
                  success},
        LoginCase{"BusyGreeting", {Step::send("421 Too many users\r\n")}, std::nullopt, "ftp", ftpError(421)},
        LoginCase{"AccountWantedIsAnsweredWithThePassword",
                  {Step::send("220 hi\r\n"), Step::expect("USER anna"), Step::send("332 account\r\n"),
                   Step::expect("PASS pw"), Step::send("230 in\r\n")},
                  URLCredential("anna", "pw"),
                  "ftp",
                  success},
        LoginCase{"UserAcceptedWithoutPassword",
                  {Step::send("220 hi\r\n"), Step::expect("USER"), Step::send("230 in\r\n")},
                  std::nullopt,
                  "ftp",
                  success},
        LoginCase{"UserRefused",
                  {Step::send("220 hi\r\n"), Step::expect("USER"), Step::send("530 Not here\r\n")},
                  std::nullopt,
                  "ftp",
                  ftpError(530)},
        LoginCase{"WrongPassword",
                  {Step::send("220 hi\r\n"), Step::expect("USER"), Step::send("331 pw\r\n"),
                   Step::expect("PASS"), Step::send("530 Login incorrect.\r\n")},
                  URLCredential("anna", "wrong"),
                  "ftp",
                  ftpError(530)},
        // A server that never answers the password is a time-out, not a wrong password.
        LoginCase{
            "SilentAfterPassword",
            {Step::send("220 hi\r\n"), Step::expect("USER"), Step::send("331 pw\r\n"), Step::expect("PASS")},
            URLCredential("anna", "pw"),
            "ftp",
            urlErrorOf(NSURLErrorTimedOut)},
        LoginCase{"ExplicitTLSRefused",
                  {Step::send("220 hi\r\n"), Step::expect("AUTH TLS"), Step::send("534 No TLS here\r\n")},
                  std::nullopt,
                  "ftpes",
                  ftpError(534)},
        LoginCase{"ExplicitTLS",
                  {Step::send("220 hi\r\n"), Step::expect("AUTH TLS"), Step::send("234 go\r\n"),
                   Step::startTLS(), Step::expect("PBSZ 0"), Step::send("200 ok\r\n"), Step::expect("PROT P"),
                   Step::send("200 ok\r\n"), Step::expect("USER"), Step::send("230 in\r\n")},
                  std::nullopt,
                  "ftpes",
                  success},
        // Refused protection of the data connections ends the login: going on would run every
        // transfer in the clear, or fail it.
        LoginCase{"BufferSizeRefusedUnderTLS",
                  {Step::send("220 hi\r\n"), Step::expect("AUTH TLS"), Step::send("234 go\r\n"),
                   Step::startTLS(), Step::expect("PBSZ 0"), Step::send("500 Unknown command\r\n")},
                  std::nullopt,
                  "ftpes",
                  ftpError(500)},
        LoginCase{"PrivateDataRefusedUnderTLS",
                  {Step::send("220 hi\r\n"), Step::expect("AUTH TLS"), Step::send("234 go\r\n"),
                   Step::startTLS(), Step::expect("PBSZ 0"), Step::send("200 ok\r\n"), Step::expect("PROT P"),
                   Step::send("534 Protection level refused\r\n")},
                  std::nullopt,
                  "ftpes",
                  ftpError(534)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FakeLoginSettings, TheAnonymousPasswordIsASetting) {
    FakeFTPServer server({Step::send("220 hi\r\n"), Step::expect("USER anonymous"), Step::send("331 pw\r\n"),
                          Step::expect("PASS guest@example.org"), Step::send("230 in\r\n")});
    auto provider = providerFor(server, FTPFileProvider::Mode::passive);
    // Set before connectAndLogin, since the password is sent during the login. It applies here
    // because the provider was made without a credential.
    provider->setAnonymousPassword("guest@example.org");
    Outcome<std::optional<NSError>> outcome;
    provider->connectAndLogin(provider->makeControlConnection(), [&](auto error) { outcome.set(error); });
    // The outcome is an optional error, so an empty one means the login succeeded.
    EXPECT_FALSE(outcome.wait());
    EXPECT_TRUE(server.mismatches().empty()) << server.mismatches().front();
}

// The shortest login there is: 230 directly after USER, so no password step is needed in the
// scripts built on it.
const Steps login = {Step::send("220 hi\r\n"), Step::expect("USER"), Step::send("230 in\r\n")};
// Puts the login in front of a script. It works on a copy, so the shared steps stay as they are
// for the next case; a tail of two steps gives a script of five.
Steps after(Steps tail) {
    Steps all = login;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
}

// One file and one folder. "Season 1" contains a space, so a parser must take everything after the
// year as the name instead of the last word.
const std::string unixListing = "-rw-r--r--    1 0        0            1234 Jan 09  2019 a.mkv\r\n"
                                "drwxr-xr-x    2 0        0            4096 Jan 09  2019 Season 1\r\n";

// One listing of "/" after a plain login, with the way the data connection is opened and the
// entries that must come out.
struct ListingCase {
    const char* name;
    // Decides the first command after the login: PASV for passive, EPSV for extendedPassive, PORT
    // for active. The script has to begin with the same one.
    FTPFileProvider::Mode mode;
    // A passive reply gives the port as two bytes, high one first: 7,2 would mean 7 * 256 + 2 =
    // 1794. That is why 300 as a byte, or five numbers instead of six, is a bad reply. The words
    // in braces, such as {PORTPAIR}, stand for the fake's data port, which is not known when the
    // script is written.
    Steps script;
    // Empty in the failing cases, even where entries had arrived. AbortedAfterPartOfTheListing
    // sends the whole a.mkv line and the start of the next before its 426, and still no name may
    // come out: a partial folder must not pass for a full one.
    std::set<std::string> names;
    // The same kind of refusal ends differently by its code. EPSV answered with 500 means the
    // command is unknown, so PASV is tried and the listing succeeds; 425 brings no second try and
    // ends in NSURLErrorBadServerResponse. In NotUTF8 the byte e9 followed by a dot is no valid
    // UTF-8, and the listing fails instead of yielding a damaged name.
    Expected expected;
};

class FakeListing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(FakeListing, EndsOnceWithTheEntriesOrTheError) {
    const auto& c = GetParam();
    FakeFTPServer server(c.script);
    auto provider = providerFor(server, c.mode);
    Outcome<std::pair<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>>> outcome;
    // The false selects LIST, which the scripts expect, instead of MLSD.
    provider->contentsOfDirectory("/", false, [&](auto items, auto error) { outcome.set({items, error}); });
    auto [items, error] = outcome.wait();
    // Checked first, but a wrong error does not stop the test, so the names are compared as well
    // and both differences show in one run.
    expectOutcome(error, c.expected);
    std::set<std::string> names;
    for (auto& item : items)
        names.insert(item->name());
    // Compared as sets, so the order in which the entries arrive does not matter.
    EXPECT_EQ(names, c.names);
    EXPECT_TRUE(server.mismatches().empty()) << server.mismatches().front();
    EXPECT_EQ(outcome.calls(), 1);
}

// A listing needs two things to succeed: the data and the final 226 on the control connection.
// TransferWithoutFinalReply delivers all of the data and then nothing, and must time out. In
// DosListingWithOddNames the double space, the arrow and the semicolon belong to the names: " -> "
// marks a link target in Unix listings, not here.
INSTANTIATE_TEST_SUITE_P(
    Listings, FakeListing,
    ::testing::Values(
        // The data goes to the server the control connection reached, whatever the reply names.
        ListingCase{
            "PassiveReplyNamingAnotherHost",
            FTPFileProvider::Mode::passive,
            after({Step::expect("PASV"), Step::send("227 Entering Passive Mode (10,9,8,7,{PORTPAIR}).\r\n"),
                   Step::expect("LIST /"), Step::send("150 Here it comes\r\n"), Step::sendData(unixListing),
                   Step::send("226 Done\r\n")}),
            {"a.mkv", "Season 1"},
            success},
        ListingCase{"PassivePlaceholderAddress",
                    FTPFileProvider::Mode::passive,
                    after({Step::expect("PASV"),
                           Step::send("227 Entering Passive Mode (127,555,555,555,{PORTPAIR})\r\n"),
                           Step::expect("LIST /"), Step::send("150 ok\r\n"), Step::sendData(unixListing),
                           Step::send("226 Done\r\n")}),
                    {"a.mkv", "Season 1"},
                    success},
        ListingCase{
            "PassiveNumbersAbove255",
            FTPFileProvider::Mode::passive,
            after({Step::expect("PASV"), Step::send("227 Entering Passive Mode (127,0,0,1,300,2)\r\n")}),
            {},
            urlErrorOf(NSURLErrorBadServerResponse)},
        ListingCase{"PassiveTooFewNumbers",
                    FTPFileProvider::Mode::passive,
                    after({Step::expect("PASV"), Step::send("227 Entering Passive Mode (127,0,0,1,7)\r\n")}),
                    {},
                    urlErrorOf(NSURLErrorBadServerResponse)},
        ListingCase{
            "ExtendedPassive",
            FTPFileProvider::Mode::extendedPassive,
            after({Step::expect("EPSV"), Step::send("229 Entering Extended Passive Mode (|||{PORT}|)\r\n"),
                   Step::expect("LIST /"), Step::send("150 ok\r\n"), Step::sendData(unixListing),
                   Step::send("226 Done\r\n")}),
            {"a.mkv", "Season 1"},
            success},
        ListingCase{
            "ExtendedPassiveUnknownFallsBackToPassive",
            FTPFileProvider::Mode::extendedPassive,
            after({Step::expect("EPSV"), Step::send("500 Unknown command\r\n"), Step::expect("PASV"),
                   Step::send("227 Entering Passive Mode ({PASV})\r\n"), Step::expect("LIST /"),
                   Step::send("150 ok\r\n"), Step::sendData(unixListing), Step::send("226 Done\r\n")}),
            {"a.mkv", "Season 1"},
            success},
        ListingCase{"ExtendedPassiveRefusedOtherwise",
                    FTPFileProvider::Mode::extendedPassive,
                    after({Step::expect("EPSV"), Step::send("425 Cannot open\r\n")}),
                    {},
                    urlErrorOf(NSURLErrorBadServerResponse)},
        ListingCase{"ActiveRefused",
                    FTPFileProvider::Mode::active,
                    after({Step::expect("PORT 127,0,0,1,"), Step::send("501 No\r\n")}),
                    {},
                    urlErrorOf(NSURLErrorCannotConnectToHost)},
        ListingCase{"MissingFolder",
                    FTPFileProvider::Mode::passive,
                    after({Step::expect("PASV"), Step::send("227 ok ({PASV})\r\n"), Step::expect("LIST /"),
                           Step::send("550 No such directory\r\n")}),
                    {},
                    ftpError(550)},
        ListingCase{"AbortedAfterPartOfTheListing",
                    FTPFileProvider::Mode::passive,
                    after({Step::expect("PASV"), Step::send("227 ok ({PASV})\r\n"), Step::expect("LIST /"),
                           Step::send("150 ok\r\n"), Step::sendData(unixListing.substr(0, 70)),
                           Step::send("426 Connection closed; transfer aborted.\r\n")}),
                    {},
                    ftpError(426)},
        ListingCase{"TransferWithoutFinalReply",
                    FTPFileProvider::Mode::passive,
                    after({Step::expect("PASV"), Step::send("227 ok ({PASV})\r\n"), Step::expect("LIST /"),
                           Step::send("150 ok\r\n"), Step::sendData(unixListing)}),
                    {},
                    urlErrorOf(NSURLErrorTimedOut)},
        ListingCase{"DosListingWithOddNames",
                    FTPFileProvider::Mode::passive,
                    after({Step::expect("PASV"), Step::send("227 ok ({PASV})\r\n"), Step::expect("LIST /"),
                           Step::send("150 ok\r\n"),
                           Step::sendData("01-16-24  10:05AM       <DIR>          Season  1\r\n"
                                          "01-16-24  10:05PM              1234 a -> b.mkv\r\n"
                                          "01-16-24  10:05PM                 1 x;y.mkv\r\n"),
                           Step::send("226 Done\r\n")}),
                    {"Season  1", "a -> b.mkv", "x;y.mkv"},
                    success},
        ListingCase{
            "NotUTF8",
            FTPFileProvider::Mode::passive,
            after({Step::expect("PASV"), Step::send("227 ok ({PASV})\r\n"), Step::expect("LIST /"),
                   Step::send("150 ok\r\n"), Step::sendData("-rw-r--r-- 1 0 0 1 Jan 09 2019 caf\xe9.mkv\r\n"),
                   Step::send("226 Done\r\n")}),
            {},
            urlErrorOf(NSURLErrorBadServerResponse)}),
    [](const auto& info) { return std::string(info.param.name); });

// "PROT C" leaves the data connections in the clear under a TLS control connection: a listing
// still arrives (TLS started on such a connection would fail every transfer).
TEST(FakeListingUnderTLS, ClearDataConnectionsAfterProtC) {
    // The whole conversation is written out, because after() would put a login without TLS in
    // front. PROT C takes the place of PROT P and still comes before USER.
    FakeFTPServer server(
        {Step::send("220 hi\r\n"), Step::expect("AUTH TLS"), Step::send("234 go\r\n"), Step::startTLS(),
         Step::expect("PBSZ 0"), Step::send("200 ok\r\n"), Step::expect("PROT C"), Step::send("200 ok\r\n"),
         Step::expect("USER"), Step::send("230 in\r\n"), Step::expect("EPSV"),
         Step::send("229 Entering Extended Passive Mode (|||{PORT}|)\r\n"), Step::expect("LIST /"),
         Step::send("150 ok\r\n"), Step::sendData(unixListing), Step::send("226 Done\r\n")});
    // In the default mode the script expects EPSV as the first attempt at a data connection.
    auto provider = providerFor(server, FTPFileProvider::Mode::default_, std::nullopt, "ftpes");
    // Must precede the listing, whose login is where the PROT command is sent.
    provider->setSecuredDataConnection(false);
    Outcome<std::pair<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>>> outcome;
    provider->contentsOfDirectory("/", false, [&](auto items, auto error) { outcome.set({items, error}); });
    auto [items, error] = outcome.wait();
    ASSERT_FALSE(error) << error->localizedDescription();
    std::set<std::string> names;
    for (auto& item : items)
        names.insert(item->name());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(names, (std::set<std::string>{"a.mkv", "Season 1"}));
    EXPECT_TRUE(server.mismatches().empty()) << server.mismatches().front();
}

// "/" described as the listed folder itself yields no item, but the server answered.
TEST(FakeReachability, AServerThatDescribesItsRootIsReachable) {
    // The facts stand on the middle line of a multi-line reply, which starts with a space; "250
    // End" closes it. The type cdir marks the listed folder itself.
    FakeFTPServer server(
        after({Step::expect("MLST /"),
               Step::send("250-Listing /\r\n type=cdir;perm=el;modify=20240105153000; /\r\n250 End\r\n")}));
    auto provider = providerFor(server, FTPFileProvider::Mode::passive);
    Outcome<std::pair<bool, std::optional<NSError>>> outcome;
    // The two callback arguments are packed into a pair because Outcome holds a single value.
    provider->isReachable([&](bool reachable, std::optional<NSError> error) {
        outcome.set({reachable, error});
    });
    auto [reachable, error] = outcome.wait();
    EXPECT_TRUE(reachable);
    EXPECT_FALSE(error);
    EXPECT_TRUE(server.mismatches().empty()) << server.mismatches().front();
}

// A facts line is a run of "name=value;" pairs, then one space, then the path. From "
// type=file;size=42; /Movies/a.mkv" come the size 42, the full path and, as its last part, the
// name a.mkv.
TEST(FakeAttributes, AnMLSTFactsLineBecomesTheItem) {
    FakeFTPServer server(
        after({Step::expect("MLST /Movies/a.mkv"),
               Step::send("250-Listing\r\n type=file;size=42; /Movies/a.mkv\r\n250 End\r\n")}));
    auto provider = providerFor(server, FTPFileProvider::Mode::passive);
    Outcome<std::pair<std::shared_ptr<FileObject>, std::optional<NSError>>> outcome;
    provider->attributesOfItem("/Movies/a.mkv", [&](auto item, auto error) { outcome.set({item, error}); });
    auto [item, error] = outcome.wait();
    ASSERT_FALSE(error);
    // Both asserts come before the item is used: no error alone would not prove that there is an
    // item to dereference.
    ASSERT_TRUE(item);
    EXPECT_EQ(item->name(), "a.mkv");
    EXPECT_EQ(item->path(), "/Movies/a.mkv");
    EXPECT_EQ(item->size(), 42);
}

// CR LF ends a command on the control connection, so this path put into LIST unchanged would reach
// the server as two lines, the second being "DELE b". The path has to be refused as a bad URL
// before any of it is sent.
TEST(FakeCommands, APathWithALineBreakSendsNothing) {
    // The script offers a login and nothing more. Mismatches are not checked, so the test leaves
    // open whether the client logs in before it refuses the path.
    FakeFTPServer server(login);
    auto provider = providerFor(server, FTPFileProvider::Mode::passive);
    Outcome<std::pair<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>>> outcome;
    provider->contentsOfDirectory("/a\r\nDELE b", false, [&](auto items, auto error) {
        outcome.set({items, error});
    });
    auto [items, error] = outcome.wait();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, NSURLErrorBadURL);
    // Looks at the start of each received line, where a command's verb stands. substr(0, 4) simply
    // returns less for a shorter line, so even an empty one is fine.
    for (const auto& line : server.receivedLines())
        EXPECT_NE(line.substr(0, 4), "DELE");
}

} // namespace

// Making, archiving and copying the provider, and the addresses it gives out.
#include "ArdoFileProvider/FTP/FTPFileProvider.h"
#include "ArdoFileProvider/FTP/FileProviderFTPError.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/URLError.h"

#include <gtest/gtest.h>

namespace {

// An address to make a provider from and the base address it should report.
struct MakeCase {
    const char* name;
    std::string url;
    std::optional<std::string> baseURL; // none: refused
};

class ProviderURLs : public ::testing::TestWithParam<MakeCase> {};

TEST_P(ProviderURLs, AreNormalisedOrRefused) {
    const auto& c = GetParam();
    auto url = URL::string(c.url);
    // The text must parse as a URL first, so that a refusal further down is the provider's and not
    // the parser's.
    ASSERT_TRUE(url) << c.url;
    auto provider = FTPFileProvider::make(*url);
    if (!c.baseURL) {
        EXPECT_FALSE(provider);
        return;
    }
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->baseURL()->absoluteString(), *c.baseURL);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, ProviderURLs,
    ::testing::Values(MakeCase{"Plain", "ftp://host", "ftp://host:21/"},
                      MakeCase{"ImplicitTLSInCapitals", "FTPS://host/a", "FTPS://host:990/a/"},
                      MakeCase{"ExplicitTLSKeepsItsPort", "ftpes://host:2121/dir/", "ftpes://host:2121/dir/"},
                      MakeCase{"ExplicitTLSDefaultPort", "ftpes://host/dir", "ftpes://host:21/dir/"},
                      MakeCase{"SecureShell", "sftp://host/", std::nullopt},
                      MakeCase{"Web", "https://host/", std::nullopt},
                      MakeCase{"NoScheme", "/just/a/path", std::nullopt},
                      MakeCase{"NoHost", "ftp:///path", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Encodes a provider with settings changed, then decodes it twice: without a credential and with
// one.
TEST(ProviderArchive, KeepsTheUserButNeverThePassword) {
    auto provider =
        FTPFileProvider::make(*URL::string("ftpes://127.0.0.1:2121/videos/"),
                              FTPFileProvider::Mode::extendedPassive, URLCredential("anna", "secret"));
    provider->setUseCache(true);
    provider->setServerTrustPolicy(ServerTrustPolicy::disableEvaluation());
    auto archive = provider->encode();
    for (const auto& [key, value] : archive) {
        // get_if gives null for a value of another type, and such values pass; the search covers
        // each string in the archive, whatever its key.
        const auto* text = std::get_if<std::string>(&value);
        EXPECT_TRUE(!text || text->find("secret") == std::string::npos) << key;
    }
    EXPECT_EQ(resourceValue<std::string>(archive, "credential"), "anna");

    // The result has two layers: whether decoding succeeded, and whether a provider came of it.
    // Both need a check before the provider is used.
    auto decoded = FTPFileProvider::decode(archive);
    ASSERT_TRUE(decoded);
    auto copy = decoded.value();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->baseURL(), provider->baseURL());
    EXPECT_EQ(copy->mode(), FTPFileProvider::Mode::extendedPassive);
    EXPECT_EQ(copy->credential()->user, "anna");
    // The user comes back from the archive without a password, so a caller who needs to log in
    // must supply one.
    EXPECT_FALSE(copy->credential()->password);
    EXPECT_TRUE(copy->useCache());
    EXPECT_TRUE(copy->supportsRFC3659());
    EXPECT_EQ(copy->serverTrustPolicy(), ServerTrustPolicy::performDefaultEvaluation())
        << "switched-off checks are never archived";

    // A credential handed to decode brings the password back in.
    auto withPassword = FTPFileProvider::decode(archive, URLCredential("anna", "secret")).value();
    EXPECT_EQ(withPassword->credential()->password, "secret");
}

TEST(ProviderArchive, OlderArchivesAndMissingValues) {
    // Without a "mode" value, the older "passiveMode" flag decides.
    ResourceValues passive{{"baseURL", *URL::string("ftp://h/")}, {"passiveMode", true}};
    auto decoded = FTPFileProvider::decode(passive).value();
    EXPECT_EQ(decoded->mode(), FTPFileProvider::Mode::passive);
    EXPECT_FALSE(decoded->supportsRFC3659()) << "absent settings read as false";
    // An unknown mode name is no error: with no passiveMode flag to go by either, the provider
    // ends up active.
    ResourceValues neither{{"baseURL", *URL::string("ftp://h/")}, {"mode", std::string("sideways")}};
    EXPECT_EQ(FTPFileProvider::decode(neither).value()->mode(), FTPFileProvider::Mode::active);

    // A missing address is a failure with an error code. An address of the wrong kind, further
    // down, decodes successfully to a null provider.
    auto missing = FTPFileProvider::decode({});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, NSCoderValueNotFoundError);
    EXPECT_EQ(missing.error().localizedDescription(), "Base URL is not set.");
    ResourceValues web{{"baseURL", *URL::string("https://h/")}};
    auto refused = FTPFileProvider::decode(web);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused.value());
}

// The original gets settings that differ from what the copy must show, so a value carried over by
// accident would be noticed.
TEST(ProviderCopy, TakesTheServerButNotTheTrustOrUploadSettings) {
    auto provider = FTPFileProvider::make(*URL::string("ftp://h/"), FTPFileProvider::Mode::active);
    provider->setUploadByREST(true);
    provider->setServerTrustPolicy(ServerTrustPolicy::disableEvaluation());
    provider->setSecuredDataConnection(false);
    auto copy = provider->copyProvider();
    EXPECT_EQ(copy->baseURL(), provider->baseURL());
    EXPECT_EQ(copy->mode(), FTPFileProvider::Mode::active);
    EXPECT_FALSE(copy->uploadByREST());
    EXPECT_FALSE(copy->securedDataConnection());
    EXPECT_EQ(copy->serverTrustPolicy(), ServerTrustPolicy::performDefaultEvaluation());
}

TEST(ProviderAddresses, EncodeSpacesAndColonsAndCarryTheLoginOnlyWhenAsked) {
    auto provider = FTPFileProvider::make(*URL::string("ftp://h/"), FTPFileProvider::Mode::passive,
                                          URLCredential("u", "p w"));
    auto url = provider->url("/a b:c.mkv");
    // The colon is escaped too, as %3A, though a URL path may hold it bare; relativePathOf turns
    // both escapes back.
    EXPECT_EQ(url.absoluteString(), "ftp://h:21/a%20b%3Ac.mkv");
    EXPECT_EQ(provider->relativePathOf(url), "a b:c.mkv");
    // The ordinary address leaves the login out even though the provider has one, so only
    // authenticatedURL puts it into text.
    EXPECT_EQ(url.user(), std::nullopt);
    auto authenticated = provider->authenticatedURL("/a/b/");
    EXPECT_EQ(authenticated.user(), "u");
    // The password reads back with its plain space, and the path below loses its closing slash.
    EXPECT_EQ(authenticated.password(), "p w");
    EXPECT_EQ(authenticated.path(), "/a/b");
}

// FTP ends a command at the line break, so "LIST a\r\nDELE b" would reach the server as two
// commands. A space is harmless, as the rest of the line is the argument.
TEST(ProviderCommands, RefuseArgumentsThatWouldAddCommands) {
    auto provider = FTPFileProvider::make(*URL::string("ftp://h/"));
    // The last string needs its length given: built from the literal alone it would stop at the
    // zero byte and be just "a".
    for (std::string bad : {std::string("a\r\nDELE b"), std::string("a\nb"), std::string("a\0b", 3)}) {
        auto line = provider->commandLine("LIST", bad);
        ASSERT_FALSE(line);
        EXPECT_EQ(line.error().code, NSURLErrorBadURL);
    }
    EXPECT_EQ(provider->commandLine("LIST", "/a b").value(), "LIST /a b");
}

struct ErrorCase {
    const char* name;
    std::string reply;
    int code;
    std::string description;
};

class ReplyErrors : public ::testing::TestWithParam<ErrorCase> {};

// Also takes the error through its general form and back: the path given at the start must survive
// in nsError() and be found again by from().
TEST_P(ReplyErrors, TakeTheLastLine) {
    const auto& c = GetParam();
    FileProviderFTPError error(c.reply, "/a");
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.serverDescription, c.description);
    auto ns = error.nsError();
    EXPECT_EQ(ns.code, c.code);
    EXPECT_EQ(FileProviderFTPError::from(ns)->path, "/a");
}

// The code is the first three digits and a following space is dropped, but a hyphen stays in the
// text: "550-No such file" gives "-No such file". Of "226-a\r\n226 done\r\n" only the last line
// counts, giving 226 and "done". Without a code the number is -1 and the whole reply becomes the
// text; an empty reply gets a text of its own.
INSTANTIATE_TEST_SUITE_P(Replies, ReplyErrors,
                         ::testing::Values(ErrorCase{"Plain", "421 Too many users", 421, "Too many users"},
                                           ErrorCase{"Hyphen", "550-No such file", 550, "-No such file"},
                                           ErrorCase{"MultiLine", "226-a\r\n226 done\r\n", 226, "done"},
                                           ErrorCase{"HyphenInText", "550 /a-b: No such file", 550,
                                                     "/a-b: No such file"},
                                           ErrorCase{"NoCode", "nonsense", -1, "nonsense"},
                                           ErrorCase{"Empty", "", -1, "No Response"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Stores send in chunks that grow with the file; each size starts exactly at its boundary.
TEST(UploadChunks, GrowWithTheFileSize) {
    // Pairs of a size and its chunk, in bytes, on both sides of each step: 262143 still sends 32
    // KiB at a time, 262144 sends 64 KiB. The further steps are at 1, 10 and 32 MiB, up to chunks
    // of 512 KiB. A size of -1 gets the largest chunk, not the smallest.
    const std::vector<std::pair<int64_t, int64_t>> cases = {
        {-1, 524288},      {0, 32768},         {262143, 32768},    {262144, 65536},    {1048575, 65536},
        {1048576, 131072}, {10485759, 131072}, {10485760, 262144}, {33554431, 262144}, {33554432, 524288}};
    for (const auto& [size, chunk] : cases)
        EXPECT_EQ(FTPFileProvider::uploadChunkSize(size), chunk) << size;
}

} // namespace

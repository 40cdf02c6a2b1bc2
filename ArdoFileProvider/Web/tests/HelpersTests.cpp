/*
 * Checks the helper functions that web providers build on: request headers, server dates, duration
 * texts, errors, stream writes, flat XML answers and the values compared in a search predicate. No
 * server is involved; the inputs are literals, a small temporary file and in-memory streams. Many
 * checks are tables whose expected result is written out, and an empty optional there means that
 * the header must stay unset or the text must be rejected.
 */
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "ArdoFileProvider/Web/RFCDate.h"
#include "ArdoFileProvider/Web/URLRequestHelpers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

// Dereferences the parsed URL without a check, so it must be given valid URL text.
URLRequest requestFor(const std::string& url) {
    return URLRequest(*URL::string(url));
}

TEST(RequestHeaders, AuthorizationFollowsTheTypeAndBasicWaitsForTLS) {
    using T = URLRequestAuthenticationType;
    struct Case {
        const char* name;
        std::string url;
        std::optional<URLCredential> credential;
        T type;
        std::optional<std::string> expected;
    };
    // Basic joins user and password with a colon and the receiver splits at the first one. User
    // "a:b" with "pw" would be read as user "a" and password "b:pw", so the colon is dropped and
    // "ab:pw" is encoded. For OAuth the token sits in the password field and the user is ignored.
    const Case cases[] = {
        {"basic drops colons from the user", "https://h/", URLCredential("a:b", "pw"), T::basic,
         "Basic " + Data("ab:pw").base64EncodedString()},
        {"basic without a user", "https://h/", URLCredential(std::nullopt, "pw"), T::basic,
         "Basic " + Data(":pw").base64EncodedString()},
        {"basic never goes up front over plain http", "http://h/", URLCredential("a", "pw"), T::basic,
         std::nullopt},
        {"digest waits for the server's challenge", "https://h/", URLCredential("a", "pw"), T::digest,
         std::nullopt},
        {"oAuth2", "http://h/", URLCredential("ignored", "tok"), T::oAuth2, "Bearer tok"},
        {"oAuth1", "http://h/", URLCredential("ignored", "tok"), T::oAuth1, "OAuth tok"},
        {"oAuth2 without a password", "http://h/", URLCredential("a", std::nullopt), T::oAuth2, std::nullopt},
        {"no credential", "https://h/", std::nullopt, T::basic, std::nullopt},
    };
    for (const auto& c : cases) {
        auto request = requestFor(c.url);
        // Base64 is readable by anyone on the path, so basic is set up front only for https.
        // Digest needs values from the server's challenge and therefore sets nothing here.
        setAuthorization(request, c.credential, c.type);
        EXPECT_EQ(request.value("Authorization"), c.expected) << c.name;
    }
}

TEST(RequestHeaders, RangesContentTypesAndAcceptValues) {
    // The largest int64 as upper bound stands for an open end, so setRange(10, open) gives
    // "bytes=10-".
    const int64_t open = std::numeric_limits<int64_t>::max();
    struct Case {
        // Each case brings its own call as a closure, so helpers with different parameters go
        // through one loop.
        std::function<void(URLRequest&)> set;
        const char* field;
        std::optional<std::string> expected;
    };
    // Upper bounds are exclusive while the header's last byte is inclusive: offset 100 with length
    // 50 ends at 100 + 50 - 1 = 149. Length -1 means up to the end, and from offset 0 that is the
    // whole file, so no Range is sent. Length 0 sets none either, because a byte range cannot be
    // empty.
    const Case cases[] = {
        {[](URLRequest& r) { setRangeWithOffset(r, 100, 50); }, "Range", "bytes=100-149"},
        {[](URLRequest& r) { setRangeWithOffset(r, 0, -1); }, "Range", std::nullopt},
        {[](URLRequest& r) { setRangeWithOffset(r, 100, -1); }, "Range", "bytes=100-"},
        {[](URLRequest& r) { setRangeWithOffset(r, 5, 0); }, "Range", std::nullopt},
        {[](URLRequest& r) { setRange(r, 0, 10); }, "Range", "bytes=0-9"},
        {[open](URLRequest& r) { setRange(r, 10, open); }, "Range", "bytes=10-"},
        {[open](URLRequest& r) { setRange(r, 0, open); }, "Range", std::nullopt},
        {[](URLRequest& r) { setContentRange(r, 0, 100, 1000); }, "Content-Range", "bytes 0-99/1000"},
        {[](URLRequest& r) { setContentRange(r, 0, 4194304, 10000000); }, "Content-Range",
         "bytes 0-4194303/10000000"},
        {[](URLRequest& r) { setContentType(r, ContentMIMEType::json, StringEncoding::utf8); },
         "Content-Type", "application/json;charset=utf-8"},
        {[](URLRequest& r) { setContentType(r, ContentMIMEType::json); }, "Content-Type", "application/json"},
        {[](URLRequest& r) { setValue(r, Locale("zh_Hans_CN"), 0.8); }, "Accept-Language",
         "zh-Hans-CN;q=0.8"},
        {[](URLRequest& r) {
             // SetValue replaces the field and addValue appends after a comma. A missing quality
             // leaves out the q part, which gives "gzip,*;q=0.5".
             setValue(r, URLRequestEncoding::gzip, std::nullopt);
             addValue(r, URLRequestEncoding::all, 0.5);
         },
         "Accept-Encoding", "gzip,*;q=0.5"},
    };
    for (const auto& c : cases) {
        auto request = requestFor("https://h/");
        c.set(request);
        EXPECT_EQ(request.value(c.field), c.expected) << c.field << " " << c.expected.value_or("(none)");
    }
    EXPECT_EQ(urlRequestEncoding("gzip"), URLRequestEncoding::gzip);
    // The lookup is case-sensitive, so "GZIP" finds nothing.
    EXPECT_FALSE(urlRequestEncoding("GZIP"));
}

TEST(RequestHeaders, TheDropboxArgumentIsASCIIWithPlainSlashes) {
    auto request = requestFor("https://h/");
    // The JSON travels in an HTTP header, where characters beyond ASCII are not reliable, so they
    // are written as JSON escapes. Slashes stay as they are.
    setDropboxArg(request, nlohmann::json{{"path", "/Films/été 😀"}});
    EXPECT_EQ(request.value("Dropbox-API-Arg"), R"({"path":"/Films/\u00e9t\u00e9 \u1f600"})");
    EXPECT_EQ(asciiEscaped("aé"), "a\\u00e9");
    // Two upper-case digits per byte, so 0x0A keeps its leading zero.
    EXPECT_EQ(hexString(Data(std::vector<uint8_t>{0x0A, 0xFF})), "0AFF");
}

TEST(ServerDates, EachFormatReadsAndAsctimeIsUTC) {
    struct Case {
        const char* text;
        std::optional<double> since1970;
    };
    // Several rows name the same instant in different forms: 09:49:37+01:00 less one hour is
    // 08:49:37 UTC, and the asctime form, which has no zone, is read as UTC. The row at -1 is one
    // second before the epoch, so a negative result is a real date and not a failure. February
    // 2000 has a 29th and February 2100 has none, which a wrong leap-year rule would show as a
    // shift of 86400 seconds.
    const Case cases[] = {
        {"Sun, 06 Nov 94 08:49:37 GMT", 784111777},   {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
        {"Sun Nov 6 08:49:37 1994", 784111777},       {"1994-11-06T08:49:37Z", 784111777},
        {"1994-11-06T09:49:37+01:00", 784111777},     {"1994-11-06T08:49:37.250Z", 784111777.25},
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777}, {"yesterday", std::nullopt},
        {"Thu, 29 Feb 2024 12:00:00 GMT", 1709208000}, {"2000-02-29T00:00:00Z", 951782400},
        {"Wed, 31 Dec 1969 23:59:59 GMT", -1},         {"Tue, 01 Mar 2101 00:00:00 GMT", 4139078400},
        // A hostile listing's fraction: read to nine digits, not handed whole to the formatter.
        {"1994-11-06T08:49:37.2500000000000000000000000000000000000000Z", 784111777.25},
        {"1994-11-06T09:49:37.1250000000000000000000000000000000000000000000000000+01:00", 784111777.125},
        {"1994-11-06T08:49:37.123456789Z", 784111777.123},
        {"1994-11-06T08:49:37.2500000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000Z",
         std::nullopt},
    };
    for (const auto& c : cases) {
        auto date = dateFromRFCString(c.text);
        // Stops the test when a text is read that should be rejected, or the other way round,
        // since the comparison below needs both values.
        ASSERT_EQ(date.has_value(), c.since1970.has_value()) << c.text;
        if (date) {
            EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), *c.since1970) << c.text;
        }
    }
    // A standard can be found again from its own raw text; a text that belongs to none gives an
    // empty result.
    EXPECT_EQ(rfcStandard(rawValue(RFCStandards::asctime)), RFCStandards::asctime);
    EXPECT_FALSE(rfcStandard("yyyy"));
}

TEST(ProviderHelpers, DurationTexts) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Fractions are cut off, not rounded, so 59.9 stays "0:59". 3725 is 1 × 3600 + 2 × 60 + 5 and
    // gives "1:02:05"; minutes get a leading zero only after an hour. NaN and the infinities need
    // their own branch, because converting them to an integer is undefined in C++.
    for (const auto& c :
         {Case{5, "0:05"}, Case{59.9, "0:59"}, Case{65, "1:05"}, Case{3600, "1:00:00"}, Case{3725, "1:02:05"},
          Case{36000, "10:00:00"}, Case{NAN, "0:00"}, Case{INFINITY, "0:00"}, Case{-INFINITY, "0:00"}})
        EXPECT_EQ(shortDurationString(c.seconds), c.text) << c.seconds;
}

TEST(ProviderHelpers, ErrorsFilesStreamsAndXML) {
    // The escaped space shows that the error carries the URL as it was written, not decoded.
    auto url = *URL::string("https://h/a%20b");
    auto error = urlError(NSURLErrorCannotLoadFromNetwork, url);
    EXPECT_EQ(error.domain, NSURLErrorDomain);
    EXPECT_EQ(error.userInfo.at(NSURLErrorKey), "https://h/a%20b");
    EXPECT_EQ(error.userInfo.at(NSURLErrorFailingURLErrorKey), "https://h/a%20b");
    EXPECT_EQ(error.userInfo.at(NSURLErrorFailingURLStringErrorKey), "https://h/a%20b");
    // Without a URL the key is absent altogether, so readers of userInfo have to look before they
    // use it.
    EXPECT_EQ(urlError(NSURLErrorCancelled, std::nullopt).userInfo.count(NSURLErrorKey), 0u);
    EXPECT_EQ(cocoaError(4, "/x").userInfo.at(NSFilePathErrorKey), "/x");

    auto dir = std::filesystem::temp_directory_path();
    auto file = dir / "lumora-helpers.bin";
    // The temporary stream closes at the end of this statement, so the five bytes are on disk
    // before the size is read.
    std::ofstream(file) << "12345";
    EXPECT_EQ(fileSize(URL::fileURLWithPath(file.string())), 5);
    // A missing file gives -1, which keeps it apart from an empty file of size 0.
    EXPECT_EQ(fileSize(URL::fileURLWithPath((dir / "missing-lumora").string())), -1);
    EXPECT_TRUE(isDirectory(URL::fileURLWithPath(dir.string())));
    EXPECT_FALSE(isDirectory(URL::fileURLWithPath(file.string())));
    std::filesystem::remove(file);

    // Fails each write and offers no reason. The write helper then has no stream error to pass on
    // and must supply one itself, which is EIO in the POSIX domain.
    class Silent : public OutputStream {
    public:
        void open() override {}
        void close() override {}
        long write(const uint8_t*, size_t) override { return -1; }
        bool hasSpaceAvailable() const override { return false; }
        StreamStatus streamStatus() const override { return StreamStatus::error; }
        std::optional<NSError> streamError() const override { return std::nullopt; }
    } silent;
    auto failed = write(silent, Data("abc"));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().domain, NSPOSIXErrorDomain);
    EXPECT_EQ(failed.error().code, EIO);
    auto memory = OutputStream::toMemory();
    memory->open();
    // A successful write returns the number of bytes written.
    EXPECT_EQ(*write(*memory, Data("abc")), 3);

    auto parsed = parseXMLSynchronously(Data("<r><code>0</code><message>ok</message></r>"));
    // Only the elements that hold text are collected; the enclosing r does not appear.
    EXPECT_EQ(parsed, (std::map<std::string, std::string>{{"code", "0"}, {"message", "ok"}}));
    // The unclosed code element makes the document malformed, and the result is empty even though
    // "0" had already been read.
    EXPECT_TRUE(parseXMLSynchronously(Data("<r><code>0</r>")).empty());
}

} // namespace

#include "ArdoFileProvider/Web/PredicateValues.h"

namespace {

TEST(PredicateValues, TheSearchedValuesComeOutWithTheirNegation) {
    auto predicate = FilePredicate::format("name CONTAINS 'x' AND NOT (size > 10)");
    ASSERT_TRUE(predicate.ok());
    // Given a name, only the comparisons on that attribute are returned, so the one on size is
    // left out.
    auto byName = comparisonValues(*predicate, std::string("name"));
    ASSERT_EQ(byName.size(), 1u);
    EXPECT_EQ(std::get<std::string>(*byName[0].value), "x");
    EXPECT_EQ(byName[0].op, FilePredicate::Operator::contains);
    EXPECT_FALSE(byName[0].negated);

    // Without a name the comparisons come in the order they are written, which the two index
    // checks below rely on.
    auto all = comparisonValues(*predicate, std::nullopt);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_FALSE(all[0].negated);
    EXPECT_TRUE(all[1].negated);
    // The operator stays "greater than" and the NOT shows only in the negated flag. A caller that
    // ignored the flag would search for the opposite.
    EXPECT_EQ(all[1].op, FilePredicate::Operator::greaterThan);

    // The literal stands on the left here, and the value is still found and matched to the
    // attribute on the right.
    auto flipped = FilePredicate::format("'y' == name");
    ASSERT_TRUE(flipped.ok());
    auto reversed = comparisonValues(*flipped, std::string("name"));
    ASSERT_EQ(reversed.size(), 1u);
    EXPECT_EQ(std::get<std::string>(*reversed[0].value), "y");
    // A constant predicate compares nothing, so there is nothing to return.
    EXPECT_TRUE(comparisonValues(FilePredicate::value(true), std::nullopt).empty());
}

} // namespace

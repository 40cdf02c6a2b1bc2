// How large a folder's answer may be: a hostile server's listing that does not end is stopped
// at the listing bound, and a real folder of 100 000 entries still lists.

#include "ArdoFileProvider/WebDAV/WebDAVListingLimit.h"
#include "ArdoFileProvider/WebDAV/tests/WebDAVTestSupport.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/Peers.h"
#include "tests/support/RawHttpFake.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace webdavtest;
using namespace std::chrono_literals;

namespace {

// The multistatus up to the folder's own response.
std::string head(const std::string& folder) {
    // Leaves the d:multistatus element open: the entries follow this text, and the tail set in
    // listing() closes it. The folder itself comes first and is not counted as an item, so a
    // listing of 100 entries carries 101 responses.
    return "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>" + folder +
           "</d:href><d:propstat><d:prop><d:resourcetype><d:collection/></d:resourcetype></d:prop>"
           "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
}

// With n = 1 this comes to 176 bytes, which gives the sizes the tests count on: 1000 entries are
// 176 000 bytes and 100 are 17 600.
std::string entry(int n) {
    std::string name = "film" + std::to_string(n) + ".mkv";
    return "<d:response><d:href>/dav/" + name +
           "</d:href><d:propstat><d:prop><d:getcontentlength>1</d:getcontentlength>"
           "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
}

// A listing of `count` entries (or one that never ends) from a server of its own.
RawHttpFake::Response listing(const std::string& folder, size_t count, bool endless = false) {
    RawHttpFake::Response response{207, head(folder), {{"Content-Type", "application/xml; charset=utf-8"}}};
    // The repeated entry is the same film1.mkv, under /dav/ whatever folder was asked for, so a
    // test can check how many items come back but not which.
    response.repeated = entry(1);
    response.repeat = count;
    response.endless = endless;
    response.tail = "</d:multistatus>";
    return response;
}

// The callback's two arguments become one Listing for Await. The long wait leaves time for the 128
// MiB and 100 000 entry answers. On a timeout the caller gets an empty Listing without an error,
// so the failure recorded here is what tells that case from an empty folder.
Listing listSlowly(WebDAVFileProvider& provider, const std::string& path) {
    Await<Listing> done;
    auto handler = done.handler();
    provider.contentsOfDirectory(path, [handler](auto items, auto error) {
        handler({std::move(items), error});
    });
    auto result = done.wait(std::chrono::minutes(4));
    EXPECT_TRUE(result) << "no completion";
    return result.value_or(Listing{});
}

void expectListingBound(const Listing& result, int64_t bound) {
    ASSERT_TRUE(result.second) << "a listing past the bound was taken";
    const NSError& error = *result.second;
    EXPECT_EQ(error.domain, NSURLErrorDomain);
    EXPECT_EQ(error.code, NSURLErrorDataLengthExceedsMaximum);
    EXPECT_EQ(error.userInfo.at(URLErrorLimitKey), WebDAVListingLimit::maximumListingBytesKey);
    EXPECT_NE(
        error.localizedDescription().find("webDavMaximumListingBytes (" + std::to_string(bound) + " bytes)"),
        std::string::npos)
        << error.localizedDescription();
    EXPECT_TRUE(result.first.empty());
}

// A destructor does the cleanup so that it also happens when an ASSERT returns early. The setting
// lives in the process-wide defaults, and a 64 KiB bound left there would reach the tests that run
// afterwards.
struct SettingReset {
    ~SettingReset() { UserDefaults::standard()->removeObject(WebDAVListingLimit::maximumListingBytesKey); }
};

} // namespace

TEST(WebDAVListingLimit, AListingThatNeverEndsStopsAtTheDefaultBound) {
    RawHttpFake server([](const RawHttpFake::Request& request) { return listing(request.target, 0, true); });
    auto provider = WebDAVFileProvider::make(*URL::string(server.url("/dav/")), std::nullopt);
    EXPECT_EQ(WebDAVListingLimit::maximumListingBytes(), int64_t(128) << 20);
    expectListingBound(listSlowly(*provider, "/"), int64_t(128) << 20);
}

TEST(WebDAVListingLimit, TheBoundIsASetting) {
    SettingReset reset;
    RawHttpFake server([](const RawHttpFake::Request& request) {
        // The base URL ends in /dav/, so listing "/big/" arrives as /dav/big/; any other target
        // gets the 100-entry answer.
        return listing(request.target, request.target == "/dav/big/" ? 1000 : 100);
    });
    auto provider = WebDAVFileProvider::make(*URL::string(server.url("/dav/")), std::nullopt);
    const int64_t bound = 64 * 1024;
    // The provider already exists here, so the test passes only if the bound is read later than at
    // construction.
    UserDefaults::standard()->set(bound, WebDAVListingLimit::maximumListingBytesKey);
    // 65 536 bytes are used up after about 372 entries of 176 bytes, well before the thousandth.
    expectListingBound(listSlowly(*provider, "/big/"), bound); // some 170 KiB
    auto [items, error] = listSlowly(*provider, "/small/");    // some 17 KiB
    EXPECT_FALSE(error);
    EXPECT_EQ(items.size(), 100u);

    // The library walk's folders are bounded alike: the root's failure names the setting.
    Walk walk;
    walk.start(*provider, "/big/");
    auto walked = walk.done.wait(std::chrono::minutes(2));
    ASSERT_TRUE(walked && *walked);
    EXPECT_EQ((*walked)->userInfo.at(URLErrorLimitKey), WebDAVListingLimit::maximumListingBytesKey);
    EXPECT_TRUE(walk.sortedFound().empty());

    // A setting that is no size leaves the default.
    for (PropertyListValue odd :
         {PropertyListValue(int64_t(0)), PropertyListValue(int64_t(-5)), PropertyListValue("lots")}) {
        UserDefaults::standard()->set(odd, WebDAVListingLimit::maximumListingBytesKey);
        EXPECT_EQ(WebDAVListingLimit::maximumListingBytes(), WebDAVListingLimit::defaultMaximumListingBytes);
    }
}

TEST(WebDAVListingLimit, AFolderOfAHundredThousandEntriesListsFromNginx) {
    Peers::requireNginx();
    // The process id keeps parallel runs apart, and remove_all clears what a run with the same id
    // left behind, since a failed ASSERT below returns before the cleanup at the end.
    auto local = fs::path(Peers::publishDirectory()) / ("hundred-thousand-" + std::to_string(getpid()));
    fs::remove_all(local);
    fs::create_directories(local);
    constexpr int count = 100000;
    for (int i = 0; i < count; ++i) {
        std::string name = (local / ("episode-" + std::to_string(i) + ".mkv")).string();
        int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
    std::string address = Peers::nginxAuthURL() + "/" +
                          fs::path(Peers::publishDirectory()).filename().string() + "/" +
                          local.filename().string();
    auto provider = WebDAVFileProvider::make(*URL::string(address),
                                             URLCredential(Peers::davUser(), Peers::davPassword()));
    ASSERT_TRUE(provider);
    auto [items, error] = listSlowly(*provider, "/");
    EXPECT_FALSE(error) << error->localizedDescription();
    // The 134 217 728-byte default leaves about 1 342 bytes for each of 100 000 entries, so the
    // listing fits while its entries average less than that.
    EXPECT_EQ(items.size(), size_t(count));
    fs::remove_all(local);
}

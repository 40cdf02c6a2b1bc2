/*
 * Drives a Baidu drive provider against a scripted HTTP fake and checks what it lists, looks up,
 * scans and refuses. The first tests feed JSON and raw text straight into the record, page hint
 * and error readers. The others use BaiduFixture, where `api` holds the drive's pretend tree,
 * `fake` scripts, routes or stalls single answers and logs requests, and makeProvider() gives the
 * object under test. A provider call returns before its result is there, so a test passes a
 * handler, waits on the matching Calls object, and only then reads the results and the request
 * log. Where timing matters, an answer is stalled, the request is awaited, the state is changed,
 * and only then is the answer released.
 */
#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Drives/BaiduDriveAnswer.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileObject.h"
#include "ArdoFileProvider/Drives/FileProviderBaiduDriveError.h"
#include "ArdoFileProvider/Drives/tests/BaiduFixture.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/URLError.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

using nlohmann::json;
using Listing = Calls<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>>;
using Item = Calls<std::shared_ptr<FileObject>, std::optional<NSError>>;
using Done = Calls<std::optional<NSError>>;

namespace {

// Finds of a scan, by name, counted, and in the order they came.
struct Finds {
    // The state sits behind shared pointers so that the handler and this object look at the same
    // data. A scan may call the handler from another thread, so both reads and writes take the
    // mutex.
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::map<std::string, int>> seen = std::make_shared<std::map<std::string, int>>();
    std::shared_ptr<std::vector<std::string>> order = std::make_shared<std::vector<std::string>>();
    FoundItemHandler handler() {
        // Captures copies of the pointers and not `this`, so a find that arrives after the Finds
        // object has gone out of scope still writes to live memory.
        return [mutex = mutex, seen = seen, order = order](std::shared_ptr<FileObject> file) {
            std::lock_guard lock(*mutex);
            ++(*seen)[file->name()];
            order->push_back(file->name());
        };
    }
    std::map<std::string, int> all() const {
        // Hands out a copy made under the lock, so the caller can walk it while a scan might still
        // be reporting.
        std::lock_guard lock(*mutex);
        return *seen;
    }
    std::vector<std::string> inOrder() const {
        std::lock_guard lock(*mutex);
        return *order;
    }
};

// A listall page of videos named `prefix` + index, ids from `firstId`.
json videoPage(const std::string& prefix, int count, int64_t firstId) {
    // Sets neither "has_more" nor "cursor"; a scan test adds them when it needs them. For example,
    // videoPage("p", 3, 1) holds /p0.mkv to /p2.mkv with ids 1 to 3. Tests give their pages
    // separate id ranges where entries must count as new, since a scan drops ids it has seen.
    json page{{"errno", 0}, {"list", json::array()}};
    for (int i = 0; i < count; ++i)
        page["list"].push_back({{"server_filename", prefix + std::to_string(i) + ".mkv"},
                                {"path", "/" + prefix + std::to_string(i) + ".mkv"},
                                {"fs_id", firstId + i}});
    return page;
}

// Wraps an answer that the fake holds back until releaseStalled() is called, which gives a test a
// stretch of time in which the request is known to be under way.
DriveFake::Response stalledJSON(const json& answer) {
    auto response = DriveFake::Response::json(answer.dump());
    response.stallUntilReleased = true;
    return response;
}

// Runs each entry through both make() and identity(). Optional fields that are absent or of the
// wrong type fall back to a default, while a missing or mistyped name, path or fs_id refuses the
// entire entry.
TEST(BaiduDriveRecords, EntriesReadLeniently) {
    struct Case {
        const char* label;
        json entry;
        std::function<void(const BaiduDriveFileObject&)> check; // none: the entry is refused
    };
    // Carries rival values on purpose: "server_filename" must win over "filename", and "url3" over
    // "url1". The id is 2^53 + 1, which a double would round to 9007199254740992, so reading it
    // through floating point would show up as a wrong identifier.
    json full{{"server_filename", "a.mkv"},
              {"filename", "other.mkv"},
              {"path", "/Films/a.mkv"},
              {"fs_id", 9007199254740993},
              {"size", 123456789012},
              {"server_ctime", 1700000000.5},
              {"server_mtime", 1700000100},
              {"isdir", 0},
              {"thumbs", {{"url1", "t1"}, {"url3", "t3"}}},
              {"dlink", "https://d.pcs.example/file?fid=1"},
              {"md5", "abc"}};
    std::vector<Case> cases{
        {"every field", full,
         [](const BaiduDriveFileObject& f) {
             EXPECT_EQ(f.name(), "a.mkv");
             EXPECT_EQ(f.path(), "/Films/a.mkv");
             EXPECT_EQ(f.realPath(), "/Films/a.mkv");
             EXPECT_EQ(f.resourceIdentifier(), "9007199254740993") << "kept exactly beyond double precision";
             EXPECT_EQ(f.size(), 123456789012);
             EXPECT_DOUBLE_EQ(f.creationDate()->secondsSince1970, 1700000000.5);
             EXPECT_DOUBLE_EQ(f.modifiedDate()->secondsSince1970, 1700000100);
             EXPECT_FALSE(f.isDirectory());
             EXPECT_EQ(f.thumbnailLink(), "t3");
             EXPECT_EQ(f.downloadURL(), "https://d.pcs.example/file?fid=1");
             EXPECT_EQ(f.contentHash(), "abc");
             EXPECT_TRUE(f.isFromCloudDrive());
             EXPECT_TRUE(f.isVideo());
             EXPECT_FALSE(f.isHidden());
         }},
        {"filename only",
         {{"filename", "b.nfo"}, {"path", "/b.nfo"}, {"fs_id", 2}},
         [](const BaiduDriveFileObject& f) {
             EXPECT_EQ(f.name(), "b.nfo");
             EXPECT_EQ(f.size(), -1) << "no size";
             EXPECT_FALSE(f.creationDate());
             EXPECT_FALSE(f.isDirectory()) << "no isdir is a file";
             EXPECT_TRUE(f.isNFO());
         }},
        {"isdir 1",
         {{"server_filename", "F"}, {"path", "/F"}, {"fs_id", 3}, {"isdir", 1}},
         [](const BaiduDriveFileObject& f) { EXPECT_TRUE(f.isDirectory()); }},
        {"isdir true",
         {{"server_filename", "F"}, {"path", "/F"}, {"fs_id", 3}, {"isdir", true}},
         [](const BaiduDriveFileObject& f) { EXPECT_TRUE(f.isDirectory()); }},
        {"size as a decimal number",
         {{"server_filename", "c"}, {"path", "/c"}, {"fs_id", 4}, {"size", 12.9}},
         [](const BaiduDriveFileObject& f) { EXPECT_EQ(f.size(), 12); }},
        {"size as text",
         {{"server_filename", "c"}, {"path", "/c"}, {"fs_id", 4}, {"size", "12"}},
         [](const BaiduDriveFileObject& f) { EXPECT_EQ(f.size(), -1); }},
        {"hidden",
         {{"server_filename", ".a.mkv"}, {"path", "/.a.mkv"}, {"fs_id", 5}},
         [](const BaiduDriveFileObject& f) { EXPECT_TRUE(f.isHidden()); }},
        {"fs_id as text", {{"server_filename", "a"}, {"path", "/a"}, {"fs_id", "5"}}, nullptr},
        {"no path", {{"server_filename", "a"}, {"fs_id", 5}}, nullptr},
        {"no name", {{"path", "/a"}, {"fs_id", 5}}, nullptr},
        {"name as a number", {{"server_filename", 7}, {"path", "/a"}, {"fs_id", 5}}, nullptr},
        {"path as a number", {{"server_filename", "a"}, {"path", 7}, {"fs_id", 5}}, nullptr},
        {"not an object", json::array({1, 2}), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto file = BaiduDriveFileObject::make(c.entry);
        // A scan tells new entries from seen ones by this identity before it builds records.
        EXPECT_EQ(BaiduDriveFileObject::identity(c.entry),
                  file ? file->resourceIdentifier() : std::optional<std::string>());
        // A refused entry leaves no object to look at, so the case ends here; the identity
        // comparison above has already shown that identity() gives none for it either.
        if (!c.check) {
            EXPECT_FALSE(file);
            continue;
        }
        ASSERT_TRUE(file);
        c.check(*file);
    }
}

// The quick look that lets the next page be asked for before the answer is parsed: only the top
// level's "has_more" and "cursor" count, strings and nesting are stepped over whole, and a text
// that is not one balanced object gives no hint at all.
TEST(BaiduDriveRecords, APageHintReadsTheTopLevelCursorAndTheEntryIds) {
    // `hint` says whether the text can be read as one object at all, and `next` whether it names a
    // further page. The two are separate: {"has_more":"1","cursor":1000} gives a hint, but no next
    // cursor, because only an integer "has_more" counts. `ids` holds the integer "fs_id" of each
    // list entry, in order, and skips entries without one.
    struct Case {
        const char* label;
        const char* body;
        bool hint;
        std::optional<int64_t> next;
        std::vector<int64_t> ids;
    } cases[] = {
        {"cursor before the list",
         R"({"cursor":1000,"errno":0,"has_more":1,"list":[{"fs_id":1},{"fs_id":2}]})",
         true,
         1000,
         {1, 2}},
        {"cursor after the list",
         " {\"list\" : [ {\"path\":\"/a\", \"fs_id\" : 7 } ] ,\n\"has_more\":1,\"cursor\":5}\n",
         true,
         5,
         {7}},
        {"no more", R"({"has_more":0,"cursor":1000,"list":[{"fs_id":3}]})", true, std::nullopt, {3}},
        {"has_more as text", R"({"has_more":"1","cursor":1000,"list":[]})", true, std::nullopt, {}},
        {"has_more as true", R"({"has_more":true,"cursor":1000,"list":[]})", true, std::nullopt, {}},
        {"cursor as a fraction", R"({"has_more":1,"cursor":1000.0,"list":[]})", true, std::nullopt, {}},
        {"cursor as text", R"({"has_more":1,"cursor":"1000","list":[]})", true, std::nullopt, {}},
        {"cursor beyond 64 bits",
         R"({"has_more":1,"cursor":99999999999999999999,"list":[]})",
         true,
         std::nullopt,
         {}},
        {"keys inside entries and strings do not count",
         R"({"has_more":1,"cursor":3,"list":[{"cursor":9,"has_more":0,"fs_id":4,"thumbs":{"fs_id":8},)"
         R"("server_filename":"a \"cursor\":9 ] } [.mkv"}],"x":{"cursor":11}})",
         true,
         3,
         {4}},
        {"the last of a repeated key",
         R"({"has_more":1,"cursor":5,"list":[{"fs_id":1}],"cursor":7})",
         true,
         7,
         {1}},
        {"an escaped key is not matched",
         R"({"has_more":1,"curs\u006fr":5,"list":[]})",
         true,
         std::nullopt,
         {}},
        {"entries without an integer id",
         R"({"list":[{"fs_id":"5"},{"path":"/b"},[1],"c",{"fs_id":-2}]})",
         true,
         std::nullopt,
         {-2}},
        {"an empty object", "{}", true, std::nullopt, {}},
        {"cut short in the list", R"({"has_more":1,"cursor":1000,"list":[{"fs_id":1},{"fs_i)", false, {}, {}},
        {"cut short in a string", R"({"has_more":1,"cursor":1000,"list":[],"x":"ab\")", false, {}, {}},
        {"brackets that do not pair", R"({"has_more":1,"cursor":1000,"list":[{"fs_id":1}}})", false, {}, {}},
        {"a key without a value", R"({"has_more":1,"cursor":,"list":[]})", false, {}, {}},
        {"text after the object", R"({"has_more":1,"cursor":1000,"list":[]} {})", false, {}, {}},
        {"an array", R"([{"has_more":1,"cursor":1000}])", false, {}, {}},
        {"nothing", "", false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto hint = BaiduDriveAnswer::pageHint(Data(std::string_view(c.body)));
        // Must be an ASSERT, as the lines below read through the optional whenever the case
        // expects a hint.
        ASSERT_EQ(hint.has_value(), c.hint);
        if (!hint) continue;
        EXPECT_EQ(hint->nextCursor, c.next);
        EXPECT_EQ(hint->ids, c.ids);
        // Where the text is JSON without escaped keys, the parse reads the same cursor.
        auto parsed = json::parse(c.body, nullptr, false);
        if (!parsed.is_discarded() && std::string_view(c.body).find("\\u") == std::string_view::npos) {
            EXPECT_EQ(BaiduDriveAnswer::nextCursor(parsed), c.next);
        }
    }
    // An answer that came without a body gives no hint, just as an empty one does.
    EXPECT_FALSE(BaiduDriveAnswer::pageHint(std::nullopt));
}

TEST(BaiduDriveRecords, ServerErrorsTakeTheDrivesText) {
    // Shows the order of choice for the description: "message" first, then "code" if it is text,
    // then the body itself if it is not JSON. A numeric code gives nothing, and so do the bytes FF
    // FE, which are not valid UTF-8.
    struct Case {
        std::optional<std::string> body;
        std::optional<std::string> expected;
    } cases[] = {{R"({"message":"x","code":"y"})", "x"},  {R"({"code":"y"})", "y"},
                 {R"({"code":5})", std::nullopt},         {"plain words", "plain words"},
                 {std::string("\xff\xfe"), std::nullopt}, {std::nullopt, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.value_or("<none>"));
        auto body = c.body ? std::optional(Data(*c.body)) : std::nullopt;
        auto record = FileProviderBaiduDriveError::make(FileProviderHTTPErrorCode::notFound, "/a", body);
        EXPECT_EQ(record.serverDescription, c.expected);
        // The general description comes from the status code alone, so it is the same for every
        // body here; the drive's own text stays in serverDescription.
        EXPECT_EQ(record.description(), "Status 404: Not Found");
        // Goes through NSError and back, since that is the form in which callers receive it. The
        // path has to survive the trip.
        auto back = FileProviderHTTPError::from(record.nsError());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->path, "/a");
    }
}

// The first page holds 98 plain videos, one hidden and one unreadable entry, 100 in all, of which
// 98 are kept. If the provider compared the kept count with the limit of 100, it would take the
// page for the last one and lose z00000.mkv.
TEST_F(BaiduFixture, AFolderPagesThroughByTheRawEntryCount) {
    api->addFolder("/Films");
    api->addFiles("/Films", "m", 98);
    api->addFile("/Films/.hidden.mkv");
    // An "fs_id" given as text makes the record reader refuse the entry, yet it still takes up one
    // of the 100 places on the page.
    api->add({{"server_filename", "broken"}, {"path", "/Films/broken"}, {"fs_id", "not a number"}});
    api->addFiles("/Films", "z", 1); // the first entry of the second page
    auto provider = makeProvider();
    Listing listing;
    provider->contentsOfDirectory("/Films", listing.handler());
    auto [items, error] = listing.wait();
    EXPECT_FALSE(error);
    ASSERT_EQ(items.size(), 99u) << "98 + the second page's one; hidden and broken left out";
    EXPECT_EQ(items.back()->name(), "z00000.mkv");
    auto pages = calls(BaiduDriveFakeAPI::filePath, "list");
    ASSERT_EQ(pages.size(), 2u) << "the page of 100 entries leads on, though only 98 were kept";
    // Compares the query as a whole string, so the order of the parameters and the unescaped slash
    // in "dir" are fixed along with the values.
    EXPECT_EQ(pages[0].query,
              std::string("method=list&access_token=") + token + "&dir=/Films&start=0&limit=100");
    EXPECT_EQ(pages[1].queryItem("start"), "100");
    EXPECT_EQ(pages[0].header("Content-Type"), "application/json");

    // Changes the setting on the provider already in use, so it has to be taken up by the next
    // listing. The count becomes 98 + 1 hidden + 1 from the second page; the broken entry stays
    // out, as showing hidden files does not make it readable.
    provider->setShowHiddenFiles(true);
    Listing again;
    provider->contentsOfDirectory("/Films", again.handler());
    auto [all, error2] = again.wait();
    EXPECT_FALSE(error2);
    EXPECT_EQ(all.size(), 100u) << "the hidden entry too";
}

// A full page cannot tell whether more follows, as the folder listing goes by the number of
// entries. With 100 files the provider must ask again at start 100, and the empty page it gets
// there ends the listing without an error.
TEST_F(BaiduFixture, AFolderOfExactlyOnePageAsksForAnEmptySecond) {
    api->addFiles("/", "r", 100);
    auto provider = makeProvider();
    Listing listing;
    provider->contentsOfDirectory("", listing.handler());
    auto [items, error] = listing.wait();
    EXPECT_FALSE(error);
    EXPECT_EQ(items.size(), 100u);
    auto pages = calls(BaiduDriveFakeAPI::filePath, "list");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].queryItem("dir"), "/") << "the empty path is the root";
    EXPECT_EQ(pages[1].queryItem("start"), "100");
}

TEST_F(BaiduFixture, NamesWithQuerySignsListAsThemselves) {
    // Each name holds something that changes the meaning of a query if sent raw: a plus sign, "&"
    // with "=", a percent sign, a space, or characters outside ASCII. A folder looked up under a
    // wrong name would not bring back its one file.
    const std::vector<std::string> folders{"/a+b", "/a&b=c", "/100% sure", "/電影 2024"};
    for (const auto& folder : folders) {
        api->addFolder(folder);
        api->addFile(folder + "/x+y & z=%.mkv");
    }
    auto provider = makeProvider();
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder);
        Listing listing;
        provider->contentsOfDirectory(folder, listing.handler());
        auto [items, error] = listing.wait();
        EXPECT_FALSE(error);
        // The fake reads a bare "+" as a space, as the drive does.
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]->name(), "x+y & z=%.mkv");
        EXPECT_EQ(items[0]->path(), folder + "/x+y & z=%.mkv");
    }
    // The plus sign must go out as %2B, or the folder would be looked up as "/a b". The slash is
    // left as it is, and the "&" at the end of the search text shows that the value stops where it
    // should.
    EXPECT_NE(calls(BaiduDriveFakeAPI::filePath, "list")[0].query.find("dir=/a%2Bb&"), std::string::npos);
}

TEST_F(BaiduFixture, AFailedPageEndsTheListingWithItsError) {
    // Exactly 100 entries, the page limit, so that the listing goes on to ask for the second page,
    // where the failure waits.
    json firstPage{{"errno", 0}, {"list", json::array()}};
    for (int i = 0; i < 100; ++i)
        firstPage["list"].push_back({{"server_filename", "f" + std::to_string(i)},
                                     {"path", "/f" + std::to_string(i)},
                                     {"fs_id", i + 1}});
    struct Case {
        const char* label;
        DriveFake::Response second;
        std::function<void(const NSError&)> check;
    };
    std::vector<Case> cases{
        {"5xx", DriveFake::Response::withStatus(503, "busy"),
         [](const NSError& e) {
             // An HTTP status error carries the listed path as its domain and the status as its
             // code, unlike the cases below, which end in URL error codes or the URL error domain.
             EXPECT_EQ(e.domain, "/");
             EXPECT_EQ(e.code, 503);
         }},
        {"not JSON", DriveFake::Response::text("<html>gateway</html>"),
         [](const NSError& e) { EXPECT_EQ(e.code, NSURLErrorBadServerResponse); }},
        {"errno with 200", DriveFake::Response::json(R"({"errno":-9})"),
         [](const NSError& e) { EXPECT_EQ(e.code, NSURLErrorBadServerResponse); }},
        {"dropped", DriveFake::Response::dropped(),
         [](const NSError& e) { EXPECT_EQ(e.domain, NSURLErrorDomain); }},
    };
    auto provider = makeProvider();
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Scripted answers are handed out in order of arrival: the good page first, then the
        // failing one. The script is set anew for every case, while the provider is shared, so a
        // failed listing must not disturb the next one.
        fake->script("GET", BaiduDriveFakeAPI::filePath,
                     {DriveFake::Response::json(firstPage.dump()), c.second});
        Listing listing;
        provider->contentsOfDirectory("/", listing.handler());
        auto [items, error] = listing.wait();
        ASSERT_TRUE(error);
        c.check(*error);
        EXPECT_EQ(items.size(), 100u) << "the first page's files come with the error";
        // The request's query contains the access token, so an error text that quoted the URL
        // would give it away. The search covers all texts of the error, and the message prints
        // them if it fails.
        EXPECT_EQ(allTexts(*error).find(token), std::string::npos) << allTexts(*error);
    }
}

TEST_F(BaiduFixture, AProviderReleasedDuringAListingEndsItOnceAsCancelled) {
    fake->script("GET", BaiduDriveFakeAPI::filePath, {stalledJSON({{"errno", 0}, {"list", json::array()}})});
    auto provider = makeProvider();
    Listing listing;
    provider->contentsOfDirectory("/", listing.handler());
    // Makes sure the request is really under way before the provider goes. Without this wait the
    // release could come before the listing had sent anything, and the test would cover a
    // different case.
    ASSERT_TRUE(fake->waitForRequests(BaiduDriveFakeAPI::filePath, 1, std::chrono::seconds(30)));
    // Drops the test's own reference while the answer is still stalled. The completion must not
    // depend on the caller keeping the provider alive.
    provider.reset();
    // The answer is let go only after the provider was released, so a late success gets its chance
    // to arrive as a second completion; the count below must still be one.
    fake->releaseStalled();
    auto [items, error] = listing.wait();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, NSURLErrorCancelled);
    EXPECT_EQ(listing.count(), 1u);
}

TEST_F(BaiduFixture, AListingOverManyPagesKeepsTheDrivesOrderAndAsksForEachPageOnce) {
    api->addFolder("/Big");
    // 1050 files make ten full pages and one of 50, enough for several requests to overlap if
    // pages are asked for ahead.
    api->addFiles("/Big", "f", 1050);
    std::vector<std::string> expected;
    for (int i = 0; i < 1050; ++i) {
        char digits[16];
        // Five digits with leading zeros match the names that addFiles gives, such as f00000.mkv.
        std::snprintf(digits, sizeof digits, "%05d", i);
        expected.push_back(std::string("f") + digits + ".mkv");
    }
    auto provider = makeProvider();
    Listing listing;
    provider->contentsOfDirectory("/Big", listing.handler());
    auto [items, error] = listing.wait(120);
    EXPECT_FALSE(error);
    std::vector<std::string> names;
    for (const auto& item : items)
        names.push_back(item->name());
    // Compares the sequence and not just the set, so pages joined in the order of their arrival
    // would fail here.
    EXPECT_EQ(names, expected);
    std::vector<int> starts;
    for (const auto& page : calls(BaiduDriveFakeAPI::filePath, "list"))
        starts.push_back(std::stoi(page.queryItem("start").value_or("-1")));
    // Requests may reach the log in another order than their offsets, so they are sorted first.
    // They stay in a vector and not a set, because a page asked for twice must show as a
    // duplicate.
    std::sort(starts.begin(), starts.end());
    std::vector<int> each;
    // The expected offsets are 0, 100 and so on up to 1000, eleven in all. An offset of 1100 would
    // mean that the short page at 1000 did not stop the listing.
    for (int start = 0; start <= 1000; start += 100)
        each.push_back(start);
    EXPECT_EQ(starts, each) << "the short page of 50 ends it";
    EXPECT_EQ(listing.count(), 1u);
}

// The page after may already be on its way when a page turns out not to parse: the listing
// still fails, with the pages before it, and what came ahead is not added.
TEST_F(BaiduFixture, AMalformedMiddlePageFailsTheListingWhateverWasAskedForAhead) {
    auto first = videoPage("p", 100, 1).dump();
    auto full = videoPage("m", 100, 200).dump();
    auto balanced = full;
    // The text ends in "]}", so position size - 2 is just before the closing bracket of the list,
    // and the result ends in ",tru]}". The brackets still pair and all 100 ids can be read, so the
    // quick look may lead on to offset 200, while the real parse fails on the broken word.
    balanced.insert(balanced.size() - 2, ",tru"); // a full page of ids to a quick look
    struct Case {
        const char* label;
        std::string second;
    } cases[] = {{"balanced but not JSON", balanced}, {"cut short", full.substr(0, full.size() - 12)}};
    auto late = videoPage("late", 5, 5000).dump();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string second = c.second;
        // Answers by offset and not by order of arrival, since the page at 200 may be requested
        // before the one at 100 has been parsed. The texts are captured by value because the route
        // may be called after this round's locals are gone.
        fake->route("GET", BaiduDriveFakeAPI::filePath, [first, second, late](const DriveFake::Request& r) {
            auto start = r.queryItem("start").value_or("");
            if (start == "0") return DriveFake::Response::json(first);
            if (start == "100") return DriveFake::Response::json(second);
            return DriveFake::Response::json(late);
        });
        auto provider = makeProvider();
        Listing listing;
        provider->contentsOfDirectory("/", listing.handler());
        auto [items, error] = listing.wait();
        ASSERT_TRUE(error) << "a listing that missed a page must not look complete";
        EXPECT_EQ(error->code, NSURLErrorBadServerResponse);
        // Only the first page counts: neither the "m" entries of the broken page nor the five
        // "late" ones may be added, even though an answer for them may already be in hand.
        ASSERT_EQ(items.size(), 100u);
        EXPECT_EQ(items.front()->name(), "p0.mkv");
        EXPECT_EQ(items.back()->name(), "p99.mkv");
        EXPECT_EQ(listing.count(), 1u);
    }
}

// A quick look that counts a full page the parse reads otherwise (here a second, escaped "list"
// key the parse takes, the last of two) does not decide: the page asked for ahead (whose answer
// stalls) is cancelled, and the listing ends without waiting for it.
TEST_F(BaiduFixture, APageAskedForAheadIsCancelledWhenTheParseEndsTheListing) {
    auto first = videoPage("p", 100, 1).dump();
    auto shortList = videoPage("q", 3, 500)["list"].dump();
    first.pop_back();
    first += R"(,"l\u0069st":)" + shortList + "}";
    fake->route("GET", BaiduDriveFakeAPI::filePath, [first](const DriveFake::Request& r) {
        // Offset 0 gets the two-faced page; any other offset stalls. A listing that waited for the
        // page it had asked for ahead would therefore not finish within the wait below.
        if (r.queryItem("start").value_or("") == "0") return DriveFake::Response::json(first);
        return stalledJSON(videoPage("ahead", 100, 1000));
    });
    auto provider = makeProvider();
    Listing listing;
    provider->contentsOfDirectory("/", listing.handler());
    auto [items, error] = listing.wait();
    EXPECT_FALSE(error);
    std::vector<std::string> names;
    for (const auto& item : items)
        names.push_back(item->name());
    // Three entries are fewer than the limit, so by the parsed page the listing is over. The "p"
    // names belong to the list that the parser overwrote and must not appear.
    EXPECT_EQ(names, (std::vector<std::string>{"q0.mkv", "q1.mkv", "q2.mkv"}));
    // The page asked for ahead may be cancelled before it reaches the fake: only its answer,
    // which never comes while the listing runs, would show a listing that waited for it.
    fake->releaseStalled();
    Listing again; // a later listing, after the dropped answer was given its chance to arrive
    provider->contentsOfDirectory("/", again.handler());
    again.wait();
    EXPECT_EQ(listing.count(), 1u);
}

TEST_F(BaiduFixture, AnItemIsReadByItsFileId) {
    // The name has both a space and a plus sign, but the lookup goes by the id, so the path must
    // come back from the answer unchanged.
    auto id = api->addFile("/Films/a b+c.mkv", {{"md5", "d41d8"}, {"size", 4096}});
    api->setDownload("/Films/a b+c.mkv", "http://127.0.0.1:1/unused");
    auto provider = makeProvider();
    Item item;
    provider->attributesOfItem(std::to_string(id), item.handler());
    auto [file, error] = item.wait();
    EXPECT_FALSE(error);
    ASSERT_TRUE(file);
    // The item comes as the general file type; callers that need the drive's own fields rely on
    // the object really being the Baidu kind.
    EXPECT_TRUE(dynamic_cast<BaiduDriveFileObject*>(file.get()));
    EXPECT_EQ(file->path(), "/Films/a b+c.mkv");
    EXPECT_EQ(file->size(), 4096);
    EXPECT_EQ(file->contentHash(), "d41d8");
    EXPECT_EQ(file->resourceIdentifier(), std::to_string(id));
    EXPECT_TRUE(file->downloadURL());
    EXPECT_EQ(file->thumbnailLink(), fake->url("/thumb/" + std::to_string(id) + "?size=c850"));
    // Uses at() so that a missing request throws and fails the test instead of reading past the
    // end of an empty vector.
    auto request = calls(BaiduDriveFakeAPI::multimediaPath, "filemetas").at(0);
    // A find result of 0 means the query starts with this text, which fixes the order of the
    // method, the token and the ids.
    EXPECT_EQ(request.query.find(std::string("method=filemetas&access_token=") + token + "&fsids="), 0u);
    // The endpoint takes a list of ids, so even a single one is sent as a JSON array: id 7 would
    // go out as "[7]".
    EXPECT_EQ(request.queryItem("fsids"), "[" + std::to_string(id) + "]");
    EXPECT_NE(request.query.find("&needmedia=1&dlink=1&thumb=1"), std::string::npos);

    // Answers without the item are failures, never an empty success.
    struct Case {
        const char* label;
        std::optional<DriveFake::Response> answer; // none: the fake's own for an unknown id
        std::string domain;
        long code;
    };
    std::vector<Case> cases{
        {"unknown id", std::nullopt, BaiduDriveAnswer::apiErrorDomain, 42213},
        {"not JSON", DriveFake::Response::text("oops"), NSURLErrorDomain, NSURLErrorBadServerResponse},
        {"empty list", DriveFake::Response::json(R"({"errno":0,"list":[]})"), NSURLErrorDomain,
         NSURLErrorBadServerResponse},
        {"refused entry", DriveFake::Response::json(R"({"errno":0,"list":[{"path":"/x"}]})"),
         NSURLErrorDomain, NSURLErrorBadServerResponse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Without a scripted answer the request falls through to the fake's own handling of the
        // id, which is how the first case gets the drive's API error and not a URL error.
        if (c.answer) fake->script("GET", BaiduDriveFakeAPI::multimediaPath, {*c.answer});
        Item failing;
        provider->attributesOfItem("1", failing.handler());
        auto [none, failure] = failing.wait();
        // A failure brings no file at all, so a caller cannot mistake a half-read entry for a
        // result.
        EXPECT_FALSE(none);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->domain, c.domain);
        EXPECT_EQ(failure->code, c.code);
    }
}

TEST_F(BaiduFixture, WithoutATokenEveryCallFailsAndSendsNothing) {
    // Three providers are put through the same calls: one made with no credential, one from
    // makeProvider(""), and one restored from an archive. The last starts from a provider that did
    // have a token, to show that archiving loses it.
    auto provider = BaiduDriveFileProvider::make(std::nullopt);
    auto empty = makeProvider("");
    auto cached = makeProvider();
    // Sets a plain option before archiving, so the restored provider proves that settings survive
    // even though the token does not.
    cached->setUseCache(true);
    auto archived = cached->encode();
    EXPECT_EQ(archived.count("credential") ? std::get<std::string>(archived.at("credential")) : "", "")
        << "the token stays out of the archive";
    auto decoded = BaiduDriveFileProvider::decode(archived);
    EXPECT_TRUE(decoded->useCache());
    // The calls cover listing, lookup, scan, removal, reachability, user info and streaming. Each
    // must still report through its own handler, since a caller waiting on one that stayed silent
    // would hang.
    for (const auto& p : {provider, empty, decoded}) {
        Listing listing;
        p->contentsOfDirectory("/", listing.handler());
        EXPECT_EQ(std::get<1>(listing.wait())->code, NSURLErrorUserAuthenticationRequired);
        Item item;
        p->attributesOfItem("1", item.handler());
        EXPECT_EQ(std::get<1>(item.wait())->code, NSURLErrorUserAuthenticationRequired);
        Done search;
        // No find can come from a scan that fails at the start, so none is listened for; the
        // completion handler alone carries the error.
        p->searchVideos("/", std::nullopt, nullptr, search.handler());
        EXPECT_EQ(std::get<0>(search.wait())->code, NSURLErrorUserAuthenticationRequired);
        Done removal;
        p->removeItem("/a.mkv", removal.handler());
        EXPECT_EQ(std::get<0>(removal.wait())->code, NSURLErrorUserAuthenticationRequired);
        Calls<bool, std::optional<NSError>> reach;
        p->isReachable(reach.handler());
        EXPECT_EQ(std::get<1>(reach.wait())->code, NSURLErrorUserAuthenticationRequired);
        Calls<std::optional<ThirdPartyCloudUserInfo>, std::optional<NSError>> user;
        p->getUserInfo(user.handler());
        EXPECT_EQ(std::get<1>(user.wait())->code, NSURLErrorUserAuthenticationRequired);
        Calls<std::optional<URL>, std::optional<NSError>> stream;
        p->getStreamingURL("/a.mkv", "M3U8_AUTO_720", std::nullopt, stream.handler());
        EXPECT_EQ(std::get<1>(stream.wait())->code, NSURLErrorUserAuthenticationRequired);
    }
    // Looks at the log once for all three providers, after every call has completed, so a request
    // sent by any of them would show.
    EXPECT_TRUE(fake->requests().empty());
}

TEST_F(BaiduFixture, CallsWithoutARequestOnThisDriveAreUnsupported) {
    auto provider = makeProvider();
    // Checks the domain together with the code, as a code has a meaning only within its domain.
    auto unsupported = [](const std::optional<NSError>& e) {
        return e && e->domain == NSCocoaErrorDomain && e->code == NSFeatureUnsupportedError;
    };
    // One recorder per call, so a completion that went missing can be told from one that another
    // call made twice.
    std::vector<Done> done(6);
    provider->create("New", "/", done[0].handler());
    provider->copyItem("/a.mkv", "/b.mkv", false, done[1].handler());
    provider->deleteItem("/a.mkv", done[2].handler());
    provider->writeContents("/a.txt", Data(std::string("x")), false, false, done[3].handler());
    // This copyItem overload takes a local file URL as its source, which makes it an upload and
    // not a copy within the drive.
    provider->copyItem(*URL::string("file:///tmp/a"), "/a", false, done[4].handler());
    provider->contents("/a.mkv", 0, -1, nullptr, nullptr, done[5].handler());
    for (auto& d : done)
        EXPECT_TRUE(unsupported(std::get<0>(d.wait())));
    Listing search;
    provider->searchFiles("/", true, std::string("a"), nullptr, search.handler());
    EXPECT_TRUE(unsupported(std::get<1>(search.wait())));
    // This call has no error argument, so a null volume is its only way to say that nothing is
    // known.
    Calls<std::shared_ptr<VolumeObject>> storage;
    provider->storageProperties(storage.handler());
    EXPECT_FALSE(std::get<0>(storage.wait()));
    // copy() returns its result directly, and here that is null, so callers must check it before
    // use.
    EXPECT_FALSE(provider->copy());
    EXPECT_TRUE(fake->requests().empty());
}

TEST_F(BaiduFixture, AScanReportsEveryFindOnceThroughTheDrivesOwnWalk) {
    api->addFolder("/Lib");
    // 2300 videos need three pages of 1000. The expected 2303 finds are these plus e01.mp4,
    // tvshow.nfo and poster.jpg; the hidden video, holiday.jpg and notes.txt lie in the scanned
    // tree but are left out, and outside.mkv lies beyond it.
    api->addFiles("/Lib", "v", 2300);
    api->addFolder("/Lib/Show+1");
    api->addFile("/Lib/Show+1/e01.mp4");
    api->addFile("/Lib/Show+1/tvshow.nfo");
    api->addFile("/Lib/Show+1/poster.jpg");
    api->addFile("/Lib/Show+1/holiday.jpg");
    api->addFile("/Lib/Show+1/notes.txt");
    api->addFile("/Lib/.secret.mkv");
    api->addFile("/Other/outside.mkv");
    auto provider = makeProvider();
    Finds finds;
    Done done;
    provider->searchVideos("/Lib", std::nullopt, finds.handler(), done.handler());
    auto [error] = done.wait(120);
    EXPECT_FALSE(error);
    auto seen = finds.all();
    EXPECT_EQ(seen.size(), 2303u);
    // ASSERT stops at the first name with a wrong count; otherwise one fault could print a failure
    // for each of the 2303 names.
    for (const auto& [name, count] : seen)
        ASSERT_EQ(count, 1) << name;
    EXPECT_TRUE(seen.count("e01.mp4") && seen.count("tvshow.nfo") && seen.count("poster.jpg"));
    EXPECT_FALSE(seen.count(".secret.mkv") || seen.count("holiday.jpg") || seen.count("outside.mkv"));
    auto pages = calls(BaiduDriveFakeAPI::multimediaPath, "listall");
    ASSERT_EQ(pages.size(), 3u);
    std::set<std::string> starts;
    // A set, because the pages may be requested out of order. Together with the count of three
    // above, three distinct offsets also prove that no page was requested twice.
    for (const auto& page : pages)
        starts.insert(page.queryItem("start").value_or(""));
    EXPECT_EQ(starts, (std::set<std::string>{"0", "1000", "2000"}));
    EXPECT_EQ(pages[0].queryItem("limit"), "1000");
    // Recursion is left to the drive, so the subfolder's files arrive in the same run of pages and
    // need no request of their own.
    EXPECT_EQ(pages[0].queryItem("recursion"), "1");
    EXPECT_FALSE(provider->isSearchVideo());

    bool logged = false;
    // The log may hold other lines as well, so the one that matters is searched for by its full
    // text and must have been found at least once.
    for (const auto& line : logLines())
        if (line.text == "get contents of baidu folder: /Lib") {
            logged = true;
            EXPECT_EQ(line.level, ProviderLogLevel::debug);
            EXPECT_TRUE(line.sensitive) << "the path is the user's";
        }
    EXPECT_TRUE(logged);
}

TEST_F(BaiduFixture, AScanWithAFailedPageCompletesWithItsError) {
    api->addFiles("/", "v", 1500);
    // Says that more follows at 1000, so the scan goes on to the page that fails. The "p" names
    // differ from the "v" files the fake really holds, and a total of exactly 1000 shows that none
    // of the latter were read after the failure.
    json first{{"errno", 0}, {"has_more", 1}, {"cursor", 1000}, {"list", json::array()}};
    for (int i = 0; i < 1000; ++i)
        first["list"].push_back({{"server_filename", "p" + std::to_string(i) + ".mkv"},
                                 {"path", "/p" + std::to_string(i) + ".mkv"},
                                 {"fs_id", i + 1}});
    fake->script("GET", BaiduDriveFakeAPI::multimediaPath,
                 {DriveFake::Response::json(first.dump()),
                  DriveFake::Response::withStatus(500, R"({"message":"down"})")});
    auto provider = makeProvider();
    Finds finds;
    Done done;
    provider->searchVideos("/", std::nullopt, finds.handler(), done.handler());
    auto [error] = done.wait();
    ASSERT_TRUE(error) << "a scan that missed part of the tree must not look complete";
    // Recovers the HTTP record from the NSError, which shows that both the status and the drive's
    // own message get through to the scan's caller.
    auto record = FileProviderHTTPError::from(*error);
    ASSERT_TRUE(record);
    EXPECT_EQ(static_cast<int>(record->code), 500);
    EXPECT_EQ(record->serverDescription, "down");
    EXPECT_EQ(finds.all().size(), 1000u) << "the first page's finds stand";
    EXPECT_EQ(done.count(), 1u);
}

TEST_F(BaiduFixture, AStoppedScanSendsNoFurtherPageAndStillCompletesOnce) {
    api->addFiles("/", "v", 2500);
    // Ten entries but a cursor of 1000: a scan goes by the cursor and not by the number of
    // entries, so a short page does not end it. A scan that goes on from here reads the fake's own
    // files from offset 1000.
    json first{{"errno", 0}, {"has_more", 1}, {"cursor", 1000}, {"list", json::array()}};
    for (int i = 0; i < 10; ++i)
        first["list"].push_back({{"server_filename", "s" + std::to_string(i) + ".mkv"},
                                 {"path", "/s" + std::to_string(i) + ".mkv"},
                                 {"fs_id", i + 1}});
    // Two scans wait for their first pages; one is stopped by its progress, then all by the call.
    fake->script("GET", BaiduDriveFakeAPI::multimediaPath, {stalledJSON(first), stalledJSON(first)});
    auto provider = makeProvider();
    Finds findsA, findsB;
    Done doneA, doneB;
    auto progressA = provider->searchVideos("/", std::nullopt, findsA.handler(), doneA.handler());
    provider->searchVideos("/", std::nullopt, findsB.handler(), doneB.handler());
    // Both first pages must be in flight before the cancel. If a scan were stopped before it had
    // sent its request, it would have no page left to report and the counts below would not hold.
    ASSERT_TRUE(fake->waitForRequests(BaiduDriveFakeAPI::multimediaPath, 2, std::chrono::seconds(30)));
    // Cancels only the first scan, through the progress object it returned; the second has to
    // carry on with the same provider.
    progressA->cancel();
    fake->releaseStalled();
    auto [errorA] = doneA.wait();
    auto [errorB] = doneB.wait(120);
    // Being stopped is not a failure, so the cancelled scan completes with no error, just like the
    // one that ran to its end.
    EXPECT_FALSE(errorA);
    EXPECT_FALSE(errorB);
    EXPECT_EQ(findsA.all().size(), 10u) << "the page in flight still reports";
    // The second scan has the 10 scripted finds and then the fake's files from offset 1000 to
    // 2499, which are 1500.
    EXPECT_EQ(findsB.all().size(), 10u + 1500u) << "stopping one scan does not stop the other";
    // Two first pages, one for each scan, and two more for the second scan at offsets 1000 and
    // 2000. A fifth request would mean that the cancelled scan had gone on.
    EXPECT_EQ(calls(BaiduDriveFakeAPI::multimediaPath, "listall").size(), 2u + 2u);

    // Empties the log so that the wait and the count below see only the requests of the third
    // scan.
    fake->clearLog();
    fake->script("GET", BaiduDriveFakeAPI::multimediaPath, {stalledJSON(first)});
    Finds findsC;
    Done doneC;
    provider->searchVideos("/", std::nullopt, findsC.handler(), doneC.handler());
    ASSERT_TRUE(fake->waitForRequests(BaiduDriveFakeAPI::multimediaPath, 1, std::chrono::seconds(30)));
    // Has to be read while the answer is stalled; once it is released, the scan may finish and
    // clear the flag at any moment.
    EXPECT_TRUE(provider->isSearchVideo());
    // Stops scans through the provider and not through a progress object. As above, the page in
    // flight still reports its ten finds, but the page its cursor points to is not asked for.
    provider->stopSearchingVideos();
    fake->releaseStalled();
    EXPECT_FALSE(std::get<0>(doneC.wait()));
    EXPECT_EQ(findsC.all().size(), 10u);
    EXPECT_EQ(fake->requestCount(BaiduDriveFakeAPI::multimediaPath), 1u);
    EXPECT_EQ(doneC.count(), 1u);
    EXPECT_FALSE(provider->isSearchVideo());
}

// The drive walks the tree itself. An answer whose walk comes back through a folder into its own
// subfolder repeats what it listed, page after page with cursors that do move on: the scan ends
// after the first page that brings nothing new, and reports each video once.
TEST_F(BaiduFixture, FoldersInsideEachOtherAreWalkedOnce) {
    // Takes the name from the part after the last slash, so "/A/B/b.mkv" is named "b.mkv". The id
    // is given separately, which lets the same folder appear under several paths.
    auto entry = [](const std::string& path, int64_t id, bool folder) {
        return json{{"server_filename", path.substr(path.rfind('/') + 1)},
                    {"path", path},
                    {"fs_id", id},
                    {"isdir", folder ? 1 : 0}};
    };
    std::vector<DriveFake::Response> pages;
    // The last entry closes the loop: /A/B/A has id 1, the same as /A. The four ids 1 to 4 are all
    // new on this page, and both videos are reported from here.
    pages.push_back(DriveFake::Response::json(json{
        {"errno", 0},
        {"has_more", 1},
        {"cursor", 5},
        {"list",
         {entry("/A", 1, true), entry("/A/a.mkv", 2, false), entry("/A/B", 3, true),
          entry("/A/B/b.mkv", 4, false),
          entry("/A/B/A", 1, true)}}}.dump()));
    std::string deeper = "/A/B/A";
    // Adds twenty more pages with cursors 10, 15 and so on up to 105. Each repeats the ids 1 to 4
    // under longer paths, so comparing paths would find every entry new; only the ids show that
    // the walk is going round.
    for (int k = 2; k < 22; ++k) {
        pages.push_back(DriveFake::Response::json(json{
            {"errno", 0},
            {"has_more", 1},
            {"cursor", 5 * k},
            {"list",
             {entry(deeper + "/a.mkv", 2, false), entry(deeper + "/B", 3, true),
              entry(deeper + "/B/b.mkv", 4, false),
              entry(deeper + "/B/A", 1, true)}}}.dump()));
        // The path grows by one turn of the loop: /A/B/A becomes /A/B/A/B/A.
        deeper += "/B/A";
    }
    fake->script("GET", BaiduDriveFakeAPI::multimediaPath, pages);
    auto provider = makeProvider();
    Finds finds;
    Done done;
    provider->searchVideos("/", std::nullopt, finds.handler(), done.handler());
    EXPECT_FALSE(std::get<0>(done.wait()));
    EXPECT_EQ(finds.all(), (std::map<std::string, int>{{"a.mkv", 1}, {"b.mkv", 1}}));
    // The second page has to be fetched to learn that it brings nothing new. Of the 21 scripted
    // pages no third is requested, so the scan must not ask ahead on the strength of a moving
    // cursor alone.
    EXPECT_EQ(calls(BaiduDriveFakeAPI::multimediaPath, "listall").size(), 2u);
    EXPECT_FALSE(provider->isSearchVideo());
}

TEST_F(BaiduFixture, AScanEndsAtACursorThatDoesNotMoveOn) {
    // `extra` is merged into an otherwise good page. The first request starts at 0, so a cursor of
    // 0 would ask for the same page again, without end if it were followed.
    struct Case {
        const char* label;
        json extra;
    } cases[] = {{"has_more without cursor", {{"has_more", 1}}},
                 {"cursor standing still", {{"has_more", 1}, {"cursor", 0}}},
                 {"has_more as text", {{"has_more", "1"}, {"cursor", 5}}}};
    auto provider = makeProvider();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The provider and the log are shared by the cases, so the log is emptied to make the
        // request count below that of one case.
        fake->clearLog();
        // The additional pair of braces makes "list" an array with one object in it; with one pair
        // fewer it would become the object itself.
        json page{{"errno", 0}, {"list", {{{"server_filename", "a.mkv"}, {"path", "/a.mkv"}, {"fs_id", 1}}}}};
        page.update(c.extra);
        fake->script("GET", BaiduDriveFakeAPI::multimediaPath, {DriveFake::Response::json(page.dump())});
        Finds finds;
        Done done;
        provider->searchVideos("/", std::nullopt, finds.handler(), done.handler());
        // An unusable cursor counts as the end of the walk and not as an error, and the page's own
        // find is still reported.
        EXPECT_FALSE(std::get<0>(done.wait()));
        EXPECT_EQ(finds.all().size(), 1u);
        EXPECT_EQ(fake->requestCount(BaiduDriveFakeAPI::multimediaPath), 1u);
    }
}

// Pages are asked for ahead of their reading, yet report in the drive's order, each entry once.
TEST_F(BaiduFixture, AScanOverManyPagesReportsInTheDrivesOrder) {
    api->addFolder("/Lib");
    // Six folders of 700 videos make 4200 finds over five pages. The page limit of 1000 does not
    // fall together with the folders, so a page can end in the middle of one and the order has to
    // hold across that seam.
    for (int show = 0; show < 6; ++show) {
        api->addFolder("/Lib/s" + std::to_string(show));
        api->addFiles("/Lib/s" + std::to_string(show), "s" + std::to_string(show) + "e", 700);
    }
    std::vector<std::string> expected;
    for (int show = 0; show < 6; ++show)
        for (int i = 0; i < 700; ++i) {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%05d", i);
            expected.push_back("s" + std::to_string(show) + "e" + digits + ".mkv");
        }
    auto provider = makeProvider();
    Finds finds;
    Done done;
    provider->searchVideos("/Lib", std::nullopt, finds.handler(), done.handler());
    EXPECT_FALSE(std::get<0>(done.wait(120)));
    // Equality with the full list checks the order, missing finds and repeated finds all at once.
    EXPECT_EQ(finds.inOrder(), expected);
    std::vector<std::string> starts;
    for (const auto& page : calls(BaiduDriveFakeAPI::multimediaPath, "listall"))
        starts.push_back(page.queryItem("start").value_or(""));
    // Sorts as text, which gives the same order as the numbers for these five values; duplicates
    // would stay visible.
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (std::vector<std::string>{"0", "1000", "2000", "3000", "4000"})) << "each page once";
    EXPECT_FALSE(provider->isSearchVideo());
}

// The next page may already be on its way when its answer turns out not to parse; the scan still
// fails as it did, with the finds before it, and what the page asked for early brings is unread.
TEST_F(BaiduFixture, AScanWithAMalformedPageFailsWhateverWasAskedForAhead) {
    struct Case {
        const char* label;
        std::string second;
    } cases[] = {
        {"balanced but not JSON",
         R"({"errno":0,"has_more":1,"cursor":2000,"list":[{"server_filename":"m.mkv","path":"/m.mkv","fs_id":900},tru]})"},
        {"cut short",
         R"({"errno":0,"has_more":1,"cursor":2000,"list":[{"server_filename":"m.mkv","path":"/m.mk)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fake->clearLog();
        auto first = videoPage("p", 1000, 1);
        first["has_more"] = 1;
        // Both the flag and the cursor are needed for the scan to go on to offset 1000, where the
        // broken answer waits.
        first["cursor"] = 1000;
        auto late = videoPage("late", 5, 5000);
        late["has_more"] = 0;
        std::string second = c.second;
        // Chosen by offset, because the page at 2000 may be asked for before the one at 1000 has
        // been parsed. In the balanced text the cursor 2000 can be read early; in the one cut
        // short no hint can be had.
        fake->route("GET", BaiduDriveFakeAPI::multimediaPath,
                    [first, second, late](const DriveFake::Request& r) {
                        auto start = r.queryItem("start").value_or("");
                        if (start == "0") return DriveFake::Response::json(first.dump());
                        if (start == "1000") return DriveFake::Response::json(second);
                        return DriveFake::Response::json(late.dump());
                    });
        auto provider = makeProvider();
        Finds finds;
        Done done;
        provider->searchVideos("/", std::nullopt, finds.handler(), done.handler());
        auto [error] = done.wait(60);
        ASSERT_TRUE(error) << "a scan that missed part of the tree must not look complete";
        EXPECT_EQ(error->domain, NSURLErrorDomain);
        EXPECT_EQ(error->code, NSURLErrorBadServerResponse);
        auto seen = finds.all();
        EXPECT_EQ(seen.size(), 1000u);
        // m.mkv stands in the broken page ahead of the fault, so its absence shows that such a
        // page is dropped whole and not used up to the point where it breaks. late0.mkv would come
        // from the page asked for ahead.
        EXPECT_FALSE(seen.count("m.mkv") || seen.count("late0.mkv"));
        EXPECT_EQ(done.count(), 1u);
        EXPECT_FALSE(provider->isSearchVideo());
    }
}

// A quick look that reads a cursor the parse does not (here an escaped key the parse reads as
// "cursor", the last of two) does not decide: the page the parse names is the one read.
TEST_F(BaiduFixture, ACursorSeenEarlyThatTheParseReadsOtherwiseIsNotTrusted) {
    auto first = videoPage("p", 3, 1).dump();
    // Drops the closing brace to append to the same object; the raw string then keeps the escape
    // in the last key. The quick look finds 1000, while the parser, which takes the last of two
    // equal keys, finds 2000.
    first.pop_back();
    first += R"(,"has_more":1,"cursor":1000,"curs\u006fr":2000})";
    auto wrong = videoPage("wrong", 3, 100);
    wrong["has_more"] = 0;
    auto right = videoPage("right", 3, 200);
    right["has_more"] = 0;
    fake->route("GET", BaiduDriveFakeAPI::multimediaPath, [first, wrong, right](const DriveFake::Request& r) {
        // Gives each cursor its own answer, so the names that come out tell which one was
        // followed. Any other offset fails with 500, which would surface as the scan's error.
        auto start = r.queryItem("start").value_or("");
        if (start == "0") return DriveFake::Response::json(first);
        if (start == "1000") return DriveFake::Response::json(wrong.dump());
        if (start == "2000") return DriveFake::Response::json(right.dump());
        return DriveFake::Response::withStatus(500, "{}");
    });
    auto provider = makeProvider();
    Finds finds;
    Done done;
    provider->searchVideos("/", std::nullopt, finds.handler(), done.handler());
    EXPECT_FALSE(std::get<0>(done.wait(60)));
    // The finds go straight from the first page to the one at 2000. The "wrong" page may have been
    // requested early, but nothing from it may be reported.
    EXPECT_EQ(finds.inOrder(), (std::vector<std::string>{"p0.mkv", "p1.mkv", "p2.mkv", "right0.mkv",
                                                         "right1.mkv", "right2.mkv"}));
    EXPECT_EQ(done.count(), 1u);
    EXPECT_FALSE(provider->isSearchVideo());
}

} // namespace

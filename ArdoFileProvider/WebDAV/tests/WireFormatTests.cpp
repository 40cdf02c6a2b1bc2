// Requests, PROPFIND bodies, multistatus reading and the error record, without a server.

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "ArdoFileProvider/WebDAV/DavResponse.h"
#include "ArdoFileProvider/WebDAV/FileProviderWebDavError.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "ArdoFileProvider/WebDAV/WebDavFileObject.h"

#include <gtest/gtest.h>

namespace K = URLResourceKeys;

namespace {

// Dereferenced straight away, so the literal has to be a valid address. The explicit port shows in
// the expected addresses whether host and port were carried over.
const URL base = *URL::string("http://dav.example.org:8080/dav/");

std::shared_ptr<WebDAVFileProvider> provider(std::optional<URLCredential> credential = std::nullopt,
                                             const std::string& address = "http://dav.example.org:8080/dav/") {
    auto made = WebDAVFileProvider::make(*URL::string(address), std::move(credential));
    EXPECT_TRUE(made);
    return made;
}

// The prefix comes with its colon, which is cut off for the declaration: D: gives xmlns:D. An
// empty prefix declares an unused x instead, leaving the elements in no namespace.
std::string multistatus(const std::string& responses, const std::string& prefix = "D:") {
    return "<?xml version=\"1.0\"?><" + prefix + "multistatus xmlns:" + (prefix.empty() ? "x" : prefix.substr(0, prefix.size() - 1)) +
           "=\"DAV:\">" + responses + "</" + prefix + "multistatus>";
}

// The status goes into the propstat, not directly under the response. props is pasted in
// unescaped, so it must be well-formed XML and carry its own prefix.
std::string response(const std::string& href, const std::string& props, const std::string& status = "HTTP/1.1 200 OK",
                     const std::string& p = "D:") {
    return "<" + p + "response><" + p + "href>" + href + "</" + p + "href><" + p + "propstat><" + p + "prop>" + props +
           "</" + p + "prop><" + p + "status>" + status + "</" + p + "status></" + p + "propstat></" + p + "response>";
}

std::vector<DavResponse> parse(const std::string& body, const std::optional<URL>& against = base) {
    return DavResponse::parse(Data(body), against);
}

} // namespace

TEST(WebDAVRequests, EachOperationHasItsMethodAddressAndHeaders) {
    using Op = FileOperationType;
    struct Case {
        Op operation;
        bool overwrite;
        const char* method;
        const char* address;
        std::optional<std::string> destination;
    };
    // A trailing slash makes create a folder: Movies/New/ goes out as MKCOL, Movies/a.txt as PUT.
    // A file: address on one side of a copy makes it a transfer: a local source gives PUT to the
    // remote target, a local target gives GET from the remote source. With both sides remote it is
    // COPY, and the server does the work. The upload carries a Destination as well, the download
    // none.
    const Case cases[] = {
        {Op::create("Movies/New/"), false, "MKCOL", "http://dav.example.org:8080/dav/Movies/New/", std::nullopt},
        {Op::create("Movies/a.txt"), false, "PUT", "http://dav.example.org:8080/dav/Movies/a.txt", std::nullopt},
        {Op::copy("file:///tmp/x.mkv", "Movies/x.mkv"), true, "PUT", "http://dav.example.org:8080/dav/Movies/x.mkv",
         "http://dav.example.org:8080/dav/Movies/x.mkv"},
        {Op::copy("Movies/x.mkv", "file:///tmp/x.mkv"), false, "GET", "http://dav.example.org:8080/dav/Movies/x.mkv",
         std::nullopt},
        {Op::copy("a b.mkv", "c.mkv"), true, "COPY", "http://dav.example.org:8080/dav/a%20b.mkv",
         "http://dav.example.org:8080/dav/c.mkv"},
        {Op::move("a.mkv", "Old/a.mkv"), false, "MOVE", "http://dav.example.org:8080/dav/a.mkv",
         "http://dav.example.org:8080/dav/Old/a.mkv"},
        {Op::modify("notes.txt"), false, "PUT", "http://dav.example.org:8080/dav/notes.txt", std::nullopt},
        {Op::remove("a.mkv"), false, "DELETE", "http://dav.example.org:8080/dav/a.mkv", std::nullopt},
        {Op::fetch("a.mkv"), false, "GET", "http://dav.example.org:8080/dav/a.mkv", std::nullopt},
    };
    auto dav = provider();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation.description() + " " + c.operation.source());
        URLRequest request = dav->request(c.operation, c.overwrite, {});
        EXPECT_EQ(request.httpMethod, c.method);
        ASSERT_TRUE(request.url);
        EXPECT_EQ(request.url->absoluteString(), c.address);
        EXPECT_EQ(request.value("Overwrite"), c.overwrite ? "T" : "F");
        EXPECT_EQ(request.value("Destination"), c.destination);
        // No timeout is passed to request, so 60 is what it sets by itself.
        EXPECT_EQ(request.timeoutInterval, 60);
    }
}

TEST(WebDAVRequests, DeleteAndLinkHaveNoRequest) {
    auto dav = provider();
    // remove in the table above becomes DELETE, while delete_ and link still return a request, but
    // one without an address. The missing url is the sign that there is nothing to send.
    EXPECT_FALSE(dav->request(FileOperationType::delete_("a.mkv"), false, {}).url);
    EXPECT_FALSE(dav->request(FileOperationType::link("a", "b"), false, {}).url);
}

TEST(WebDAVRequests, ThePasswordGoesUpFrontOnlyOverHTTPS) {
    // Both halves hold a colon because the Basic scheme splits user from password at the first
    // one. Sent unchanged, us:er would be read as the user us with a password beginning er, so the
    // user has to become user.
    URLCredential credential(std::string("us:er"), std::string("pa:ss"));
    auto plain = provider(credential);
    auto secure = provider(credential, "https://dav.example.org/dav");
    EXPECT_FALSE(plain->propfindRequest(base, "1", {}).value("Authorization"));
    EXPECT_FALSE(plain->request(FileOperationType::fetch("a"), false, {}).value("Authorization"));
    // The user loses its colons, the password keeps them; the token matches the header.
    std::string token = Data(std::string_view("user:pa:ss")).base64EncodedString();
    EXPECT_EQ(secure->propfindRequest(*secure->baseURL(), "1", {}).value("Authorization"), "Basic " + token);
    EXPECT_EQ(secure->webDavBasicAccessToken(), token);
    // The token does not depend on the scheme; just the sending of it does.
    EXPECT_EQ(plain->webDavBasicAccessToken(), token);
    // Without a credential the user and the password count as empty, so the token is the encoding
    // of a lone colon.
    EXPECT_EQ(provider()->webDavBasicAccessToken(), Data(std::string_view(":")).base64EncodedString());
    EXPECT_FALSE(provider(std::nullopt, "https://dav.example.org/")->propfindRequest(base, "0", {}).value("Authorization"));
}

TEST(WebDAVRequests, PropfindBodiesAskForTheKeysProperties) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<D:propfind xmlns:D=\"DAV:\">\n";
    EXPECT_EQ(WebDAVFileProvider::propfindBody({}).toString(), head + "<D:allprop/>\n</D:propfind>");
    // Neither key maps to a property, so nothing is left to ask for. The body then falls back to
    // allprop, the same as for an empty list, and not to an empty prop element.
    EXPECT_EQ(WebDAVFileProvider::propfindBody({K::nameKey, "unknown"}).toString(), head + "<D:allprop/>\n</D:propfind>");
    // The properties follow the order of the keys, and resourcetype is added at the end though no
    // key asked for it: the collection element inside it is what marks a folder.
    EXPECT_EQ(WebDAVFileProvider::propfindProperties(
                  {K::volumeTotalCapacityKey, K::volumeAvailableCapacityKey, K::creationDateKey}),
              "<D:prop><D:quota-used-bytes/><D:quota-available-bytes/><D:creationdate/><D:resourcetype/></D:prop>");
    // Two keys naming one property ask for it twice.
    EXPECT_EQ(WebDAVFileProvider::propfindProperties({K::fileResourceTypeKey, K::mimeTypeKey}),
              "<D:prop><D:getcontenttype/><D:getcontenttype/><D:resourcetype/></D:prop>");
    auto request = provider()->propfindRequest(base, "infinity", {}, 30);
    EXPECT_EQ(request.httpMethod, "PROPFIND");
    EXPECT_EQ(request.value("Depth"), "infinity");
    EXPECT_EQ(request.value("Content-Type"), "text/xml;charset=utf-8");
    EXPECT_EQ(request.timeoutInterval, 30);
}

TEST(WebDAVProviderMaking, OnlyHTTPAndHTTPSWithATrailingSlash) {
    EXPECT_FALSE(WebDAVFileProvider::make(*URL::string("ftp://host/dav/"), std::nullopt));
    // The scheme is matched without regard to case but kept as written. The added slash matters:
    // against /dav a relative name replaces dav, against /dav/ it goes below it.
    auto upper = WebDAVFileProvider::make(*URL::string("HTTPS://host/dav"), std::nullopt);
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->baseURL()->absoluteString(), "HTTPS://host/dav/");
    EXPECT_EQ(upper->type(), "WebDAV");
    EXPECT_EQ(upper->credentialType(), URLRequestAuthenticationType::digest);
}

TEST(WebDAVProviderMaking, TheArchiveKeepsNoSecretAndNeedsABaseURL) {
    auto dav = provider(URLCredential(std::string("user"), std::string("secret")));
    dav->setUseCache(true);
    auto archive = dav->encode();
    for (const auto& [key, value] : archive) {
        if (auto* text = std::get_if<std::string>(&value)) {
            EXPECT_EQ(text->find("secret"), std::string::npos) << key;
        }
    }
    auto decoded = WebDAVFileProvider::decode(archive);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->baseURL(), dav->baseURL());
    EXPECT_TRUE(decoded->useCache());
    EXPECT_EQ(decoded->credential()->user, "user");

    std::optional<NSError> failure;
    // The same archive decoded a moment ago, so the failure comes from the missing address. The
    // error pointer is optional, as the first decode shows.
    archive.erase("baseURL");
    EXPECT_FALSE(WebDAVFileProvider::decode(archive, &failure));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->localizedDescription(), "Base URL is not set.");
}

TEST(Multistatus, DialectsReadAlike) {
    // The empty prefix leaves the elements without a namespace and they still read, so names are
    // matched by their local part. The record's keys drop the prefix too: lp1:getcontentlength is
    // stored as getcontentlength.
    for (const std::string prefix : {"D:", "d:", "", "lp1:"}) {
        SCOPED_TRACE("prefix " + prefix);
        std::string p = prefix;
        std::string body = "<?xml version=\"1.0\"?><" + p + "multistatus xmlns:" + (p.empty() ? "x" : p.substr(0, p.size() - 1)) +
                           "=\"DAV:\">" + response("/dav/a.mkv", "<" + p + "getcontentlength>12</" + p + "getcontentlength>", "HTTP/1.1 200 OK", p) +
                           "</" + p + "multistatus>";
        auto records = parse(body);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].href.absoluteString(), "http://dav.example.org:8080/dav/a.mkv");
        EXPECT_EQ(records[0].status, 200);
        EXPECT_EQ(records[0].prop.at("getcontentlength"), "12");
    }
}

TEST(Multistatus, HrefsOfEveryShapeNameTheSameItem) {
    struct Case {
        const char* href;
        const char* expected;
    };
    // Scheme, host and port come from base whatever the href says: the https address on a foreign
    // host comes out as http on the provider's own host and port 8080. The path is taken from the
    // href, with spaces and accented bytes percent-encoded and existing escapes left alone, so "a
    // b" and "a%20b" give one address.
    const Case cases[] = {
        {"/dav/Movies/a%20b.mkv", "http://dav.example.org:8080/dav/Movies/a%20b.mkv"},
        {"/dav/Movies/a b.mkv", "http://dav.example.org:8080/dav/Movies/a%20b.mkv"},
        {"http://dav.example.org:8080/dav/Movies/a%20b.mkv", "http://dav.example.org:8080/dav/Movies/a%20b.mkv"},
        {"http://www.dav.example.org:8080/dav/Movies/a%20b.mkv", "http://dav.example.org:8080/dav/Movies/a%20b.mkv"},
        {"https://elsewhere.example.com/dav/Movies/a%20b.mkv", "http://dav.example.org:8080/dav/Movies/a%20b.mkv"},
        {"http://dav.example.org:8080/dav/Movies/a b.mkv", "http://dav.example.org:8080/dav/Movies/a%20b.mkv"},
        {"/dav/Films/caf%C3%A9.mkv", "http://dav.example.org:8080/dav/Films/caf%C3%A9.mkv"},
        {"/dav/Films/caf\xC3\xA9.mkv", "http://dav.example.org:8080/dav/Films/caf%C3%A9.mkv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href);
        auto records = parse(multistatus(response(c.href, "")));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].href.absoluteString(), c.expected);
    }
}

TEST(Multistatus, ChildrenGivenRelativeToTheFolderBecomeAbsolute) {
    // The bare name belongs to the folder of the first response. Resolved against base it would be
    // /dav/file.mkv, one level too high.
    auto records = parse(multistatus(response("/dav/Movies/", "") + response("file.mkv", "")));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].hrefString, "/dav/Movies/file.mkv");
    EXPECT_EQ(records[1].href.absoluteString(), "http://dav.example.org:8080/dav/Movies/file.mkv");
    // A response without an href is dropped; the others still count.
    records = parse(multistatus("<D:response><D:propstat/></D:response>" + response("/dav/b.mkv", "")));
    ASSERT_EQ(records.size(), 1u);
}

TEST(Multistatus, StatusAndPropertiesComeFromTheFirstPropstat) {
    std::string body = multistatus(
        "<D:response><D:href>/dav/a.mkv</D:href><D:status>HTTP/1.1 200 OK</D:status>"
        "<D:propstat><D:prop><D:displayname>A</D:displayname><D:displayname>B</D:displayname></D:prop>"
        "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>"
        "<D:propstat><D:prop><D:getetag>late</D:getetag></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
        "</D:response>"
        "<D:response><D:href>/dav/b.mkv</D:href><D:status>HTTP/1.1 423 Locked</D:status></D:response>"
        "<D:response><D:href>/dav/c.mkv</D:href><D:status>HTTP/1.1 OK</D:status></D:response>");
    auto records = parse(body);
    ASSERT_EQ(records.size(), 3u);
    // Three statuses compete here: 200 under the response, 404 in the first propstat, 200 in the
    // second. The first propstat wins.
    EXPECT_EQ(records[0].status, 404);
    // Of two values for one property in the same propstat the first is kept.
    EXPECT_EQ(records[0].prop.at("displayname"), "A");
    // The second propstat's properties are left out even though its status is 200.
    EXPECT_FALSE(records[0].prop.count("getetag"));
    // With no propstat, the status directly under the response is used.
    EXPECT_EQ(records[1].status, 423);
    EXPECT_FALSE(records[2].status) << "a status line of two parts gives no status";
}

TEST(Multistatus, ACollectionIsAFolderWhateverItsContentTypeSays) {
    // Both orders are tried because a content type read later could otherwise overwrite what the
    // collection element set.
    for (const std::string props :
         {"<D:getcontenttype>text/plain</D:getcontenttype><D:resourcetype><D:collection/></D:resourcetype>",
          "<D:resourcetype><D:collection/></D:resourcetype><D:getcontenttype>text/plain</D:getcontenttype>"}) {
        auto records = parse(multistatus(response("/dav/Folder/", props)));
        ASSERT_EQ(records.size(), 1u);
        auto file = WebDavFileObject::make(records[0], base);
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->isDirectory());
        EXPECT_EQ(file->value(K::mimeTypeKey), ResourceValue(std::string("httpd/unix-directory")));
        EXPECT_EQ(file->path(), "/Folder");
    }
}

TEST(Multistatus, BodiesThatAreNoXMLReadAsNothing) {
    for (const std::string body : {"", "<html><body>Login</body>", "not xml at all", "<a><b></a>"}) {
        // parse gives an empty list for an unreadable body just as for a multistatus without
        // responses. read gives no value for the unreadable one, which is how a caller tells them
        // apart.
        EXPECT_TRUE(parse(body).empty()) << body;
        EXPECT_FALSE(DavResponse::read(Data(body), base)) << body;
    }
    // A declared entity is never expanded.
    std::string hostile = "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
                          multistatus(response("/dav/a.mkv", "<D:displayname>&x;</D:displayname>"));
    auto records = parse(hostile);
    ASSERT_EQ(records.size(), 1u);
    // The property may be missing or present; either passes as long as no content of the local
    // file has come in. On Unix the entry for the root user in that file begins with root:.
    if (records[0].prop.count("displayname")) {
        EXPECT_EQ(records[0].prop.at("displayname").find("root:"), std::string::npos);
    }
}

TEST(WebDavFileObjects, PropertiesReadAsTheirAttributes) {
    auto make = [](const std::string& href, const std::string& props) {
        auto records = parse(multistatus(response(href, props)));
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? nullptr : WebDavFileObject::make(records[0], base);
    };
    auto file = make("/dav/Movies/a%20b.mkv",
                     "<D:getcontentlength>1234</D:getcontentlength><D:getetag>\"e1\"</D:getetag>"
                     "<D:getlastmodified>Thu, 17 Dec 2026 19:21:00 GMT</D:getlastmodified>"
                     "<D:creationdate>2026-12-17T19:21:00Z</D:creationdate>");
    ASSERT_TRUE(file);
    // No display name was sent, so the name is the last part of the href, with %20 decoded.
    EXPECT_EQ(file->name(), "a b.mkv");
    EXPECT_EQ(file->path(), "/Movies/a b.mkv");
    EXPECT_EQ(file->size(), 1234);
    EXPECT_EQ(file->entryTag(), "\"e1\"");
    ASSERT_TRUE(file->modifiedDate());
    // One instant in two formats, the HTTP date and ISO 8601, must compare equal. The assertion
    // before it matters, as two dates that both failed to parse would be equal too.
    EXPECT_EQ(file->modifiedDate(), file->creationDate());
    EXPECT_EQ(file->value(K::mimeTypeKey), ResourceValue(std::string("application/octet-stream")));
    EXPECT_TRUE(file->isRegularFile());
    EXPECT_TRUE(file->isVideo());
    EXPECT_FALSE(file->isHidden());
    EXPECT_FALSE(file->isReadOnly());

    struct Case {
        const char* href;
        const char* props;
        int64_t size;
        bool hidden;
        bool readOnly;
    };
    // A length that is no number reads as -1, the same as a missing one, while -5 is taken as it
    // stands, so an unknown size is not the sole negative value. A hidden or read-only flag counts
    // when it is 1; "true" and "no" do not count. A leading dot hides the file even where the flag
    // says 0.
    const Case cases[] = {
        {"/dav/x.mkv", "<D:getcontentlength>abc</D:getcontentlength>", -1, false, false},
        {"/dav/x.mkv", "<D:ishidden>1</D:ishidden>", -1, true, false},
        {"/dav/x.mkv", "<D:ishidden>true</D:ishidden>", -1, false, false},
        {"/dav/.x.mkv", "<D:ishidden>true</D:ishidden>", -1, true, false},
        {"/dav/.x.mkv", "<D:ishidden>0</D:ishidden>", -1, true, false},
        {"/dav/x.mkv", "<D:isreadonly>1</D:isreadonly>", -1, false, true},
        {"/dav/x.mkv", "<D:isreadonly>no</D:isreadonly>", -1, false, false},
        {"/dav/x.mkv", "<D:getcontentlength>-5</D:getcontentlength>", -5, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.href) + " " + c.props);
        auto item = make(c.href, c.props);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->size(), c.size);
        EXPECT_EQ(item->isHidden(), c.hidden);
        EXPECT_EQ(item->isReadOnly(), c.readOnly);
    }
}

TEST(WebDavFileObjects, NamesThatCannotNameALocalFileFallBackOrAreSkipped) {
    struct Case {
        const char* href;
        std::string displayName;
        std::optional<std::string> name;
    };
    // A display name that is a dot segment, holds a slash or holds a null byte is dropped in
    // favour of the last part of the href. The length 3 is passed to std::string because the
    // literal alone would end at the null byte and give just "a".
    const Case cases[] = {
        {"/dav/a.mkv", "Shown Name.mkv", "Shown Name.mkv"},
        {"/dav/a.mkv", "..", "a.mkv"},
        {"/dav/a.mkv", "../../etc/passwd", "a.mkv"},
        {"/dav/a.mkv", ".", "a.mkv"},
        {"/dav/a.mkv", std::string("a\0b", 3), "a.mkv"},
        // An encoded slash stays inside the name: one name, which climbs nowhere.
        {"/dav/..%2F..", "..", "..%2F.."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href);
        // Filled by hand and not parsed, since XML cannot carry a null byte.
        DavResponse record;
        record.href = *URL::string(c.href, base);
        record.prop["displayname"] = c.displayName;
        auto file = WebDavFileObject::make(record, base);
        if (!c.name) {
            EXPECT_FALSE(file);
            continue;
        }
        ASSERT_TRUE(file);
        EXPECT_EQ(file->name(), *c.name);
    }
}

TEST(WebDAVErrors, FailuresInsideAMultistatusFailTheOperation) {
    auto dav = provider();
    auto move = FileOperationType::move("a.mkv", "b.mkv");
    // The failure sits in the second response, behind a success, so looking at the first one alone
    // would miss it.
    std::string locked = multistatus(response("/dav/a.mkv", "", "HTTP/1.1 200 OK") +
                                     response("/dav/b.mkv", "", "HTTP/1.1 423 Locked"));
    auto error = dav->multiStatusError(move, Data(locked));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "FileProviderWebDavError");
    EXPECT_EQ(error->code, 423);
    EXPECT_EQ(error->localizedDescription(), "Status 423: Locked");
    auto record = FileProviderHTTPError::from(*error);
    ASSERT_TRUE(record);
    // The record names the operation's source, though b.mkv is the item that was locked. The
    // address below does the same.
    EXPECT_EQ(record->path, "a.mkv");
    EXPECT_EQ(record->serverDescription, locked);
    EXPECT_EQ(error->userInfo.at(NSURLErrorKey), "http://dav.example.org:8080/dav/a.mkv");

    auto odd = dav->multiStatusError(move, Data(multistatus(response("/dav/a.mkv", "", "HTTP/1.1 599 Odd"))));
    ASSERT_TRUE(odd);
    // 599 has no code of its own here, so the error gets 500 and keeps the original number in its
    // text.
    EXPECT_EQ(odd->code, 500);
    EXPECT_NE(odd->localizedDescription().find("599"), std::string::npos) << odd->localizedDescription();

    EXPECT_FALSE(dav->multiStatusError(move, Data(multistatus(response("/dav/a.mkv", "", "HTTP/1.1 204 No Content")))));
    EXPECT_FALSE(dav->multiStatusError(move, Data(multistatus(response("/dav/a.mkv", "", "HTTP/1.1 Locked")))));
}

TEST(WebDAVErrors, ServerErrorsCarryCodePathBodyAndAddress) {
    auto dav = provider();
    auto error = dav->serverError(FileProviderHTTPErrorCode::notFound, "Movies/x.mkv", Data(std::string_view("gone")));
    // The phrase comes from the code. The server's own text stays out of it and is kept in the
    // record.
    EXPECT_EQ(error.localizedDescription(), "Status 404: Not Found");
    EXPECT_EQ(FileProviderHTTPError::from(error)->serverDescription, "gone");
    EXPECT_EQ(error.userInfo.at(NSURLErrorKey), "http://dav.example.org:8080/dav/Movies/x.mkv");
    // A body that is not UTF-8 is left out.
    auto binary = dav->serverError(FileProviderHTTPErrorCode::notFound, "x", Data(std::string_view("\xff\xfe")));
    EXPECT_FALSE(FileProviderHTTPError::from(binary)->serverDescription);
}

TEST(WebDAVThumbnails, PreviewQueryAndSupport) {
    EXPECT_EQ(WebDAVFileProvider::previewQuery(std::nullopt), "?preview&size=64.0x64.0");
    EXPECT_EQ(WebDAVFileProvider::previewQuery(CGSize{120, 90}), "?preview&size=120.0x90.0");
    EXPECT_EQ(WebDAVFileProvider::previewQuery(CGSize{120.5, 0.1}), "?preview&size=120.5x0.1");
    auto host = provider(std::nullopt, "https://dav.teracloud.jp/dav/");
    EXPECT_TRUE(host->thumbnailOfFileSupported("Photos/photo.jpg"));
    // The extension is compared with its case, so JPG does not count as jpg.
    EXPECT_FALSE(host->thumbnailOfFileSupported("Photos/photo.JPG"));
    EXPECT_FALSE(host->thumbnailOfFileSupported("Photos/movie.mkv"));
    EXPECT_FALSE(provider()->thumbnailOfFileSupported("photo.png"));
    EXPECT_FALSE(host->propertiesOfFileSupported("photo.png"));
}

// A dot segment however it is spelt names the listed folder or one above it once resolved: such
// a response yields no record, and so no entry whose read or removal could reach the folder.
// Names that merely begin with dots, or hold an encoded slash between them, are names.
TEST(WebDAVMultistatus, DotSegmentsInAnyEncodingYieldNoRecord) {
    // The segment itself disqualifies an href, not where it leads: a/%2e%2e/b.mkv would resolve
    // back inside Movies and is dropped too. Mixed spellings such as .%2e decode to two dots, and
    // relative and absolute hrefs follow the same rule.
    const char* const skipped[] = {
        "/dav/Movies/%2e%2e",
        "/dav/Movies/%2E%2E/",
        "/dav/Movies/.%2e",
        "/dav/Movies/%2e.",
        "/dav/Movies/%2e",
        "/dav/Movies/%2E/",
        "/dav/Movies/..",
        "/dav/Movies/.",
        "/dav/Movies/%2e%2e/%2e%2e/escape.srt",
        "/dav/Movies/a/%2e%2e/b.mkv",
        "/dav/%2e%2e/etc/passwd",
        "%2e%2e",
        "Movies/%2e%2e/x.mkv",
        "http://dav.example.org:8080/dav/Movies/%2e%2e",
        "http://other.example.org/dav/Movies/%2e%2e",
    };
    for (const char* href : skipped) {
        SCOPED_TRACE(href);
        EXPECT_TRUE(parse(multistatus(response(href, ""))).empty());
    }
    struct Kept {
        const char* href;
        const char* path;
    };
    // Decoded, %2e%2e.mkv is three dots and mkv, an ordinary name. In ..%2F.. the slash stays
    // encoded, so it is one segment that equals neither dot form.
    const Kept kept[] = {
        {"/dav/Movies/%2e%2e.mkv", "/Movies/...mkv"},
        {"/dav/Movies/%2ehidden.mkv", "/Movies/.hidden.mkv"},
        {"/dav/Movies/..a", "/Movies/..a"},
        {"/dav/Movies/..%2F..", "/Movies/..%2F.."},
    };
    for (const auto& k : kept) {
        SCOPED_TRACE(k.href);
        auto records = parse(multistatus(response(k.href, "")));
        ASSERT_EQ(records.size(), 1u);
        auto file = WebDavFileObject::make(records[0], base);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->path(), k.path);
    }
}

// A name holding an encoded slash ("AC/DC" sent as AC%2FDC) is one name, never a folder and a
// file below it: the listing shows it with the slash still encoded, and its address, read back
// from its path for any later request, is the one the server gave.
TEST(WebDavFileObjects, AnEncodedSlashStaysInsideItsName) {
    auto dav = provider();
    struct Case {
        const char* href;
        const char* path;
        const char* address;
    };
    // An escaped slash stays as the server spelt it, small f included, while %20 in the same name
    // is decoded. Decoding the slash would make AC a folder, and an address built from that path
    // would then point to a different item.
    const Case cases[] = {
        {"/dav/Music/AC%2FDC.mkv", "/Music/AC%2FDC.mkv", "http://dav.example.org:8080/dav/Music/AC%2FDC.mkv"},
        {"/dav/Music/AC%2fDC%20live/", "/Music/AC%2fDC live",
         "http://dav.example.org:8080/dav/Music/AC%2fDC%20live"},
        {"http://dav.example.org:8080/dav/a%2F..%2Fb.mkv", "/a%2F..%2Fb.mkv",
         "http://dav.example.org:8080/dav/a%2F..%2Fb.mkv"},
        {"/dav/plain%20name.mkv", "/plain name.mkv", "http://dav.example.org:8080/dav/plain%20name.mkv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href);
        auto responses = parse(multistatus(response(c.href, "")));
        ASSERT_EQ(responses.size(), 1u);
        auto file = WebDavFileObject::make(responses[0], base);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->path(), c.path);
        // The name is what follows the last real slash of the path: AC%2FDC.mkv, not DC.mkv.
        EXPECT_EQ(file->name(), std::string(c.path).substr(std::string(c.path).rfind('/') + 1));
        // rfind with position 0 tests for a prefix, so an address may go on after the expected
        // text, as a folder's may with a final slash.
        EXPECT_EQ(dav->url(file->path()).absoluteString().rfind(c.address, 0), 0u)
            << dav->url(file->path()).absoluteString();
        EXPECT_EQ(file->url().absoluteString().rfind(c.address, 0), 0u) << file->url().absoluteString();
    }
}

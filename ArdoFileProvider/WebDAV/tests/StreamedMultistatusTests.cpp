// A multistatus body read piece by piece must give what the whole body gives, wherever the
// pieces are cut, and must give nothing where it cannot vouch for the body.

#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "ArdoFileProvider/WebDAV/DavResponse.h"
#include "ArdoFileProvider/WebDAV/DavResponseStream.h"
#include "ArdoFileProvider/WebDAV/WebDavFileObject.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <gtest/gtest.h>

namespace {

// Root-relative hrefs resolve against this host and port, and paths come out without the prefix:
// /dav/Shows/ becomes /Shows. Both readers get the same base, so it cannot cause a difference
// between them.
const std::optional<URL> base = URL::string("http://127.0.0.1:8080/dav/");

// As nginx answers a folder's listing.
const std::string nginxBody = R"(<?xml version="1.0" encoding="utf-8" ?>
<D:multistatus xmlns:D="DAV:">
<D:response>
<D:href>/dav/Shows/</D:href>
<D:propstat>
<D:prop>
<D:displayname>Shows</D:displayname>
<D:getlastmodified>Tue, 29 Dec 2026 13:03:20 GMT</D:getlastmodified>
<D:resourcetype><D:collection/></D:resourcetype>
<D:lockdiscovery/>
<D:supportedlock>
</D:supportedlock>
</D:prop>
<D:status>HTTP/1.1 200 OK</D:status>
</D:propstat>
</D:response>
<D:response>
<D:href>/dav/Shows/Sub%20&amp;amp/</D:href>
<D:propstat>
<D:prop>
<D:displayname>Sub &amp;amp</D:displayname>
<D:getlastmodified>Tue, 29 Dec 2026 13:03:20 GMT</D:getlastmodified>
<D:resourcetype><D:collection/></D:resourcetype>
<D:lockdiscovery/>
</D:prop>
<D:status>HTTP/1.1 200 OK</D:status>
</D:propstat>
</D:response>
<D:response>
<D:href>/dav/Shows/Episode%201.mkv</D:href>
<D:propstat>
<D:prop>
<D:displayname>Episode 1.mkv</D:displayname>
<D:getcontentlength>2</D:getcontentlength>
<D:getlastmodified>Tue, 29 Dec 2026 13:03:20 GMT</D:getlastmodified>
<D:resourcetype></D:resourcetype>
</D:prop>
<D:status>HTTP/1.1 200 OK</D:status>
</D:propstat>
</D:response>
</D:multistatus>
)";

// Apache's dialect, with what else a body may carry between and inside the responses:
// namespace attributes, comments, processing instructions, CDATA, character references,
// a relative href, a child of the root that is no response, and a self-closed response.
const std::string apacheBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<!-- listing -->\r\n"
    "<D:multistatus xmlns:D=\"DAV:\" note='a > b'>\r\n"
    "<D:responsedescription>partial &amp; more</D:responsedescription>\r\n"
    "<D:response xmlns:lp2=\"http://apache.org/dav/props/\" xmlns:lp1=\"DAV:\">\r\n"
    "<D:href>/dav/Films/</D:href>\r\n"
    "<D:propstat><D:prop>\r\n"
    "<lp1:resourcetype><D:collection/></lp1:resourcetype>\r\n"
    "<lp1:getetag>\"1000-663c53d5bdcc1\"</lp1:getetag>\r\n"
    "<D:supportedlock><D:lockentry><D:lockscope><D:exclusive/></D:lockscope>"
    "</D:lockentry></D:supportedlock>\r\n"
    "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>\r\n"
    "</D:response>\r\n"
    "<?pi between responses?>\r\n"
    "<D:response xmlns:lp1=\"DAV:\">\r\n"
    "<D:href>caf&#xE9; &lt;1&gt;.mkv</D:href>\r\n"
    "<D:propstat><D:prop>\r\n"
    "<lp1:getcontentlength>12345678901</lp1:getcontentlength>\r\n"
    "<D:displayname><![CDATA[Caf\xC3\xA9 <1>]]></D:displayname>\r\n"
    "<!-- a <comment> with </tags> -->\r\n"
    "<lp1:getlastmodified>Mon, 28 Dec 2026 10:00:00 GMT</lp1:getlastmodified>\r\n"
    "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>\r\n"
    "</D:response>\r\n"
    "<D:response/>\r\n"
    "</D:multistatus >\r\n"
    "<!-- done -->\r\n";

// Builds the file object for both readers, so a mismatch points to the parsing. The record is
// moved from, so the caller's one is spent afterwards.
std::shared_ptr<FileObject> makeFile(DavResponse& record) {
    return WebDavFileObject::make(std::move(record), base);
}

// What a listing shows of a file.
std::string describe(const FileObject& file) {
    // A missing date prints as a dash. A present one is cut to whole seconds since 1970, so 28 Dec
    // 2026 10:00:00 GMT prints as 1798452000.
    auto modified = file.modifiedDate();
    return file.path() + " | " + file.name() + " | " + std::to_string(file.size()) + " | " +
           (file.isDirectory() ? "d" : "f") + " | " + file.url().absoluteString() + " | " +
           (modified ? std::to_string(static_cast<int64_t>(modified->secondsSince1970)) : "-");
}

std::vector<std::string> describe(const std::vector<std::shared_ptr<FileObject>>& files) {
    std::vector<std::string> lines;
    for (const auto& file : files)
        lines.push_back(describe(*file));
    return lines;
}

// The whole body's reading, which the stream must match.
std::vector<std::string> wholeReading(const std::string& body) {
    std::vector<std::shared_ptr<FileObject>> files;
    // The reader lends its record to the callback by reference, and makeFile empties it. A record
    // that makes no file object is passed over.
    bool readable = DavResponse::readEach(Data(body), base, [&](DavResponse& record) {
        if (auto file = makeFile(record)) files.push_back(file);
    });
    EXPECT_TRUE(readable);
    return describe(files);
}

// Feeds the pieces in order and then states how long the body was. No value means the stream
// refused the body; an empty list means a readable body with no entries, so callers must test the
// optional before the list. The views must point into a body that outlives the call.
std::optional<std::vector<std::string>> streamed(const std::vector<std::string_view>& pieces,
                                                 size_t bodyBytes) {
    DavResponseStream stream(base, makeFile);
    for (auto piece : pieces)
        stream.append(piece);
    auto files = stream.finish(bodyBytes);
    if (!files) return std::nullopt;
    return describe(*files);
}

std::optional<std::vector<std::string>> streamedInTwo(std::string_view body, size_t cut) {
    return streamed({body.substr(0, cut), body.substr(cut)}, body.size());
}

// The last piece may be shorter: ten bytes in threes go as 3, 3, 3 and 1. The size must not be
// zero, or the loop would not advance. An empty body gives no pieces, so finish runs without an
// append before it.
std::optional<std::vector<std::string>> streamedInPiecesOf(std::string_view body, size_t size) {
    std::vector<std::string_view> pieces;
    for (size_t at = 0; at < body.size(); at += size)
        pieces.push_back(body.substr(at, size));
    return streamed(pieces, body.size());
}

// A listing large enough for several batches on the queue.
std::string largeBody(size_t count) {
    std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<D:multistatus xmlns:D=\"DAV:\">\n";
    // The folder itself comes first, so a count of 3000 gives 3001 entries.
    body += "<D:response><D:href>/dav/big/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/>"
            "</D:resourcetype></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n";
    // The index goes into the href, the name and the length, so an entry that is lost, doubled or
    // out of place changes the described list. With 3000 files the body is about 1.1 million
    // bytes.
    for (size_t i = 0; i < count; ++i)
        body +=
            "<D:response>\n<D:href>/dav/big/Episode%20" + std::to_string(i) +
            ".mkv</D:href>\n<D:propstat>\n<D:prop>\n<D:displayname>Episode " + std::to_string(i) +
            ".mkv</D:displayname>\n<D:getcontentlength>" + std::to_string(i) +
            "</D:getcontentlength>\n<D:getlastmodified>Tue, 29 Dec 2026 13:03:20 GMT</D:getlastmodified>\n"
            "<D:resourcetype></D:resourcetype>\n<D:lockdiscovery/>\n</D:prop>\n<D:status>HTTP/1.1 200 "
            "OK</D:status>\n</D:propstat>\n</D:response>\n";
    return body + "</D:multistatus>\n";
}

} // namespace

TEST(StreamedMultistatus, EveryCutReadsAsTheWholeBody) {
    for (const std::string* body : {&nginxBody, &apacheBody}) {
        auto expected = wholeReading(*body);
        // Guards the comparison: if the whole reader found next to nothing, equal results would
        // prove little.
        ASSERT_GE(expected.size(), 2u);
        for (size_t cut = 0; cut <= body->size(); ++cut) {
            auto got = streamedInTwo(*body, cut);
            ASSERT_TRUE(got) << "cut at " << cut << " of\n" << *body;
            ASSERT_EQ(*got, expected) << "cut at " << cut;
        }
        // The loop above tries one boundary at a time. Single bytes put boundaries inside the
        // tags, entities and multi-byte characters all in one run, so the parse state has to
        // survive from one append to the next.
        auto byteByByte = streamedInPiecesOf(*body, 1);
        ASSERT_TRUE(byteByByte);
        EXPECT_EQ(*byteByByte, expected);
    }
}

TEST(StreamedMultistatus, EntitiesCharacterReferencesAndCDATAReadAsWritten) {
    auto got = streamedInPiecesOf(apacheBody, 3);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 2u) << "the self-closed response has no href";
    // The folder has neither a length nor a date, which read as -1 and a dash. Its final slash is
    // gone from both path and address.
    EXPECT_EQ((*got)[0], "/Films | Films | -1 | d | http://127.0.0.1:8080/dav/Films | -");
    // The relative href resolves against the folder named by the first response. Path and address
    // come from the href, the name from the display name in CDATA, hence the capital C in one and
    // not the other. The length needs more than 32 bits.
    EXPECT_EQ((*got)[1], "/Films/caf\xC3\xA9 <1>.mkv | Caf\xC3\xA9 <1> | 12345678901 | f | "
                         "http://127.0.0.1:8080/dav/Films/caf%C3%A9%20%3C1%3E.mkv | 1798452000");
    got = streamedInPiecesOf(nginxBody, 5);
    ASSERT_TRUE(got);
    // The inner find gives the first separator and the outer one the second, so the prefix holds
    // just path and name. The ampersand is unescaped once: what remains is the literal text &amp,
    // which must not be unescaped again.
    EXPECT_EQ((*got)[1].substr(0, (*got)[1].find(" | ", (*got)[1].find(" | ") + 3)),
              "/Shows/Sub &amp | Sub &amp");
}

TEST(StreamedMultistatus, ALargeListingReadInBatchesKeepsTheServersOrder) {
    std::string body = largeBody(3000);
    auto expected = wholeReading(body);
    ASSERT_EQ(expected.size(), 3001u);
    // Pieces as the session hands them over, pieces that cut every tag, and cuts around
    // where batches end.
    for (size_t size : {size_t(16384), size_t(7), size_t(65536), body.size()}) {
        auto got = streamedInPiecesOf(body, size);
        ASSERT_TRUE(got) << size;
        EXPECT_EQ(*got, expected) << size;
    }
    // With 20 bytes left the cut falls inside the last response's end tag, as the root's end tag
    // and its newline take 17. With one byte left the second piece is just that newline.
    for (size_t cut : {size_t(65535), size_t(65536), size_t(65537), body.size() - 20, body.size() - 1}) {
        auto got = streamedInTwo(body, cut);
        ASSERT_TRUE(got) << cut;
        EXPECT_EQ(*got, expected) << cut;
    }
}

TEST(StreamedMultistatus, BodiesItCannotVouchForGiveNothing) {
    std::string good = nginxBody;
    struct Case {
        const char* why;
        std::string body;
    };
    // The bodies made from the good one differ from it in one place, so the refusal can be laid to
    // that place. The offset 9 is the length of the href end tag being swapped for a misspelt one.
    const Case cases[] = {
        {"empty", ""},
        {"a login page", "<html><body>Login</body>"},
        {"no XML", "not xml at all"},
        {"crossed tags", "<a><b></a>"},
        {"a DOCTYPE", "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY x \"y\">]>" +
                          good.substr(good.find("<D:multistatus"))},
        {"a response that is not well formed",
         good.substr(0, good.find("</D:href>")) + "</D:hre>" + good.substr(good.find("</D:href>") + 9)},
        {"another root's end", good.substr(0, good.rfind("</D:multistatus>")) + "</D:multistatusx>\n"},
        {"a second root", good + "<D:multistatus></D:multistatus>"},
        {"text after the root", good + "trailing"},
        {"a comment left open after the root", good + "<!-- open"},
        {"a stray end tag inside the root",
         good.substr(0, good.rfind("</D:multistatus>")) + "</x></D:multistatus>"},
        {"a declaration inside a response", good.substr(0, good.find("<D:propstat>")) + "<!ELEMENT x ANY>" +
                                                good.substr(good.find("<D:propstat>"))},
        {"a byte-order mark", "\xEF\xBB\xBF" + good},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Tried byte by byte and in halves, since the refusal must not depend on the cuts. The
        // empty body goes once as no pieces and once as two empty ones.
        EXPECT_FALSE(streamedInPiecesOf(c.body, 1)) << c.body;
        EXPECT_FALSE(streamedInTwo(c.body, c.body.size() / 2)) << c.body;
    }
    // Cut short anywhere, the body is no listing (the whole reader refuses it too).
    for (size_t cut = 0; cut + 1 < good.size(); cut += 7) {
        // The length given is that of the shortened body, so the refusal comes from the missing
        // end and not from the byte count. The loop stops short of the last byte because losing
        // just the final newline would leave a complete document.
        std::string_view shorter = std::string_view(good).substr(0, cut);
        EXPECT_FALSE(streamed({shorter}, shorter.size())) << "cut at " << cut;
    }
    // Bytes the stream did not see (an answer it was not shown): the whole reader decides.
    EXPECT_FALSE(streamed({good}, good.size() + 1));
    EXPECT_TRUE(streamed({good}, good.size()));
}

TEST(StreamedMultistatus, AResponseBrokenLateInALargeListingFailsTheWholeStream) {
    std::string body = largeBody(3000);
    size_t late = body.find("<D:href>/dav/big/Episode%202500.mkv");
    ASSERT_NE(late, std::string::npos);
    body.replace(body.find("</D:displayname>", late), 16, "</D:displaynam>");
    EXPECT_FALSE(DavResponse::read(Data(body), base));
    // finish gives no value at all, not the 2500 or so good entries before the break, so a partial
    // listing cannot pass for a full one.
    EXPECT_FALSE(streamedInPiecesOf(body, 16384));
}

TEST(StreamedMultistatus, AnEmptyMultistatusIsAnEmptyListing) {
    for (const std::string body :
         {"<D:multistatus xmlns:D=\"DAV:\"/>", "<D:multistatus xmlns:D=\"DAV:\"></D:multistatus>"}) {
        auto got = streamedInPiecesOf(body, 2);
        ASSERT_TRUE(got) << body;
        // The optional holds a list and the list is empty: a root without responses is a valid
        // answer, unlike a body of no bytes, which is refused.
        EXPECT_TRUE(got->empty());
        EXPECT_TRUE(DavResponse::read(Data(body), base));
    }
}

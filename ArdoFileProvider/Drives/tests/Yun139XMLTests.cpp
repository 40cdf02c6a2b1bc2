// The 139 relay protocol's bodies and answers: the exact request texts, decoding from attributes
// or child elements, the fields that fail a decode, and documents that try to load more.

#include "ArdoFileProvider/Drives/tests/Yun139Fixture.h"

namespace {

using namespace yun139_test;
using namespace Yun139XML;

// Compares built request bodies with literal texts and feeds literal answers to the decoders, so
// the plain tests need no server. A decoder reports failure as an empty optional, while
// readJSONError sorts its input into one of three alternatives. The last test uses the fixture's
// fake server, because it has to count requests; it reads one document first through a decoder and
// then through a provider listing. The helper here turns each literal into the Data that the
// decoders take.
Data bytes(const std::string& text) {
    return Data(std::string_view(text));
}

// The comparison is on whole strings, so a changed indent, a reordered element or an added final
// newline fails a row. The indents differ from call to call and are part of what is checked.
TEST(Yun139Bodies, EachCallSendsTheProtocolsTextLineForLine) {
    struct Case {
        std::string label, built, expected;
    };
    // The two rename rows also cover escaping: & < > become &amp; &lt; &gt; in the file name, and
    // ' and " become &apos; and &quot; in the folder name. The delete rows show that a folder goes
    // in catalogIDs and a file in contentIDs, each list with its own length attribute.
    std::vector<Case> cases{
        {"getDisk page", getDiskBody("c1", "201", "400"),
         "<getDisk>\n  <catalogID>c1</catalogID>\n  <entryShareCatalogID></entryShareCatalogID>\n"
         "  <filterType>0</filterType>\n  <catalogSortType>0</catalogSortType>\n  <contentType>0</contentType>\n"
         "  <contentSortType>0</contentSortType>\n  <sortDirection>0</sortDirection>\n"
         "  <startNumber>201</startNumber>\n  <endNumber>400</endNumber>\n  <catalogType>0</catalogType>\n</getDisk>"},
        {"user info", getUserInfoBody(), "<getUserInfo>\n   <qryType></qryType>\n</getUserInfo>"},
        {"content info", getContentInfoBody("f1"),
         "<getContentInfo>\n    <ContentID>f1</ContentID>\n    <entryShareCatalogID></entryShareCatalogID>\n"
         "</getContentInfo>"},
        {"download", downloadRequestBody("f1", "138"),
         "<downloadRequest>\n<contentID>f1</contentID>\n<OwnerMSISDN>138</OwnerMSISDN>\n"
         "<entryShareCatalogID></entryShareCatalogID>\n</downloadRequest>"},
        {"delete folder", delCatalogBody("c9"),
         "<delCatalogContent>\n    <catalogIDs length=\"1\">\n      <ID>c9</ID>\n    </catalogIDs>\n"
         "    <oprReason>0</oprReason>\n</delCatalogContent>"},
        {"delete file", delContentBody("f9"),
         "<delCatalogContent>\n    <catalogIDs length=\"0\">\n    </catalogIDs>\n    <contentIDs length=\"1\">\n"
         "      <ID>f9</ID>\n    </contentIDs>\n    <contentURLs length=\"0\">\n    </contentURLs>\n"
         "    <oprReason>0</oprReason>\n</delCatalogContent>"},
        {"rename file", updateContentInfoBody("f1", "Tom & Jerry <1>.mkv"),
         "<updateContentInfo>\n  <contentID>f1</contentID>\n  <contentName>Tom &amp; Jerry &lt;1&gt;.mkv</contentName>\n"
         "  <Desc></Desc>\n</updateContentInfo>"},
        {"rename folder", updateCatalogInfoBody("c1", "It's \"Season\" 1"),
         "<updateCatalogInfo>\n<catalogID>c1</catalogID>\n<catalogName>It&apos;s &quot;Season&quot; 1</catalogName>\n"
         "</updateCatalogInfo>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.built, c.expected);
    }
    // An empty end number must still produce its element, with nothing in it, rather than drop the
    // line. The total length catches a change in any other part of this body without spelling the
    // text out again.
    auto probe = getDiskBody(rootCatalogID, "-1", "");
    EXPECT_EQ(probe.size(), 374u);
    EXPECT_NE(probe.find("\n  <endNumber></endNumber>\n"), std::string::npos);
    // Eleven newlines make twelve lines only because the last line has no newline after it.
    EXPECT_EQ(std::count(cases[0].built.begin(), cases[0].built.end(), '\n'), 11) << "twelve lines";
}

// Both texts describe the same page, so one set of expectations serves for the two forms. They
// differ on purpose in details the decoder has to level out: a namespace prefix, padding around
// values, and "1" against "true" for isCompleted.
TEST(Yun139Answers, APageDecodesAlikeFromAttributesAndFromChildElements) {
    // The prefix r: stands on the root and on resultCode but not on the inner elements, so names
    // have to match with and without it. " 0 " must read as the number 0 and "  Movies " as
    // "Movies".
    std::string elements =
        "<r:result xmlns:r=\"urn:x\"><r:resultCode> 0 </r:resultCode><getDiskResult><nodeCount>2</nodeCount>"
        "<isCompleted>1</isCompleted><catalogList length=\"1\"><catalogInfo><catalogID>c1</catalogID>"
        "<catalogName>  Movies </catalogName><isFixedDir>1</isFixedDir></catalogInfo></catalogList>"
        "<contentList length=\"1\"><contentInfo><contentID>f1</contentID><contentName>a.mkv</contentName>"
        "<contentSuffix>mkv</contentSuffix><contentSize>12</contentSize><contentDesc>   </contentDesc>"
        "<contentTAGList><contentTAG>x</contentTAG><contentTAG>y</contentTAG></contentTAGList>"
        "</contentInfo></contentList></getDiskResult></r:result>";
    std::string attributes =
        "<result resultCode=\"0\"><getDiskResult nodeCount=\"2\" isCompleted=\"true\"><catalogList length=\"1\">"
        "<catalogInfo catalogID=\"c1\" catalogName=\"Movies\" isFixedDir=\"1\"/></catalogList><contentList length=\"1\">"
        "<contentInfo contentID=\"f1\" contentName=\"a.mkv\" contentSuffix=\"mkv\" contentSize=\"12\" contentDesc=\"\"/>"
        "</contentList></getDiskResult></result>";
    for (const auto& text : {elements, attributes}) {
        auto page = decodeGetDisk(bytes(text));
        // The ASSERT lines leave the test at once, which keeps the lines after them from reading
        // through an empty optional or past the end of a vector.
        ASSERT_TRUE(page) << text;
        EXPECT_EQ(page->resultCode, 0);
        ASSERT_TRUE(page->getDiskResult);
        EXPECT_EQ(page->getDiskResult->isCompleted, true);
        ASSERT_TRUE(page->getDiskResult->catalogList);
        ASSERT_EQ(page->getDiskResult->catalogList->catalogInfos.size(), 1u);
        EXPECT_EQ(page->getDiskResult->catalogList->catalogInfos[0].catalogName, "Movies");
        EXPECT_EQ(page->getDiskResult->catalogList->catalogInfos[0].isFixedDir, 1);
        ASSERT_EQ(page->getDiskResult->contentList->contentInfos.size(), 1u);
        const auto& file = page->getDiskResult->contentList->contentInfos[0];
        EXPECT_EQ(file.contentSize, 12);
        // The element form holds three spaces and the attribute form an empty string; both must
        // give a present, empty value and not a missing one.
        EXPECT_EQ(file.contentDesc, "") << "white space only is kept, as the empty text";
    }
    // Tags appear only in the element form, so they are checked outside the loop. Reading through
    // the result is fine here, since the loop has already left the test if this text did not
    // decode.
    auto tagged = decodeGetDisk(bytes(elements));
    EXPECT_EQ(tagged->getDiskResult->contentList->contentInfos[0].contentTAGList,
              (std::vector<std::string>{"x", "y"}));
}

// One bad entry must empty the whole result instead of being skipped, so a page is never taken for
// complete with items missing from it.
TEST(Yun139Answers, MissingOrMalformedFieldsFailTheWholeDecode) {
    struct Case {
        std::string label, inner;
    };
    // Each row breaks one thing inside an otherwise accepted page. The first shows that length,
    // unlike the other fields, is not read from a child element. The last shows that an optional
    // field may be absent but may not hold an unreadable value: isFixedDir="yes" fails, although
    // leaving it out would not.
    std::vector<Case> failing{
        {"length as a child", "<catalogList><length>1</length></catalogList>"},
        {"no contentSuffix",
         "<contentList length=\"1\"><contentInfo contentID=\"f\" contentName=\"n\" contentSize=\"1\"/></contentList>"},
        {"no contentSize",
         "<contentList length=\"1\"><contentInfo contentID=\"f\" contentName=\"n\" contentSuffix=\"s\"/></contentList>"},
        {"size not a number",
         "<contentList length=\"1\"><contentInfo contentID=\"f\" contentName=\"n\" contentSuffix=\"s\" "
         "contentSize=\"12kb\"/></contentList>"},
        {"no catalogName", "<catalogList length=\"1\"><catalogInfo catalogID=\"c\"/></catalogList>"},
        {"optional field of the wrong form",
         "<catalogList length=\"1\"><catalogInfo catalogID=\"c\" catalogName=\"n\" isFixedDir=\"yes\"/></catalogList>"},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.label);
        // The wrapper supplies resultCode and nodeCount, the fields required further out, so a
        // failure can only come from the inner part.
        auto text = "<result resultCode=\"0\"><getDiskResult nodeCount=\"1\">" + c.inner + "</getDiskResult></result>";
        EXPECT_FALSE(decodeGetDisk(bytes(text)));
    }
    EXPECT_FALSE(decodeGetDisk(bytes("<result><getDiskResult nodeCount=\"1\"/></result>"))) << "no resultCode";
    EXPECT_FALSE(decodeGetDisk(bytes("<result resultCode=\"0\"><getDiskResult/></result>"))) << "no nodeCount";
    EXPECT_FALSE(decodeGetDisk(bytes("<result resultCode=\"0\"><getDiskResult"))) << "malformed";
    EXPECT_FALSE(decodeGetDisk(bytes("{\"code\":1}")));
    // nodeCount is present here, so it is the value "maybe" that fails the decode; the accepted
    // forms in the page test were "1" and "true".
    auto bool_ = decodeGetDisk(bytes("<result resultCode=\"0\"><getDiskResult nodeCount=\"1\" isCompleted=\"maybe\"/></result>"));
    EXPECT_FALSE(bool_);

    // An unknown element is passed over: the decode succeeds and just the link stays empty. A
    // caller therefore has to check downloadURL itself, not only the result.
    auto renamed = decodeDownloadRequest(bytes("<result><resultCode>0</resultCode><downloadURL>https://x</downloadURL></result>"));
    ASSERT_TRUE(renamed);
    EXPECT_FALSE(renamed->downloadURL) << "the link's element is named String";
    auto link = decodeDownloadRequest(bytes("<result resultCode=\"0\"><String> https://x/y </String></result>"));
    EXPECT_EQ(link->downloadURL, "https://x/y");
}

// Three outcomes are told apart: an error with code and message, JSON that is not such an error,
// and input that is not JSON at all.
TEST(Yun139Answers, JSONErrorsNeedANonZeroCodeAndAMessage) {
    auto error = readJSONError(bytes(R"({"code":401,"message":"token expired"})"));
    ASSERT_TRUE(std::holds_alternative<Yun139Error>(error));
    EXPECT_EQ(std::get<Yun139Error>(error).code, 401);
    EXPECT_EQ(std::get<Yun139Error>(error).nsError().localizedDescription(), "token expired");
    // Each text is valid JSON but lacks one condition: no message, a code of zero, a code given as
    // a string, and an array in place of an object.
    for (const auto& text : {R"({"code":401})", R"({"code":0,"message":"ok"})", R"({"code":"401","message":"x"})",
                             R"([1,2])"})
        EXPECT_TRUE(std::holds_alternative<JSONAnswer>(readJSONError(bytes(text)))) << text;
    EXPECT_TRUE(std::holds_alternative<NotJSON>(readJSONError(bytes("<result/>"))));
    // An absent body counts as not JSON, the same as an XML one.
    EXPECT_TRUE(std::holds_alternative<NotJSON>(readJSONError(std::nullopt)));
}

TEST_F(Yun139, ADocumentNamingAnExternalEntityIsReadWithoutFetchingIt) {
    // Both addresses are served, so a parser that did try to load them would succeed and the
    // request counts below would show it.
    fake->route("GET", "/evil.dtd", DriveFake::Response::text("<!ENTITY secret \"leaked\">"));
    fake->route("GET", "/evil", DriveFake::Response::text("leaked"));
    std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE result SYSTEM \"" + fake->url("/evil.dtd") +
                       "\" [\n<!ENTITY x SYSTEM \"" + fake->url("/evil") +
                       "\">\n]>\n<result><resultCode>0</resultCode><desc>&x;</desc></result>";
    auto answer = decodeContentInfo(bytes(text));
    // Either outcome is accepted, a refused document or one whose desc lacks the entity's text.
    // What is fixed is that no request goes out.
    if (answer) {
        EXPECT_EQ(answer->desc.value_or("").find("leaked"), std::string::npos);
    }
    EXPECT_EQ(fake->requestCount("/evil"), 0u);
    EXPECT_EQ(fake->requestCount("/evil.dtd"), 0u);

    // The same document as a listing page through the provider ends the listing with an error.
    fake->script("POST", Yun139FakeAPI::path("getdisk"), {xmlAnswer(text)});
    auto [items, error] = list("/");
    EXPECT_TRUE(error);
    // Counted again because the listing parses the document a second time, by the provider's own
    // path.
    EXPECT_EQ(fake->requestCount("/evil"), 0u);
}

} // namespace

/*
 * Covers the HTTP value types: what a response derives from its headers, how a request stores its
 * fields, and how a response head is put together from raw lines. The head tests feed takeLine one
 * line at a time, as a transfer would, and then look at the status, the fields and the refusal
 * text. Much of this is about limits, since a server decides how many lines and heads it sends.
 * Field names compare without regard to case throughout, while the order of setting is kept.
 */
#include "Platform/Foundation/HTTPURLResponse.h"
#include "Platform/Foundation/HTTPResponseHead.h"
#include "Platform/Foundation/URLRequest.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The URL is dereferenced unchecked, so callers must pass text that parses.
HTTPURLResponse responseWith(std::string url, HTTPHeaderFields headers) {
    return HTTPURLResponse(*URL::string(url), 200, std::move(headers));
}

TEST(HTTPURLResponse, SuggestedFilenameIsTheServersNameUnchanged) {
    struct Case {
        const char* disposition; // nullptr: no header
        const char* url;
        std::optional<std::string> expected;
    };
    // A semicolon or an escaped quote inside quotes belongs to the name and doesn't end the
    // parameter. In the iso-8859-1 row the single byte E9 is é and must come out as UTF-8. With no
    // usable header the name is the last path segment, percent-decoded and without the query; a
    // bare "/" gives none.
    const Case cases[] = {
        {"attachment; filename=\"movie.mkv\"", "http://h/dl?id=1", "movie.mkv"},
        {"attachment; filename=plain.mp4", "http://h/dl", "plain.mp4"},
        {"attachment; filename=\"a \\\"quoted\\\"; name.srt\"", "http://h/x", "a \"quoted\"; name.srt"},
        // The extended form wins and is decoded.
        {"attachment; filename=\"fallback.mkv\"; filename*=UTF-8''%E4%B8%AD%E6%96%87.mkv", "http://h/x",
         "中文.mkv"},
        {"attachment; filename*=iso-8859-1'en'caf%E9.txt", "http://h/x", "café.txt"},
        // A broken extended value falls back to the plain one.
        {"attachment; filename*=UTF-8''%zz; filename=\"ok.txt\"", "http://h/x", "ok.txt"},
        // Returned raw: making a safe path of it is the caller's job.
        {"attachment; filename=\"../../etc/passwd\"", "http://h/x", "../../etc/passwd"},
        {nullptr, "http://h/videos/My%20Clip.mp4?token=1", "My Clip.mp4"},
        {"inline", "http://h/videos/clip.mp4", "clip.mp4"},
        {nullptr, "http://h/", std::nullopt},
    };
    for (const auto& c : cases) {
        HTTPHeaderFields headers;
        // A null disposition adds no header at all, which is a different case from an empty one.
        if (c.disposition) headers["Content-Disposition"] = c.disposition;
        EXPECT_EQ(responseWith(c.url, headers).suggestedFilename(), c.expected)
            << (c.disposition ? c.disposition : "(none)") << " " << c.url;
    }
}

TEST(HTTPURLResponse, ContentTypeAndLength) {
    // The type and the charset are lowercased and freed of quotes and parameters, and the length
    // is trimmed. value() below still returns the header text just as it was sent.
    auto response = responseWith(
        "http://h/a", {{"content-type", "Text/HTML; Charset=\"UTF-8\""}, {"Content-Length", " 1234 "}});
    EXPECT_EQ(response.mimeType(), "text/html");
    EXPECT_EQ(response.textEncodingName(), "utf-8");
    EXPECT_EQ(response.expectedContentLength(), 1234);
    EXPECT_EQ(response.value("CONTENT-TYPE"), "Text/HTML; Charset=\"UTF-8\"");

    // -1 stands for an unknown length. Text with trailing letters must not count as 12, and a
    // negative number is not passed on.
    auto bare = responseWith("http://h/a", {{"Content-Length", "12abc"}});
    EXPECT_EQ(bare.expectedContentLength(), -1);
    EXPECT_EQ(bare.mimeType(), std::nullopt);
    EXPECT_EQ(bare.textEncodingName(), std::nullopt);
    EXPECT_EQ(responseWith("http://h/a", {{"Content-Length", "-5"}}).expectedContentLength(), -1);
}

TEST(URLRequest, HeaderFieldsAreCaseInsensitive) {
    URLRequest request(*URL::string("http://h/"));
    EXPECT_EQ(request.httpMethod, "GET");
    EXPECT_EQ(request.timeoutInterval, 60);
    request.setValue("a", "Accept");
    request.setValue("b", "ACCEPT");
    // Setting replaces and adding appends after a comma: "a" becomes "b", then "b,c". All three
    // spellings address one field, so the count stays at 1.
    request.addValue("c", "accept");
    EXPECT_EQ(request.allHTTPHeaderFields.size(), 1u);
    EXPECT_EQ(request.value("Accept"), "b,c");
    request.setValue(std::nullopt, "aCCept");
    EXPECT_EQ(request.value("Accept"), std::nullopt);
    EXPECT_TRUE(request.allHTTPHeaderFields.empty());
}

TEST(URLRequest, HeaderFieldsKeepTheOrderTheyWereSetIn) {
    URLRequest request(*URL::string("http://h/"));
    request.setValue("1", "Zeta");
    request.setValue("2", "accept");
    request.setValue("3", "Middle");
    request.setValue("4", "ZETA"); // set again: keeps its first place and spelling
    request.addValue("5", "Accept");
    request.setValue(std::nullopt, "middle");
    request.setValue("6", "Alpha");
    // Copied into a vector of pairs so that the comparison covers order and spelling, not just the
    // contents. "Alpha" comes last, and the removed "Middle" leaves no gap.
    std::vector<std::pair<std::string, std::string>> fields(request.allHTTPHeaderFields.begin(),
                                                            request.allHTTPHeaderFields.end());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Zeta", "4"}, {"accept", "2,5"}, {"Alpha", "6"}};
    EXPECT_EQ(fields, expected);
    EXPECT_EQ(request.value("zeta"), "4");
}

} // namespace

TEST(HTTPResponseHead, LinesAsTheServerSendsThem) {
    struct Row {
        std::vector<std::string> lines;
        // Stays 0 when no valid status line was taken.
        int status;
        std::map<std::string, std::string> fields;
    };
    // Repeated fields are joined with a comma and a space, and a folded line continues the field
    // before it after one space. HTTP/2 status lines carry no reason phrase, and 006 is refused
    // although it has three digits.
    const Row rows[] = {
        {{"HTTP/1.1 200 OK\r\n", "Content-Type: text/plain\r\n", "\r\n"}, 200, {{"Content-Type", "text/plain"}}},
        // An interim answer and a redirect's head give way to the final one.
        {{"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 302 Found\r\n", "Location: /b\r\n", "\r\n",
          "HTTP/2 206\r\n", "content-range: bytes 0-1/2\r\n"},
         206,
         {{"Content-Range", "bytes 0-1/2"}}},
        {{"HTTP/1.1 200 OK\r\n", "Vary: a\r\n", "vary: b\r\n", "X-Long: one\r\n", " two\r\n"},
         200,
         {{"Vary", "a, b"}, {"X-Long", "one two"}}},
        // What is not a three-digit code, and lines that are no field, are not taken.
        {{"HTTP/1.1 -99 Odd\r\n", ": no name\r\n", "no colon\r\n", " folded before any field\r\n"}, 0, {}},
        {{"HTTP/1.1 2000 Big\r\n"}, 0, {}},
        {{"HTTP/2 006\r\n"}, 0, {}},
        {{"HTTP/1.1 404\r\n"}, 404, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.lines.front());
        HTTPResponseHead head;
        for (const auto& line : r.lines)
            head.takeLine(line);
        EXPECT_EQ(head.status, r.status);
        // The size check catches what the lookups below can't, such as a Location field left over
        // from the redirect's head.
        EXPECT_EQ(head.headers.size(), r.fields.size());
        for (const auto& [name, value] : r.fields)
            EXPECT_EQ(headerValue(head.headers, name), value);
    }
}

TEST(HTTPResponseHead, AHeadPastItsBoundsIsRefused) {
    // Distinct fields up to the bound are taken, and repeats of one name never count twice.
    HTTPResponseHead head;
    EXPECT_TRUE(head.takeLine("HTTP/1.1 200 OK\r\n"));
    for (std::size_t i = 0; i < HTTPResponseHead::maximumFieldCount; ++i)
        ASSERT_TRUE(head.takeLine("X-F" + std::to_string(i) + ": v\r\n")) << i;
    // The head is now exactly at its limit, yet this line is taken because it adds to X-F0 instead
    // of making a new field. The folded line after it joins the same value.
    EXPECT_TRUE(head.takeLine("x-f0: w\r\n"));
    EXPECT_TRUE(head.takeLine(" folded\r\n"));
    EXPECT_EQ(headerValue(head.headers, "X-F0"), "v, w folded");
    EXPECT_TRUE(head.refusal.empty());
    EXPECT_FALSE(head.takeLine("X-One-Too-Many: v\r\n"));
    EXPECT_EQ(head.refusal, "The server's answer head holds more than 1000 fields.");
    EXPECT_FALSE(head.takeLine("HTTP/1.1 200 OK\r\n")) << "a refused head stays refused";

    HTTPResponseHead large;
    EXPECT_TRUE(large.takeLine("HTTP/1.1 200 OK\r\n"));
    // Each line is 12 + 65536 + 2 = 65550 bytes. Three fit, but four come to 262200, past the
    // bound of 262144, so the refusal comes well before the eighth. Repeating one name keeps the
    // field count out of it.
    const std::string line = "Set-Cookie: " + std::string(64 * 1024, 'c') + "\r\n";
    bool taken = true;
    for (int i = 0; i < 8 && taken; ++i)
        taken = large.takeLine(line);
    EXPECT_FALSE(taken);
    EXPECT_EQ(large.refusal, "The server's answer head is larger than 262144 bytes.");

    // Each head of a redirect chain has bounds of its own.
    HTTPResponseHead chain;
    for (int hop = 0; hop < 3; ++hop) {
        EXPECT_TRUE(chain.takeLine("HTTP/1.1 302 Found\r\n"));
        for (int i = 0; i < 600; ++i)
            ASSERT_TRUE(chain.takeLine("X-F" + std::to_string(i) + ": v\r\n"));
    }
    EXPECT_EQ(chain.headers.size(), 600u);
}

// Interim heads (100 Continue, 102 Processing, 103 Early Hints) come before the answer's own
// head and share its byte bound: a server that sends them without end is refused, as the same
// bytes in one head would be, whatever the interim code or the head's shape.
TEST(HTTPResponseHead, InterimHeadsCountAgainstTheBoundOfTheHeadAfterThem) {
    // One kind of interim head, sent over and over. Heads without any fields are included, so the
    // bound can't rest on counting fields.
    struct Row {
        std::string status;
        std::vector<std::string> fields; // of each interim head
    };
    const Row rows[] = {
        {"HTTP/1.1 102 Processing\r\n", {}},
        {"HTTP/1.1 100 Continue\r\n", {}},
        {"HTTP/1.1 103 Early Hints\r\n", {"Link: </a.css>; rel=preload\r\n"}},
        {"HTTP/1.0 102\r\n", {"X-Pad: " + std::string(1000, 'p') + "\r\n"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.status);
        HTTPResponseHead head;
        std::size_t sent = 0;
        bool taken = true;
        // The ceiling of twice the bound ends the loop even if nothing is refused; the test then
        // fails instead of hanging.
        while (taken && sent <= 2 * HTTPResponseHead::maximumSize) {
            std::vector<std::string> lines = {r.status};
            lines.insert(lines.end(), r.fields.begin(), r.fields.end());
            lines.push_back("\r\n");
            for (const auto& line : lines) {
                sent += line.size();
                // The assignment is intended: a refusal ends this loop and, through taken, the
                // outer one as well.
                if (!(taken = head.takeLine(line))) break;
            }
        }
        EXPECT_FALSE(taken);
        // The total includes the refused line. The longest line here is 1009 bytes, so a slack of
        // 2000 means that the refusal came at the bound or very close to it.
        EXPECT_LE(sent, HTTPResponseHead::maximumSize + 2000);
        EXPECT_EQ(head.refusal, "The server's answer head is larger than 262144 bytes.");
    }

    // A few interim heads leave the final head its fields, and only its own.
    HTTPResponseHead head;
    for (const char* line : {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 103 Early Hints\r\n",
                             "Link: </a.css>\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "Content-Length: 3\r\n",
                             "\r\n"})
        ASSERT_TRUE(head.takeLine(line)) << line;
    EXPECT_EQ(head.status, 200);
    // Only Content-Length remains; the Link of the 103 head must not carry over.
    EXPECT_EQ(head.headers.size(), 1u);
}

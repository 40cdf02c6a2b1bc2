/*
 * Feeds bytes to FTPReplyReader in the pieces a connection might deliver and checks when it calls
 * the replies whole, what text it gives and when it stops. A reader is made with the number of
 * final replies to wait for; preliminary ones, with codes from 100 to 199, don't count towards it.
 * Each feed returns a status, and the text is compared once that status is complete. The two
 * tables run a fresh reader per row, the second with small size limits.
 */
#include "ArdoFileProvider/FTP/FTPReplyReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// finals is the number of commands whose replies are awaited, and chunks are the separate reads.
// text is compared only for a complete status, so the other rows leave it empty.
struct Case {
    const char* name;
    int finals;
    std::vector<std::string> chunks;
    FTPReplyReader::Status status;
    std::string text;
};

class ReplyReaderCases : public ::testing::TestWithParam<Case> {};

// The replies to commands sent together, one entry each: a multi-line one whole, a
// preliminary one left out, cut anywhere by the reads.
TEST(ReplyReader, GivesTheRepliesOfCommandsSentTogetherOneByOne) {
    const std::string bytes =
        "200 Binary\r\n350-Restart\r\n350 at 4\r\n150 Opening\r\n227 Passive (1,2,3,4,5,6)\r\n";
    // Both ends are included, so once the first piece is empty and once the second. In the last
    // round the reader is already complete, and an empty read must not change that.
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        FTPReplyReader reader(3);
        reader.feed(Data(bytes.substr(0, cut)));
        ASSERT_EQ(reader.feed(Data(bytes.substr(cut))), FTPReplyReader::Status::complete) << cut;
        EXPECT_EQ(reader.replies(), (std::vector<std::string>{"200 Binary", "350-Restart\r\n350 at 4",
                                                              "227 Passive (1,2,3,4,5,6)"}))
            << cut;
    }
}

TEST_P(ReplyReaderCases, GathersWholeReplies) {
    const auto& c = GetParam();
    FTPReplyReader reader(c.finals);
    FTPReplyReader::Status status = FTPReplyReader::Status::needMore;
    // Only the status after the last piece is kept; what the earlier reads returned is not
    // checked.
    for (const auto& chunk : c.chunks)
        status = reader.feed(Data(chunk));
    EXPECT_EQ(status, c.status);
    if (c.status == FTPReplyReader::Status::complete) {
        EXPECT_EQ(reader.text(), c.text);
    }
}

using S = FTPReplyReader::Status;
// A multi-line reply ends at a line that starts with its own code and a space, so neither " 230
// indented" nor " 200 not the end" closes it. In the batch of three, 200 and 350 make two finals
// and 150 adds none, so the reader waits until 226. A character cut in two by the reads is put
// together, \xC3 with \xA9, while a lone \xE9 before the line end is malformed.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyReaderCases,
    ::testing::Values(
        Case{"OneLine", 1, {"220 Service ready\r\n"}, S::complete, "220 Service ready"},
        Case{"SplitInsideTheCode", 1, {"2", "20 Ready", "\r\n"}, S::complete, "220 Ready"},
        Case{"NoLineEndYet", 1, {"220 Ready"}, S::needMore, ""},
        Case{"MultiLineAcrossReads",
             1,
             {"230-Welcome\r\n", "230-Second\r\n 230 indented\r\n", "230 Done\r\n"},
             S::complete,
             "230-Welcome\r\n230-Second\r\n 230 indented\r\n230 Done"},
        Case{"MultiLineOtherCodesInside",
             1,
             {"211-Features:\r\n 200 not the end\r\n211 End\r\n"},
             S::complete,
             "211-Features:\r\n 200 not the end\r\n211 End"},
        Case{"PreliminaryIsNotTheEnd", 1, {"150 Opening\r\n"}, S::needMore, ""},
        Case{"PreliminaryAndFinalTogether", 1, {"150 Opening\r\n226 Done\r\n"}, S::complete, "226 Done"},
        Case{"OneFinalPerCommandOfABatch", 3, {"200 Type\r\n350 Rest\r\n", "150 Go\r\n"}, S::needMore, ""},
        Case{"BatchComplete",
             3,
             {"200 Type\r\n350 Rest\r\n150 Go\r\n226 Done\r\n"},
             S::complete,
             "200 Type\r\n350 Rest\r\n226 Done"},
        Case{"BareLineBreaksAreSkipped", 1, {"\r\n", "\r\n200 OK\r\n"}, S::complete, "200 OK"},
        Case{"LineFeedOnly", 1, {"200 OK\n"}, S::complete, "200 OK"},
        Case{"CodeWithoutText", 1, {"200\r\n"}, S::complete, "200"},
        Case{"NotUTF8", 1, {"\xFF\xFE"}, S::malformed, ""},
        Case{"NotUTF8InALine", 1, {"220 caf\xE9\r\n"}, S::malformed, ""},
        Case{"UTF8CutByTheRead", 1, {"220 caf\xC3", "\xA9\r\n"}, S::complete, "220 caf\xC3\xA9"},
        Case{"NoCode", 1, {"hello\r\n"}, S::malformed, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// takePreliminary clears its flag when asked, so a caller acts on the 150 once, while
// sawPreliminary keeps the fact. The 150 leaves no trace in the later text.
TEST(ReplyReader, APreliminaryReplyIsReportedOnceAndStartsTheTextAfresh) {
    FTPReplyReader reader(1);
    EXPECT_EQ(reader.feed(Data(std::string("150 Opening\r\n"))), S::needMore);
    EXPECT_TRUE(reader.takePreliminary());
    EXPECT_FALSE(reader.takePreliminary());
    EXPECT_TRUE(reader.sawPreliminary());
    EXPECT_EQ(reader.feed(Data(std::string("226 Done\r\n"))), S::complete);
    EXPECT_EQ(reader.text(), "226 Done");
}

} // namespace

namespace {

// A reader made with a line limit of 16 bytes and a reply limit of 64.
struct LimitCase {
    const char* name;
    std::vector<std::string> chunks;
    FTPReplyReader::Status status;
    // Tells which limit was hit, the line's or the reply's, and is compared only when the status
    // is tooLong.
    bool lineTooLong = false;
};

class ReplyReaderLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ReplyReaderLimits, StopAtTheirBound) {
    const auto& c = GetParam();
    // One final reply, 16 bytes for a line and 64 for the reply.
    FTPReplyReader reader(1, 16, 64);
    FTPReplyReader::Status status = FTPReplyReader::Status::needMore;
    for (const auto& chunk : c.chunks)
        status = reader.feed(Data(chunk));
    EXPECT_EQ(status, c.status);
    if (status == FTPReplyReader::Status::tooLong) {
        EXPECT_EQ(reader.lineTooLong(), c.lineTooLong);
    }
}

using S = FTPReplyReader::Status;
// "220 0123456789" with its line end is exactly 16 bytes and passes; six more characters fail,
// with or without a line end. The multi-line reply stands at 58 bytes after three reads and at 80
// after the fourth. Preliminary replies count as well, though they leave no text: ten of 7 bytes
// make 70. The last row has 67 bytes yet is complete, because a reply that ends within the bytes
// just read wins over the limit.
INSTANTIATE_TEST_SUITE_P(
    Limits, ReplyReaderLimits,
    ::testing::Values(
        LimitCase{"LineWithinTheLimit", {"220 0123456789\r\n"}, S::complete},
        LimitCase{"LongLineWithItsEnd", {"220 0123456789abcdef\r\n"}, S::tooLong, true},
        LimitCase{"LineWithoutEnd", {"220 0123456789", "abcdef"}, S::tooLong, true},
        LimitCase{"EndlessMultiLineReply",
                  {"220-one\r\n220-two\r\n", "220-three\r\n220-four\r\n", "220-five\r\n220-six\r\n",
                   "220-seven\r\n220-eight\r\n"},
                  S::tooLong,
                  false},
        LimitCase{"EndlessPreliminaryReplies",
                  {"150 a\r\n150 b\r\n150 c\r\n150 d\r\n", "150 e\r\n150 f\r\n150 g\r\n150 h\r\n",
                   "150 i\r\n150 j\r\n"},
                  S::tooLong,
                  false},
        LimitCase{"AWholeReplyInTheLastBytesCounts",
                  {"220-one\r\n220-two\r\n220-three\r\n220-four\r\n220-five\r\n220-six\r\n220 end\r\n"},
                  S::complete}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

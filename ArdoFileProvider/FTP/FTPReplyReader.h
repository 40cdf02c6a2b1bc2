#pragma once
// Gathers an FTP server's replies from the bytes of successive reads (RFC 959): a reply is a
// line "ddd text", or a first line "ddd-text" through the line that begins "ddd ". Codes
// beginning with 1 are preliminary; the reader is complete once it has seen the number of
// final replies it was made for. Blank lines between replies are skipped. Bytes that are not
// UTF-8, or a line outside a multi-line reply that does not begin with a code, make the
// input malformed. Bytes after the last awaited reply are ignored.
//
// A server decides how much it sends: a line longer than the line limit, or more bytes than the
// reply limit before the awaited replies are complete (preliminary replies and blank lines
// count), stop the reader with tooLong.

#include "Platform/Foundation/Data.h"

#include <string>
#include <vector>

class FTPReplyReader {
public:
    enum class Status { needMore, complete, malformed, tooLong };
    static constexpr size_t defaultLineLimit = 64 * 1024;
    static constexpr size_t defaultReplyLimit = 1024 * 1024;

    explicit FTPReplyReader(int finalRepliesExpected, size_t lineLimit = defaultLineLimit,
                            size_t replyLimit = defaultReplyLimit)
        : finalsExpected_(finalRepliesExpected), lineLimit_(lineLimit), replyLimit_(replyLimit) {}

    Status feed(const Data& bytes);
    // True when the last whole reply so far is preliminary and has not been reported yet.
    bool takePreliminary();
    // Whether a preliminary reply came at all (the wait for the final can be long).
    bool sawPreliminary() const { return sawPreliminary_; }
    // The lines of the final replies, in order, joined by CR LF, trimmed (preliminary replies
    // are not part of it).
    std::string text() const;
    // The final replies, one entry each (its lines joined by CR LF), in order.
    const std::vector<std::string>& replies() const { return finals_; }
    // After tooLong: whether the line limit (true) or the reply limit (false) was passed.
    bool lineTooLong() const { return lineTooLong_; }

private:
    Status takeLine(std::string line);

    const int finalsExpected_;
    const size_t lineLimit_;
    const size_t replyLimit_;
    size_t bytesFed_ = 0;
    bool lineTooLong_ = false;
    int finalsSeen_ = 0;
    std::string pending_;
    std::string text_;
    std::vector<std::string> finals_;
    size_t replyStart_ = 0;     // where the reply being read begins in text_
    std::string multiLineCode_; // the code of an open "ddd-" reply
    bool preliminaryPending_ = false;
    bool sawPreliminary_ = false;
    Status status_ = Status::needMore;
};

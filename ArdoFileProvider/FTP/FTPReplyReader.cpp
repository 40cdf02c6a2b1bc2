#include "ArdoFileProvider/FTP/FTPReplyReader.h"

#include "Platform/Foundation/TextEncoding.h"

#include <cctype>

namespace {

bool isBlank(const std::string& line) {
    for (unsigned char c : line)
        if (!std::isspace(c)) return false;
    return true;
}

bool hasCode(const std::string& line) {
    return line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
           std::isdigit(static_cast<unsigned char>(line[1])) &&
           std::isdigit(static_cast<unsigned char>(line[2]));
}

// A UTF-8 sequence may be cut by the end of a read: the bytes before such a cut sequence must
// be valid, and the cut one a lead byte with fewer continuation bytes than it announces.
bool validSoFar(const std::string& tail) {
    if (isValidUTF8(tail)) return true;
    size_t lead = tail.size();
    while (lead > 0 && tail.size() - lead < 3 && (static_cast<unsigned char>(tail[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0) return false;
    --lead;
    const auto first = static_cast<unsigned char>(tail[lead]);
    size_t needed = first >= 0xC2 && first <= 0xDF   ? 2
                    : first >= 0xE0 && first <= 0xEF ? 3
                    : first >= 0xF0 && first <= 0xF4 ? 4
                                                     : 0;
    return needed > tail.size() - lead && isValidUTF8(std::string_view(tail).substr(0, lead));
}

std::string trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

FTPReplyReader::Status FTPReplyReader::feed(const Data& bytes) {
    if (status_ != Status::needMore) return status_;
    bytesFed_ += bytes.size();
    pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t start = 0;
    for (size_t lf; status_ == Status::needMore && (lf = pending_.find('\n', start)) != std::string::npos;
         start = lf + 1) {
        if (lf - start > lineLimit_) {
            lineTooLong_ = true;
            return status_ = Status::tooLong;
        }
        std::string line = pending_.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        status_ = takeLine(std::move(line));
        if (status_ != Status::needMore) return status_;
    }
    pending_.erase(0, start);
    if (pending_.size() > lineLimit_) {
        lineTooLong_ = true;
        return status_ = Status::tooLong;
    }
    // Checked once the whole replies in these bytes were taken: a complete answer is not
    // refused for what came after it.
    if (bytesFed_ > replyLimit_) return status_ = Status::tooLong;
    if (!validSoFar(pending_)) status_ = Status::malformed;
    return status_;
}

FTPReplyReader::Status FTPReplyReader::takeLine(std::string line) {
    if (!isValidUTF8(line)) return Status::malformed;
    bool ends = false;
    if (multiLineCode_.empty()) {
        if (isBlank(line)) return Status::needMore;
        replyStart_ = text_.size();
        if (!hasCode(line)) return Status::malformed;
        if (line.size() > 3 && line[3] == '-')
            multiLineCode_ = line.substr(0, 3);
        else
            ends = true;
    } else if (line.compare(0, 3, multiLineCode_) == 0 && (line.size() == 3 || line[3] == ' ')) {
        multiLineCode_.clear();
        ends = true;
    }
    if (!text_.empty()) text_ += "\r\n";
    text_ += line;
    if (!ends) return Status::needMore;
    if (line[0] == '1') {
        // Whether a 1xx comes in the same read as its final reply is up to the network: the
        // text holds final replies only, so that it does not depend on that.
        text_.erase(replyStart_);
        preliminaryPending_ = true;
        sawPreliminary_ = true;
        return Status::needMore;
    }
    preliminaryPending_ = false;
    finals_.push_back(trimmed(text_.substr(replyStart_)));
    return ++finalsSeen_ >= finalsExpected_ ? Status::complete : Status::needMore;
}

bool FTPReplyReader::takePreliminary() {
    if (!preliminaryPending_) return false;
    preliminaryPending_ = false;
    return true;
}

std::string FTPReplyReader::text() const {
    return trimmed(text_);
}

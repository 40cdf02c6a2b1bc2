/*
 * Turns the text of an FTP server's reply into an error record, and carries that record through an
 * NSError and back. The constructor picks the reply's last non-empty line, splits it into code and
 * text, and falls back to -1 and the whole line when no positive number leads it. nsError() stores
 * the path in userInfo under pathKey and from() reads that same key, so the two must change
 * together.
 */
#include "ArdoFileProvider/FTP/FileProviderFTPError.h"

#include <cctype>
#include <charconv>

namespace {

std::string trimmed(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return std::string(text.substr(begin, end - begin));
}

// An optional sign then digits, and nothing else.
std::optional<int> decimal(const std::string& text) {
    size_t at = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    // Stops an empty text or a lone sign here, so text[0] below has a character to read.
    if (at == text.size()) return std::nullopt;
    for (size_t i = at; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    int value = 0;
    // from_chars accepts '-' but not '+', so a leading '+' is stepped over. A number too large for
    // int sets `error` and gives no value.
    auto [end, error] =
        std::from_chars(text.data() + (text[0] == '+' ? 1 : 0), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

FileProviderFTPError::FileProviderFTPError(const std::string& reply, std::string path)
    : path(std::move(path)) {
    std::string line;
    size_t end = reply.size();
    // The last non-empty piece between line ends.
    while (end > 0) {
        // For "230-Hi\r\n230 Done\r\n" the first two passes find empty pieces after '\n' and '\r',
        // and the third takes "230 Done".
        size_t start = reply.find_last_of("\r\n", end - 1);
        size_t from = start == std::string::npos ? 0 : start + 1;
        if (from < end) {
            line = reply.substr(from, end - from);
            break;
        }
        if (start == std::string::npos) break;
        end = start;
    }
    if (line.empty()) line = "No Response";
    size_t at;
    auto digit = [&](size_t i) {
        return i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]));
    };
    if (digit(0) && digit(1) && digit(2) && (line.size() == 3 || line[3] == ' ' || line[3] == '-')) {
        // A reply line proper: its code is its first three digits, whatever "-" the text holds
        // ("550 /a-b: No such file").
        at = 3;
    } else {
        at = line.find('-');
        if (at == std::string::npos) at = line.find(' ');
        if (at == std::string::npos) at = 0;
    }
    code = decimal(trimmed(line.substr(0, at))).value_or(-1);
    serverDescription = code >= 1 ? trimmed(line.substr(at)) : line;
}

NSError FileProviderFTPError::nsError() const {
    NSError error(domain, code, {{NSLocalizedDescriptionKey, serverDescription.value_or("")}});
    error.userInfo[pathKey] = path;
    return error;
}

std::optional<FileProviderFTPError> FileProviderFTPError::from(const NSError& error) {
    if (error.domain != domain) return std::nullopt;
    FileProviderFTPError record;
    record.code = static_cast<int>(error.code);
    if (auto it = error.userInfo.find(pathKey); it != error.userInfo.end()) record.path = it->second;
    record.serverDescription = error.localizedDescription();
    return record;
}

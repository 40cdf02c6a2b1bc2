/*
 * Turns the raw bytes of archive entry names into UTF-8 and then into relative paths.
 * detectCharset makes one guess from a sample of names; entryName tries that guess first, then
 * GB18030 and Big5, and convertToUTF8 does the conversion for both of them. containedPath takes a
 * finished name, splits it at its slashes and rebuilds it. The functions share no state, and those
 * that can fail return nullopt.
 */
#include "ArdoSubtitleManager_iOS/ArchiveEntryNames.h"
#include "Platform/Foundation/TextEncoding.h"

#include <iconv.h>
#include <uchardet.h>

#include <algorithm>
#include <vector>

namespace ArchiveEntryNames {

namespace {

// Every two-byte character within GB2312's rows (both bytes 0xA1 to 0xFE): the shape of
// simplified Chinese names, which Big5 text (trail bytes from 0x40) rarely has.
bool gb2312Shaped(const std::string& text) {
    // A double-byte character uses up two bytes, so a lead byte at the very end fails. The pair C4
    // E3 passes; the Big5 pair A4 40 fails because 40 lies below A1.
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = text[i];
        if (c < 0x80 || c == '\n') continue;
        if (i + 1 >= text.size()) return false;
        unsigned char t = text[i + 1];
        if (c < 0xA1 || c > 0xFE || t < 0xA1 || t > 0xFE) return false;
        ++i;
    }
    return true;
}

} // namespace

std::string detectCharset(const std::string& sample) {
    uchardet_t detector = uchardet_new();
    uchardet_handle_data(detector, sample.data(), sample.size());
    uchardet_data_end(detector);
    // The charset string belongs to the detector, so it is copied before the detector is deleted.
    std::string guess = uchardet_get_charset(detector) ? uchardet_get_charset(detector) : "";
    uchardet_delete(detector);
    std::transform(guess.begin(), guess.end(), guess.begin(), [](unsigned char c) { return std::toupper(c); });
    if (guess == "BIG5" || guess == "EUC-TW") return "BIG5";
    // Japanese and Korean guesses are taken too; other guesses, or none, leave the choice to the
    // byte tests below.
    if (guess == "SHIFT_JIS" || guess == "EUC-JP" || guess == "EUC-KR") return guess;
    if (gb2312Shaped(sample)) return "GB18030";
    if (convertToUTF8(sample, "BIG5")) return "BIG5";
    return "GB18030";
}

std::optional<std::string> convertToUTF8(const std::string& text, const std::string& charset) {
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Four bytes of output per input byte, as a code point takes at most four in UTF-8. C4 E3 BA
    // C3 in GB18030 gets a buffer of 20, leaves 14 unused and is cut to 6.
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1) || inLeft != 0) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

std::optional<std::string> entryName(const char* raw, const char* utf8, const std::string& charset) {
    // Strict UTF-8: a name with a surrogate, an overlong form or a code point past U+10FFFF is
    // converted like any other name that is not UTF-8, or left out.
    if (raw && isValidUTF8(raw)) return std::string(raw);
    if (utf8 && isValidUTF8(utf8)) return std::string(utf8);
    if (!raw) return std::nullopt;
    std::vector<std::string> candidates;
    if (!charset.empty()) candidates.push_back(charset);
    candidates.insert(candidates.end(), {"GB18030", "BIG5"});
    for (auto& candidate : candidates)
        if (auto converted = convertToUTF8(raw, candidate)) return converted;
    return std::nullopt;
}

std::optional<std::string> containedPath(const std::string& name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    std::string out;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        start = end + 1;
        // Empty and "." parts vanish, so "a//./b.srt" becomes "a/b.srt". A ".." refuses the whole
        // name, even in "a/../b", which would stay inside.
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        if (!out.empty()) out += '/';
        out += part;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

} // namespace ArchiveEntryNames

/*
 * Converts between bytes in many encodings and UTF-8 text, and guesses the encoding when it is
 * unknown. One table ties each encoding to the name reported and the iconv converter used; lookups
 * in both directions read it. Decoding and encoding check UTF-8 and ASCII input directly and leave
 * the rest to a single all-or-nothing iconv loop. Guessing goes from the surest evidence to the
 * weakest: byte order marks, valid UTF-8, then the uchardet library. Reading unknown text adds two
 * last resorts, so that it ends with some text.
 */
#include "Platform/Foundation/TextEncoding.h"

#include "Platform/Foundation/UTF8.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <uchardet/uchardet.h>

namespace {

struct EncodingInfo {
    StringEncoding encoding;
    const char* iana;   // the name we report
    const char* iconv;  // the converter; Windows supersets where real files use them
};

// UTF-8 must stay second, as info() falls back to that position. Plain UTF-16 and UTF-32 use the
// little-endian converters, which add no byte order mark of their own; encode writes the mark and
// decode skips it.
constexpr EncodingInfo kEncodings[] = {
    {StringEncoding::ascii, "US-ASCII", "ASCII"},
    {StringEncoding::utf8, "UTF-8", "UTF-8"},
    {StringEncoding::utf16, "UTF-16", "UTF-16LE"},
    {StringEncoding::utf16LE, "UTF-16LE", "UTF-16LE"},
    {StringEncoding::utf16BE, "UTF-16BE", "UTF-16BE"},
    {StringEncoding::utf32, "UTF-32", "UTF-32LE"},
    {StringEncoding::utf32LE, "UTF-32LE", "UTF-32LE"},
    {StringEncoding::utf32BE, "UTF-32BE", "UTF-32BE"},
    {StringEncoding::isoLatin1, "ISO-8859-1", "ISO-8859-1"},
    {StringEncoding::isoLatin2, "ISO-8859-2", "ISO-8859-2"},
    {StringEncoding::windowsCP1250, "windows-1250", "WINDOWS-1250"},
    {StringEncoding::windowsCP1251, "windows-1251", "WINDOWS-1251"},
    {StringEncoding::windowsCP1252, "windows-1252", "WINDOWS-1252"},
    {StringEncoding::windowsCP1253, "windows-1253", "WINDOWS-1253"},
    {StringEncoding::windowsCP1254, "windows-1254", "WINDOWS-1254"},
    {StringEncoding::macOSRoman, "macintosh", "MACINTOSH"},
    {StringEncoding::shiftJIS, "Shift_JIS", "CP932"},
    {StringEncoding::japaneseEUC, "EUC-JP", "EUC-JP"},
    {StringEncoding::iso2022JP, "ISO-2022-JP", "ISO-2022-JP"},
    {StringEncoding::gb18030, "GB18030", "GB18030"},
    {StringEncoding::big5, "Big5", "CP950"},
    {StringEncoding::big5HKSCS, "Big5-HKSCS", "BIG5-HKSCS"},
    {StringEncoding::eucKR, "EUC-KR", "CP949"},
    {StringEncoding::koi8R, "KOI8-R", "KOI8-R"},
    {StringEncoding::windowsCP874, "windows-874", "CP874"},
};

const EncodingInfo& info(StringEncoding e) {
    for (const auto& i : kEncodings)
        if (i.encoding == e) return i;
    // An encoding without a row is treated as UTF-8.
    return kEncodings[1];
}

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// Whole conversion or nothing: an invalid or incomplete sequence fails it.
std::optional<std::string> convert(const char* to, const char* from, const char* bytes, size_t count) {
    iconv_t raw = iconv_open(to, from);
    // iconv_open reports failure as -1, not null, so this check must come before the owner takes
    // the handle.
    if (raw == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::unique_ptr<void, IconvCloser> cd(raw);
    std::string out;
    // A generous first size; output that still does not fit doubles it below.
    out.resize(count * 4 + 16);
    char* in = const_cast<char*>(bytes);
    size_t inLeft = count;
    size_t written = 0;
    while (true) {
        // Worked out anew on each round, because growing the string may move its storage.
        char* dst = out.data() + written;
        size_t dstLeft = out.size() - written;
        // With no input left, a null input pointer asks iconv only for its reset sequence. Empty
        // input takes this way from the start.
        size_t r = iconv(raw, inLeft ? &in : nullptr, &inLeft, &dst, &dstLeft);
        written = size_t(dst - out.data());
        if (r != size_t(-1)) {
            if (inLeft == 0) {
                // Flush shift state (ISO-2022-JP).
                dst = out.data() + written;
                dstLeft = out.size() - written;
                if (iconv(raw, nullptr, nullptr, &dst, &dstLeft) == size_t(-1)) return std::nullopt;
                written = size_t(dst - out.data());
                break;
            }
            continue;
        }
        if (errno == E2BIG) {
            // iconv has already moved the input pointer past what it converted, and written counts
            // the output so far, so the next round continues instead of starting over.
            out.resize(out.size() * 2);
            continue;
        }
        return std::nullopt;  // EILSEQ, EINVAL
    }
    out.resize(written);
    return out;
}

bool hasPrefix(const Data& d, std::initializer_list<uint8_t> bom) {
    // The size check comes first, so data shorter than the mark is never read past its end.
    return d.size() >= bom.size() && std::equal(bom.begin(), bom.end(), d.data());
}

std::string upper(std::string_view s) {
    std::string out(s);
    // toupper is undefined for negative values, which a plain char from 0x80 up may have.
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

bool isValidUTF8(std::string_view text) { return utf8::valid(text); }

std::optional<std::string> decode(const Data& data, StringEncoding encoding) {
    const char* bytes = reinterpret_cast<const char*>(data.data());
    size_t count = data.size();
    switch (encoding) {
    case StringEncoding::utf8: {
        // A byte order mark stays in the text here; stringFromUnknownEncoding removes it itself.
        std::string s(bytes, count);
        if (!utf8::valid(s)) return std::nullopt;
        return s;
    }
    case StringEncoding::ascii:
        for (uint8_t b : data)
            if (b >= 0x80) return std::nullopt;
        return data.toString();
    // A mark decides the byte order and is left out of the text; without one, little-endian is
    // assumed. FE FF 00 41 gives "A", and so does 41 00.
    case StringEncoding::utf16:
        if (hasPrefix(data, {0xFE, 0xFF})) return convert("UTF-8", "UTF-16BE", bytes + 2, count - 2);
        if (hasPrefix(data, {0xFF, 0xFE})) return convert("UTF-8", "UTF-16LE", bytes + 2, count - 2);
        return convert("UTF-8", "UTF-16LE", bytes, count);
    case StringEncoding::utf32:
        if (hasPrefix(data, {0x00, 0x00, 0xFE, 0xFF})) return convert("UTF-8", "UTF-32BE", bytes + 4, count - 4);
        if (hasPrefix(data, {0xFF, 0xFE, 0x00, 0x00})) return convert("UTF-8", "UTF-32LE", bytes + 4, count - 4);
        return convert("UTF-8", "UTF-32LE", bytes, count);
    default:
        // The encodings with a fixed byte order come here too, so a mark in their data is
        // converted like any other character.
        return convert("UTF-8", info(encoding).iconv, bytes, count);
    }
}

std::optional<Data> encode(std::string_view text, StringEncoding encoding) {
    if (!utf8::valid(text)) return std::nullopt;
    if (encoding == StringEncoding::utf8) return Data(text);
    std::optional<std::string> out;
    std::string prefix;
    // The mark matches the little-endian converter in the table: "A" becomes FF FE 41 00. The
    // variants with a fixed byte order get none.
    if (encoding == StringEncoding::utf16) prefix = "\xFF\xFE";
    // The length is given because the literal contains zero bytes, at which the string would
    // otherwise end.
    if (encoding == StringEncoding::utf32) prefix = std::string("\xFF\xFE\0\0", 4);
    out = convert(info(encoding).iconv, "UTF-8", text.data(), text.size());
    if (!out) return std::nullopt;
    return Data(prefix + *out);
}

std::optional<StringEncoding> detectEncoding(const Data& data) {
    if (data.empty()) return std::nullopt;
    if (hasPrefix(data, {0xEF, 0xBB, 0xBF})) return StringEncoding::utf8;
    // Must be tested before UTF-16: FF FE 00 00 also begins with the UTF-16 mark FF FE.
    if (hasPrefix(data, {0xFF, 0xFE, 0x00, 0x00})) return StringEncoding::utf32LE;
    if (hasPrefix(data, {0x00, 0x00, 0xFE, 0xFF})) return StringEncoding::utf32BE;
    if (hasPrefix(data, {0xFF, 0xFE})) return StringEncoding::utf16LE;
    if (hasPrefix(data, {0xFE, 0xFF})) return StringEncoding::utf16BE;
    // Valid UTF-8, plain ASCII included, is settled here and not left to a statistical guess.
    if (utf8::valid(std::string_view(reinterpret_cast<const char*>(data.data()), data.size())))
        return StringEncoding::utf8;
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(uchardet_new(), uchardet_delete);
    if (!detector) return std::nullopt;
    if (uchardet_handle_data(detector.get(), reinterpret_cast<const char*>(data.data()), data.size()) != 0)
        return std::nullopt;
    // The detector settles its answer only once told that the data has ended, so this comes before
    // asking for the name.
    uchardet_data_end(detector.get());
    const char* name = uchardet_get_charset(detector.get());
    if (!name || !*name) return std::nullopt;
    // A charset the detector knows but the tables here lack also gives no result.
    return encodingFromIANACharsetName(name);
}

std::string stringFromUnknownEncoding(const Data& data, StringEncoding* usedEncoding) {
    auto report = [&](StringEncoding e) {
        if (usedEncoding) *usedEncoding = e;
    };
    std::string_view raw(reinterpret_cast<const char*>(data.data()), data.size());
    // Empty data is valid UTF-8 and returns here as an empty text.
    if (utf8::valid(raw)) {
        report(StringEncoding::utf8);
        if (raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
        return std::string(raw);
    }
    // Detection may be wrong: data with a UTF-8 mark but broken bytes after it is detected as
    // UTF-8, fails to decode, and goes on to GB18030.
    if (auto detected = detectEncoding(data)) {
        Data body = data;
        if (auto text = decode(body, *detected)) {
            std::string s = *text;
            // A UTF-16 or UTF-32 mark has become these three bytes in the decoded text, because
            // detection reports the variants with a fixed byte order, whose decoding keeps it.
            if (s.rfind("\xEF\xBB\xBF", 0) == 0) s.erase(0, 3);
            report(*detected);
            return s;
        }
    }
    if (auto text = decode(data, StringEncoding::gb18030)) {
        report(StringEncoding::gb18030);
        return *text;
    }
    report(StringEncoding::isoLatin1);
    // ISO-8859-1 has a character for each byte value, so no content is invalid in it; the
    // unchecked dereference relies on that.
    return *decode(data, StringEncoding::isoLatin1);
}

std::string ianaCharsetName(StringEncoding encoding) { return info(encoding).iana; }

std::optional<StringEncoding> encodingFromIANACharsetName(std::string_view name) {
    std::string n = upper(name);
    // Reported names first: "UTF-16LE" is also the converter behind plain utf16.
    for (const auto& i : kEncodings)
        if (upper(i.iana) == n) return i.encoding;
    // Converter names come second, so that "CP932" is understood as Shift_JIS.
    for (const auto& i : kEncodings)
        if (upper(i.iconv) == n) return i.encoding;
    struct Alias {
        const char* name;
        StringEncoding encoding;
    };
    // Names must be in upper case, since they are compared with the upper-cased input as they
    // stand. GBK and GB2312 lead to GB18030, which extends both.
    static constexpr Alias aliases[] = {
        {"UTF8", StringEncoding::utf8},         {"ASCII", StringEncoding::ascii},
        {"GBK", StringEncoding::gb18030},       {"GB2312", StringEncoding::gb18030},
        {"CP936", StringEncoding::gb18030},     {"EUC-CN", StringEncoding::gb18030},
        {"HZ-GB-2312", StringEncoding::gb18030}, {"BIG-5", StringEncoding::big5},
        {"CP950", StringEncoding::big5},
        {"BIG5HKSCS", StringEncoding::big5HKSCS}, {"LATIN1", StringEncoding::isoLatin1},
        {"ISO8859-1", StringEncoding::isoLatin1}, {"ISO_8859-1", StringEncoding::isoLatin1},
        {"CP1252", StringEncoding::windowsCP1252}, {"CP1251", StringEncoding::windowsCP1251},
        {"CP1250", StringEncoding::windowsCP1250}, {"SJIS", StringEncoding::shiftJIS},
        {"SHIFT-JIS", StringEncoding::shiftJIS}, {"CP932", StringEncoding::shiftJIS},
        {"WINDOWS-31J", StringEncoding::shiftJIS}, {"UHC", StringEncoding::eucKR},
        {"CP949", StringEncoding::eucKR},       {"MAC", StringEncoding::macOSRoman},
        {"TIS-620", StringEncoding::windowsCP874}, {"UCS-2LE", StringEncoding::utf16LE},
        {"UCS-2BE", StringEncoding::utf16BE},
    };
    for (const auto& a : aliases)
        if (n == a.name) return a.encoding;
    return std::nullopt;
}

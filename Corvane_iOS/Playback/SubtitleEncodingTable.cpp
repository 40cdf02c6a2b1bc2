/*
 * Looks a character set's name up in a hash map that is made on the first call and shared by the
 * later ones.
 */
#include "Corvane_iOS/Playback/SubtitleEncodingTable.h"

// The reference stays valid after the call because the table is a function-local static. Both
// "utf-8" and "utf-8-sig" give utf8, so the result does not tell a caller which of the two was
// named.
const SubtitleEncodingTable& subtitleEncodingTable() {
    // "utf-16" and "utf-32" follow a byte-order mark and read little-endian without one, as the
    // text layer does.
    static const SubtitleEncodingTable table{
        {"utf-8", StringEncoding::utf8},
        {"utf-8-sig", StringEncoding::utf8},
        {"utf-16", StringEncoding::utf16},
        {"utf-16be", StringEncoding::utf16BE},
        {"utf-16le", StringEncoding::utf16LE},
        {"utf-32", StringEncoding::utf32},
        {"utf-32be", StringEncoding::utf32BE},
        {"utf-32le", StringEncoding::utf32LE},
        {"windows-1250", StringEncoding::windowsCP1250},
        {"windows-1251", StringEncoding::windowsCP1251},
        {"windows-1252", StringEncoding::windowsCP1252},
        {"windows-1253", StringEncoding::windowsCP1253},
        {"windows-1254", StringEncoding::windowsCP1254},
        {"shift_jis", StringEncoding::shiftJIS},
        {"euc-jp", StringEncoding::japaneseEUC},
        {"iso-8859-1", StringEncoding::isoLatin1},
        {"iso-8859-2", StringEncoding::isoLatin2},
        {"iso-2022-jp", StringEncoding::iso2022JP},
    };
    return table;
}

// The caller must lower-case the name first: "shift_jis" gives shiftJIS, "Shift_JIS" gives
// nullopt.
std::optional<StringEncoding> subtitleEncoding(const std::string& lowercasedName) {
    const auto& table = subtitleEncodingTable();
    auto found = table.find(lowercasedName);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

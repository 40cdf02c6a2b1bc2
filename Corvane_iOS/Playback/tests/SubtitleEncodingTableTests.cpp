// The names a styled subtitle's detected character set is looked up by, and a file in each of
// the table's encodings, written by the iconv command, read back through its entry.

#include "Corvane_iOS/Playback/SubtitleEncodingTable.h"
#include "Platform/Foundation/UUID.h"
#include "tests/support/Subprocess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

// Ties the names given to a detected character set to their encodings in two steps: by spelling
// alone, then by decoding real bytes. The first test feeds accepted and rejected names to the
// lookup. The second writes each fixture's UTF-8 text to a file, lets iconv convert it, and
// decodes the output with the encoding found under the fixture's table name. Both tests check the
// table's size, so a new entry needs a new count here and a fixture of its own.
TEST(SubtitleEncodingTable, NamesMatchExactlyAndOnlyTheEighteen) {
    struct Case {
        const char* name;
        std::optional<StringEncoding> encoding;
    } cases[] = {
        {"utf-8", StringEncoding::utf8},
        {"utf-8-sig", StringEncoding::utf8},
        {"utf-32", StringEncoding::utf32},
        {"utf-32le", StringEncoding::utf32LE},
        {"utf-16be", StringEncoding::utf16BE},
        {"shift_jis", StringEncoding::shiftJIS},
        {"euc-jp", StringEncoding::japaneseEUC},
        // Readers lower-case first; the table itself does not.
        {"UTF-8", std::nullopt},
        {"Shift_JIS", std::nullopt},
        {" utf-8", std::nullopt},
        {"utf8", std::nullopt},
        {"gb18030", std::nullopt},
        {"big5", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(subtitleEncoding(c.name), c.encoding) << '"' << c.name << '"';
    EXPECT_EQ(subtitleEncodingTable().size(), 18u);
    EXPECT_EQ(&subtitleEncodingTable(), &subtitleEncodingTable()) << "built once";
}

// A text each encoding can hold, with letters beyond ASCII where it has them.
struct Fixture {
    const char* tableName;
    const char* iconvName; // what the iconv command calls it
    const char* text;
};
const Fixture fixtures[] = {
    {"utf-8", "UTF-8", "Ça va, 字幕, Привет"},
    {"utf-8-sig", "UTF-8", "Ça va, 字幕, Привет"}, // the mark is added below
    {"utf-16", "UTF-16", "Ça va, 字幕, Привет"},   // iconv writes a byte-order mark
    {"utf-16be", "UTF-16BE", "Ça va, 字幕, Привет"},
    {"utf-16le", "UTF-16LE", "Ça va, 字幕, Привет"},
    {"utf-32", "UTF-32", "Ça va, 字幕, Привет 🎬"},
    {"utf-32be", "UTF-32BE", "Ça va, 字幕, Привет 🎬"},
    {"utf-32le", "UTF-32LE", "Ça va, 字幕, Привет 🎬"},
    {"windows-1250", "WINDOWS-1250", "Příliš žluťoučký kůň úpěl ďábelské ódy"},
    {"windows-1251", "WINDOWS-1251", "Съешь же ещё этих мягких французских булок"},
    {"windows-1252", "WINDOWS-1252", "Voix ambiguë d’un cœur qui, au zéphyr, préfère les jattes de kiwis"},
    {"windows-1253", "WINDOWS-1253", "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία"},
    {"windows-1254", "WINDOWS-1254", "Pijamalı hasta yağız şoföre çabucak güvendi"},
    {"shift_jis", "SHIFT_JIS", "いろはにほへと ちりぬるを 字幕"},
    {"euc-jp", "EUC-JP", "いろはにほへと ちりぬるを 字幕"},
    {"iso-8859-1", "ISO-8859-1", "Größe, Ñandú, façade"},
    {"iso-8859-2", "ISO-8859-2", "Zażółć gęślą jaźń"},
    {"iso-2022-jp", "ISO-2022-JP", "いろはにほへと ちりぬるを 字幕"},
};

TEST(SubtitleEncodingTable, AFileInEachEncodingReadsBack) {
    namespace fs = std::filesystem;
    // The random part keeps runs at the same time out of each other's source.txt.
    fs::path folder = fs::temp_directory_path() / ("subtitle-encodings-" + UUID().uuidString());
    fs::create_directories(folder);
    std::string source = (folder / "source.txt").string();
    std::set<std::string> covered;
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.tableName);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // iconv opens it. Truncation matters because each round reuses the file: a shorter text
        // would otherwise keep the tail of a longer one.
        std::ofstream(source, std::ios::binary | std::ios::trunc) << f.text;
        auto converted = Subprocess::run({"iconv", "-f", "UTF-8", "-t", f.iconvName, source});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        std::string bytes = converted.out;
        std::string expected = f.text;
        // iconv adds no mark when it writes UTF-8, so the three mark bytes are put in front by
        // hand. They go on both sides because the decoder does not strip them.
        if (std::string(f.tableName) == "utf-8-sig") {
            bytes = "\xEF\xBB\xBF" + bytes;
            expected = "\xEF\xBB\xBF" + expected; // UTF-8 keeps the mark as text
        }
        ASSERT_FALSE(bytes.empty());
        auto encoding = subtitleEncoding(f.tableName);
        ASSERT_TRUE(encoding);
        EXPECT_EQ(decode(Data(std::string_view(bytes)), *encoding), expected);
        // Guards the check above: if plain UTF-8 decoding gave the same text, a table entry
        // wrongly mapped to UTF-8 would still pass. The two UTF-8 names are left out since for
        // them it rightly does.
        if (std::string(f.tableName) != "utf-8" && std::string(f.tableName) != "utf-8-sig")
            EXPECT_FALSE(decode(Data(std::string_view(bytes)), StringEncoding::utf8) == expected)
                << "the fixture is not plain UTF-8";
        covered.insert(f.tableName);
    }
    // A set counts a repeated fixture name once, so a duplicate cannot stand in for an entry
    // without a fixture.
    EXPECT_EQ(covered.size(), subtitleEncodingTable().size()) << "every entry has its fixture";
    std::error_code ignored;
    // With an error code the removal reports failure instead of throwing, so leftover files do not
    // fail the test.
    fs::remove_all(folder, ignored);
}

} // namespace

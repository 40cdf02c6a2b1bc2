// The three listing grammars, line by line.
#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "ArdoFileProvider/FTP/FTPFileProvider.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Gives each test a provider for a loopback address. The result of URL::string is dereferenced
// without a check, so the address passed in must parse.
std::shared_ptr<FTPFileProvider> provider(const std::string& url = "ftp://127.0.0.1/") {
    return FTPFileProvider::make(*URL::string(url));
}

// Seconds since 1970 of a local wall-clock time.
double local(int year, int month, int day, int hour = 0, int minute = 0) {
    // Zeroing the whole struct first leaves tm_sec at 0, so every time made here falls on a whole
    // minute.
    std::tm parts{};
    // tm counts years from 1900 and months from 0, while days count from 1: 9 January 2019 becomes
    // 119, 0, 9.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    // A negative flag makes mktime work out for itself whether summer time held on that date. A
    // fixed 0 would shift summer dates by an hour in zones that observe it.
    parts.tm_isdst = -1;
    return static_cast<double>(std::mktime(&parts));
}

// One listing line and the entry expected of it. When entryName is none, path, type and size are
// not compared, so those rows pass an empty path and leave the rest out.
struct LineCase {
    const char* name;
    // There are only two values for three grammars: Unix and DOS lines go through the same reader,
    // which has to tell them apart from the line itself.
    enum Grammar { facts, list } grammar;
    std::string line;
    std::optional<std::string> entryName; // none: the line yields nothing
    std::string path;
    // These defaults are what an entry reports when the line doesn't tell: a row that leaves them
    // out expects an unknown type and a size of -1, which differs from a real size of 0.
    URLFileResourceType type = URLFileResourceType::unknown;
    int64_t size = -1;
};

class ListingLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(ListingLines, YieldTheEntryTheServerMeant) {
    const auto& c = GetParam();
    auto ftp = provider();
    // Both readers get the same folder, so an expected path is "/Movies/" followed by the name,
    // whichever grammar the line uses.
    auto entry = c.grammar == LineCase::facts ? ftp->fileObject(c.line, "/Movies")
                                              : ftp->fileObjectFromListLine(c.line, "/Movies");
    if (!c.entryName) {
        // The streamed message is evaluated only when the check fails, that is when an entry
        // exists, so name() is never called on a null pointer here.
        EXPECT_FALSE(entry) << entry->name();
        return;
    }
    // ASSERT rather than EXPECT: it leaves the test at once, where the lines below would
    // dereference a null entry.
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name(), *c.entryName);
    EXPECT_EQ(entry->path(), c.path);
    EXPECT_EQ(entry->type(), c.type);
    EXPECT_EQ(entry->size(), c.size);
}

using D = URLFileResourceType;
// Facts end at the first semicolon followed by a space and the rest is the name, untrimmed:
// "type=file;size=1; a;b  c " gives "a;b  c ". A Unix name starts one space after the date, so a
// second space belongs to it. The column count can't tell the list grammars apart: the DOS line
// with "one two three four five six.mkv" has nine columns, as many as a Unix line. A bad size
// costs only the size, while a name with a slash or parent step costs the entry. The lambda makes
// the row names into test names, which must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Lines, ListingLines,
    ::testing::Values(
        LineCase{"FactsFile", LineCase::facts, "type=file;size=1234;modify=20240105153000; a.mkv", "a.mkv",
                 "/Movies/a.mkv", D::regular, 1234},
        LineCase{"FactNamesAndTypesIgnoreCase", LineCase::facts, "Type=DIR;Size=0; Films", "Films",
                 "/Movies/Films", D::directory, 0},
        LineCase{"BlockSpecial", LineCase::facts, "type=OS.unix=block; sda", "sda", "/Movies/sda",
                 D::blockSpecial},
        LineCase{"ListedFolderItself", LineCase::facts, "type=cdir; .", std::nullopt, ""},
        LineCase{"ParentFolder", LineCase::facts, "type=pdir; ..", std::nullopt, ""},
        // Names that would lead out of the listed folder, whatever type the server claims.
        LineCase{"DotAsFolder", LineCase::facts, "type=dir; .", std::nullopt, ""},
        LineCase{"DotDotAsFolder", LineCase::facts, "type=dir;unique=7; ..", std::nullopt, ""},
        LineCase{"NameWithParentSteps", LineCase::facts, "type=dir; ../../outside", std::nullopt, ""},
        LineCase{"NameWithSlash", LineCase::facts, "type=file;size=1; a/b.mkv", std::nullopt, ""},
        LineCase{"FullPathWithParentStep", LineCase::facts, "type=file;size=1; /Movies/../../etc/x.mkv",
                 std::nullopt, ""},
        LineCase{"DotsInsideANameAreFine", LineCase::facts, "type=file;size=1; a..b.mkv", "a..b.mkv",
                 "/Movies/a..b.mkv", D::regular, 1},
        LineCase{"UnixNameWithParentSteps", LineCase::list,
                 "drwxr-xr-x    2 0        0            4096 Jan 09  2019 ../up", std::nullopt, ""},
        LineCase{"UnixLinkTargetMayLeave", LineCase::list,
                 "lrwxrwxrwx    1 0        0               6 Jan 09  2019 up -> ../..", "up", "/Movies/up",
                 D::symbolicLink, 6},
        LineCase{"DosNameWithSlash", LineCase::list, "01-16-24  10:05PM              1234 x/y.mkv",
                 std::nullopt, ""},
        LineCase{"NoFacts", LineCase::facts, "just a name", std::nullopt, ""},
        LineCase{"SizeNotANumber", LineCase::facts, "type=file;size=abc; x", "x", "/Movies/x", D::regular,
                 -1},
        LineCase{"EmptyFactIgnored", LineCase::facts, "type=file;size=; x", "x", "/Movies/x", D::regular, -1},
        LineCase{"NoTypeFact", LineCase::facts, "size=5; x", "x", "/Movies/x", D::unknown, 5},
        LineCase{"SemicolonAndSpacesInName", LineCase::facts, "type=file;size=1; a;b  c ", "a;b  c ",
                 "/Movies/a;b  c ", D::regular, 1},
        LineCase{"UnixFile", LineCase::list, "-rw-r--r--    1 0        0            1234 Jan 09  2019 a.mkv",
                 "a.mkv", "/Movies/a.mkv", D::regular, 1234},
        LineCase{"UnixFolderSizeIsUnknown", LineCase::list,
                 "drwxr-xr-x    2 0        0            4096 Dec 31 23:59 Season 1", "Season 1",
                 "/Movies/Season 1", D::directory, -1},
        LineCase{"UnixDoubledLeadingTrailingSpaces", LineCase::list,
                 "-rw-r--r--    1 0        0               1 Jan 09  2019  two  spaces ", " two  spaces ",
                 "/Movies/ two  spaces ", D::regular, 1},
        LineCase{"UnixLinkWithoutItsTarget", LineCase::list,
                 "lrwxrwxrwx    1 0        0               6 Jan 09  2019 link to Movies -> Movies",
                 "link to Movies", "/Movies/link to Movies", D::symbolicLink, 6},
        LineCase{"UnixDot", LineCase::list, "drwxr-xr-x    2 0        0            4096 Jan 09  2019 .",
                 std::nullopt, ""},
        LineCase{"UnixDotDot", LineCase::list, "drwxr-xr-x    2 0        0            4096 Jan 09  2019 ..",
                 std::nullopt, ""},
        LineCase{"UnixDotFile", LineCase::list,
                 "-rw-r--r--    1 0        0               5 Jan 09  2019 .hidden.mkv", ".hidden.mkv",
                 "/Movies/.hidden.mkv", D::regular, 5},
        LineCase{"Summary", LineCase::list, "total 48", std::nullopt, ""},
        LineCase{"DosFolder", LineCase::list, "01-16-24  10:05AM       <DIR>          Season 1", "Season 1",
                 "/Movies/Season 1", D::directory, -1},
        LineCase{"DosFile", LineCase::list, "01-16-24  10:05PM              1234 a b.mkv", "a b.mkv",
                 "/Movies/a b.mkv", D::regular, 1234},
        LineCase{"DosFileWithManySpacesInName", LineCase::list,
                 "01-16-24  10:05PM                 7 one two three four five six.mkv",
                 "one two three four five six.mkv", "/Movies/one two three four five six.mkv", D::regular, 7},
        LineCase{"EightColumnsReadAsDos", LineCase::list, "01-16-24 10:05AM 12 a b c d e", "a b c d e",
                 "/Movies/a b c d e", D::regular, 12},
        LineCase{"DosDot", LineCase::list, "01-16-24  10:05AM       <DIR>          .", std::nullopt, ""},
        // Names up to the system's name limit (255 bytes) are names; past it, and in a line of
        // megabytes, there is no entry.
        LineCase{"FactsNameAtTheNameLimit", LineCase::facts, "type=file;size=1; " + std::string(255, 'n'),
                 std::string(255, 'n'), "/Movies/" + std::string(255, 'n'), D::regular, 1},
        LineCase{"FactsNamePastTheNameLimit", LineCase::facts, "type=file;size=1; " + std::string(256, 'n'),
                 std::nullopt, ""},
        LineCase{"FullPathWithASegmentPastTheNameLimit", LineCase::facts,
                 "type=file;size=1; /Movies/" + std::string(256, 'n') + "/a.mkv", std::nullopt, ""},
        LineCase{"UnixNameAtTheNameLimit", LineCase::list,
                 "-rw-r--r--    1 0        0            1234 Jan 09  2019 " + std::string(255, 'u'),
                 std::string(255, 'u'), "/Movies/" + std::string(255, 'u'), D::regular, 1234},
        LineCase{"UnixNameOfTenMebibytes", LineCase::list,
                 "-rw-r--r--    1 0        0            1234 Jan 09  2019 " + std::string(10 << 20, 'u'),
                 std::nullopt, ""},
        LineCase{"UnixLinkNamePastTheNameLimit", LineCase::list,
                 "lrwxrwxrwx    1 0        0               6 Jan 09  2019 " + std::string(300, 'l') + " -> a",
                 std::nullopt, ""},
        LineCase{"DosNamePastTheNameLimit", LineCase::list,
                 "01-16-24  10:05PM              1234 " + std::string(256, 'd'), std::nullopt, ""},
        LineCase{"FactsLineOfTenMebibytes", LineCase::facts,
                 "type=file;size=1; " + std::string(10 << 20, 'n'), std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers the facts the table above doesn't compare: times, permissions, the unique id and the
// media type.
TEST(ListingFacts, FactValuesBecomeAttributes) {
    auto entry = provider()->fileObject("type=file;modify=20240105153000;create=20240105153000.123;perm=el;"
                                        "unique=80AU1;media-type=video/mp4; a.mp4",
                                        "/");
    ASSERT_TRUE(entry);
    // The date is optional, so it must be known to be there before the next line dereferences it.
    ASSERT_TRUE(entry->modifiedDate());
    EXPECT_EQ(entry->modifiedDate()->secondsSince1970, 1704468600.0); // 2024-01-05 15:30:00 UTC
    EXPECT_FALSE(entry->creationDate()) << "fractions of a second do not read";
    // perm=el lets a client enter and list but holds no letter for writing, so the entry is
    // readable and not writable.
    EXPECT_EQ(resourceValue<bool>(entry->allValues(), URLResourceKeys::isReadableKey), true);
    EXPECT_EQ(resourceValue<bool>(entry->allValues(), URLResourceKeys::isWritableKey), false);
    EXPECT_EQ(entry->resourceIdentifier(), "80AU1");
    EXPECT_EQ(resourceValue<std::string>(entry->allValues(), URLResourceKeys::mimeTypeKey), "video/mp4");
    // The counterpart to perm=el: the letters adfrw include w, and the entry turns writable.
    auto writable = provider()->fileObject("type=file;perm=adfrw; b", "/");
    EXPECT_EQ(resourceValue<bool>(writable->allValues(), URLResourceKeys::isWritableKey), true);
}

// A time that can't exist must cost the entry its date and nothing else; it must not roll over
// into a neighbouring day the way mktime and timegm normalise their input.
TEST(ListingFacts, FactTimesAreUTCAndInvalidOnesReadAsNone) {
    auto utc = [](int year, int month, int day, int hour, int minute, int second) {
        std::tm parts{};
        parts.tm_year = year - 1900;
        parts.tm_mon = month - 1;
        parts.tm_mday = day;
        parts.tm_hour = hour;
        parts.tm_min = minute;
        parts.tm_sec = second;
        // timegm reads the fields as UTC where mktime in local() reads them in the machine's zone.
        // With mktime the expected values would change with the time zone the tests run in.
        return static_cast<double>(timegm(&parts));
    };
    // The valid rows probe the calendar: 1600 and 2000 are leap years because 400 divides them,
    // 2024 because 4 does, and 0.0 is the epoch itself. 2100 divides by 100 but not by 400, so its
    // 29 February is refused. The other refused rows each push one field just past its range:
    // month 13, day 0, hour 24, minute 60, second 60.
    struct {
        const char* modify;
        std::optional<double> expected;
    } cases[] = {
        {"19700101000000", 0.0},
        {"20240229235959", utc(2024, 2, 29, 23, 59, 59)},
        {"20001231120000", utc(2000, 12, 31, 12, 0, 0)},
        {"16000301000000", utc(1600, 3, 1, 0, 0, 0)},
        {"99991231235959", utc(9999, 12, 31, 23, 59, 59)},
        {"20230229120000", std::nullopt}, // no 29 February that year
        {"21000229120000", std::nullopt},
        {"20241301000000", std::nullopt},
        {"20240100000000", std::nullopt},
        {"20240101240000", std::nullopt},
        {"20240101006000", std::nullopt},
        {"20240101000060", std::nullopt},
    };
    auto reader = provider();
    for (const auto& c : cases) {
        auto entry = reader->fileObject(std::string("type=file;modify=") + c.modify + "; a", "/");
        // The entry must exist even in rows with an impossible time; only its date may be absent.
        ASSERT_TRUE(entry) << c.modify;
        if (!c.expected) {
            EXPECT_FALSE(entry->modifiedDate()) << c.modify;
            // There is no expected value left to compare, and the checks below would dereference
            // an empty optional.
            continue;
        }
        ASSERT_TRUE(entry->modifiedDate()) << c.modify;
        EXPECT_EQ(entry->modifiedDate()->secondsSince1970, *c.expected) << c.modify;
    }
}

// A server may answer with full paths as names. With the base path /media/, "/media/tv/show.mkv"
// becomes "/tv/show.mkv", relative to the base and not to the folder "/" that was asked for, and
// the name is its last segment.
TEST(ListingFacts, AFullPathLosesTheBasePathOnly) {
    auto entry = provider("ftp://127.0.0.1/media/")->fileObject("type=file;size=1; /media/tv/show.mkv", "/");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name(), "show.mkv");
    EXPECT_EQ(entry->path(), "/tv/show.mkv");
    auto elsewhere =
        provider("ftp://127.0.0.1/media/")->fileObject("type=file;size=1; /other/media/x.mkv", "/");
    // Here /media sits in the middle of the path and not at its start, so nothing is cut off.
    EXPECT_EQ(elsewhere->path(), "/other/media/x.mkv");
}

// Unix lines of recent files carry a time instead of a year, so the year has to come from the
// present day.
TEST(ListingDates, UnixAndDosDatesAreLocalTimes) {
    // Fixes the present at noon on 10 January 2025. "Dec 31 23:59" would lie ahead in 2025 and so
    // means 2024, while "Jan 09 08:05" is already past and stays in 2025. The setting is static,
    // shared by all users of Date.
    Date::setNowProvider([] { return local(2025, 1, 10, 12); });
    auto ftp = provider();
    // A line with a year has no time and reads as midnight. DOS times use the twelve-hour clock:
    // 12:00AM is hour 0, 12:00PM is hour 12, 03:04PM is 15:04. A two-digit year 24 is 2024, and
    // days, months and hours may lack their leading zero.
    struct {
        std::string line;
        double expected;
    } cases[] = {
        {"-rw-r--r-- 1 0 0 1 Dec 31 23:59 a", local(2024, 12, 31, 23, 59)},
        {"-rw-r--r-- 1 0 0 1 Jan 09 08:05 a", local(2025, 1, 9, 8, 5)},
        {"-rw-r--r-- 1 0 0 1 Jan 9 8:05 a", local(2025, 1, 9, 8, 5)},
        {"-rw-r--r-- 1 0 0 1 Jan 09 2019 a", local(2019, 1, 9)},
        {"01-16-24  12:00AM 1 a", local(2024, 1, 16, 0)},
        {"01-16-24  12:00PM 1 a", local(2024, 1, 16, 12)},
        {"1-6-2024  03:04PM 1 a", local(2024, 1, 6, 15, 4)},
    };
    for (const auto& c : cases) {
        auto entry = ftp->fileObjectFromListLine(c.line, "/");
        ASSERT_TRUE(entry) << c.line;
        ASSERT_TRUE(entry->modifiedDate()) << c.line;
        EXPECT_EQ(entry->modifiedDate()->secondsSince1970, c.expected) << c.line;
    }
    // "Foo 99" names no month or day. The columns still line up, so the entry is kept and merely
    // has no date.
    auto undated = ftp->fileObjectFromListLine("-rw-r--r-- 1 0 0 1 Foo 99 2019 a", "/");
    ASSERT_TRUE(undated);
    EXPECT_FALSE(undated->modifiedDate());
    // Takes the fixed clock away again, so that later tests in the same process don't run in
    // January 2025.
    Date::setNowProvider(nullptr);
}

// Follows one item through its three forms: the path relative to the base, the path on the server
// and the full address.
TEST(ListingPaths, ItemPathsStayRelativeToTheBasePath) {
    auto ftp = provider("ftp://127.0.0.1/share/videos");
    ASSERT_TRUE(ftp);
    // The base address gains the default port and a closing slash, though neither was given.
    EXPECT_EQ(ftp->baseURL()->absoluteString(), "ftp://127.0.0.1:21/share/videos/");
    EXPECT_EQ(ftp->serverPath("/"), "/share/videos");
    // An empty path and "/" both stand for the base folder itself, and the server path drops the
    // closing slash.
    EXPECT_EQ(ftp->serverPath(""), "/share/videos");
    EXPECT_EQ(ftp->serverPath("/Movies/"), "/share/videos/Movies");
    auto entry = ftp->fileObjectFromListLine("-rw-r--r-- 1 0 0 1 Jan 09 2019 a b.mkv", "/Movies");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->path(), "/Movies/a b.mkv");
    // The server path keeps the space as it is, while the address below escapes it as %20. Mixing
    // up the two forms would name a different file.
    EXPECT_EQ(ftp->serverPath(entry->path()), "/share/videos/Movies/a b.mkv");
    EXPECT_EQ(entry->url().absoluteString(), "ftp://127.0.0.1:21/share/videos/Movies/a%20b.mkv");
    // The way back from address to path undoes the escaping and gives no leading slash.
    EXPECT_EQ(ftp->relativePathOf(entry->url()), "Movies/a b.mkv");
    // With nothing in the base path there is nothing to put in front, and "/" must stay "/"
    // instead of shrinking to an empty string.
    EXPECT_EQ(provider("ftp://127.0.0.1")->serverPath("/Movies"), "/Movies");
    EXPECT_EQ(provider("ftp://127.0.0.1")->serverPath("/"), "/");
}

// A long listing is read in slices, each entry's address appended to its folder's: the entries
// must come in the listing's order, each as the one-line readers make it.
TEST(ListingPaths, ALongListingReadsAsItsLinesOneByOne) {
    // Names that go wrong if an address is joined without escaping or a name is trimmed or split:
    // a percent sign, # and ?, a semicolon, letters outside ASCII, leading dots and a trailing
    // space.
    const char* names[] = {"a b.mkv", "100% #1?.mkv", "x;y=z", "Ünïcødé 字幕.srt", "..dots", "trail "};
    // Once with an empty base path and once with folders in it, since the entries' addresses are
    // built on the base address.
    for (const char* base : {"ftp://127.0.0.1/", "ftp://127.0.0.1/share/vids/"}) {
        auto ftp = provider(base);
        for (bool mlsd : {false, true}) {
            std::vector<std::string> lines;
            for (int i = 0; i < 5000; ++i) {
                // The running number makes each name unique and doubles as the size, so an entry
                // out of order shows in both.
                std::string name = std::to_string(i) + " " + names[i % 6];
                lines.push_back(mlsd ? "type=file;size=" + std::to_string(i) + ";modify=20240105101500; " + name
                                     : "-rw-r--r--    1 0 0 " + std::to_string(i) + " Jan  5  2024 " + name);
                // Puts in a line without an entry at 0, 997, 1994, 2991, 3988 and 4985, by turns
                // "garbage" and an empty line. That makes 5006 lines for 5000 entries, so
                // positions in the two lists drift apart.
                if (i % 997 == 0) lines.push_back(i % 2 ? "" : "garbage");
            }
            auto items = ftp->itemsOfListing(lines, "/Show/S1", mlsd);
            ASSERT_EQ(items.size(), 5000u) << base;
            // Counts entries, not lines: it moves on only when the line read by itself yields
            // something.
            size_t at = 0;
            for (const auto& line : lines) {
                auto one = mlsd ? ftp->fileObject(line, "/Show/S1") : ftp->fileObjectFromListLine(line, "/Show/S1");
                if (!one) continue;
                // Stops before the index runs past the end, should the long reading have given
                // fewer entries than the single lines.
                ASSERT_LT(at, items.size());
                EXPECT_EQ(items[at]->url(), one->url()) << line;
                // A second measure, independent of both readers: the address built from the path
                // alone. substr(1) drops the leading slash, which leaves the path relative to the
                // base address.
                EXPECT_EQ(items[at]->url(), defaultURL(one->path().substr(1), ftp->baseURL())) << line;
                EXPECT_TRUE(items[at]->allValues() == one->allValues()) << line;
                ++at;
            }
            EXPECT_EQ(at, items.size());
        }
    }
}

} // namespace

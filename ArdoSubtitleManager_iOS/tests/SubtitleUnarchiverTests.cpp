// Unpacking downloaded subtitle packs: what lands beside the archive and under which names, the
// hostile archives refused or contained, and the completion on the main queue.
#include "ArchiveFixtures.h"
#include "ArdoSubtitleManager_iOS/SubtitleUnarchiver.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/TextEncoding.h"
#include "tests/support/StoredRar.h"
#include "tests/support/Subprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// What a test sees of one run. The defaults describe a run that never reported: no success, no
// path and both error codes 0.
struct Outcome {
    bool success = false;
    std::optional<std::string> path;
    // Both codes are copied inside the completion. The tests read a nonzero parseError as a
    // failure over the archive's headers and a nonzero extractError as one over its data.
    int parseError = 0;
    int extractError = 0;
};

// Runs the unpacking as the fetchers do, from a worker thread, and waits for the completion
// on the main queue.
Outcome unpack(const std::string& archive, const std::string& folder,
               SubtitleUnarchiver::Limits limits = SubtitleUnarchiver::Limits()) {
    // Stays empty until the completion runs, which lets the wait tell "not finished" from
    // "finished and failed".
    std::optional<Outcome> outcome;
    auto unarchiver = SubtitleUnarchiver::make(limits);
    // The blocks borrow the outcome, the unarchiver and the arguments by reference, so this frame
    // has to stay alive until the completion has run.
    DispatchQueue::global()->async([&] {
        unarchiver->unarchiveFile(archive, folder, [&](bool success, std::optional<std::string> path) {
            EXPECT_TRUE(DispatchQueue::isMainThread());
            outcome = Outcome{success, path, unarchiver->parseError(), unarchiver->extractError()};
        });
    });
    // The completion is due on the main thread, which is this one, so the wait has to keep the
    // main loop turning; simply blocking would hold the completion back. A wait that runs out
    // fails the test and returns the default Outcome.
    EXPECT_TRUE(MainLoop::runUntil([&] { return outcome.has_value(); }, 60));
    return outcome.value_or(Outcome{});
}

bool noTemporaryFolder(const std::string& folder) {
    // rfind with position 0 tests the prefix only: ".QRTemp12" counts as a temporary folder,
    // "a.QRTemp" does not.
    for (auto& name : listing(folder))
        if (name.rfind(".QRTemp", 0) == 0) return false;
    return true;
}

// The folder's names that a user sees: the run's hidden temporary folder is left out.
Names visible(const std::string& folder) {
    Names out;
    for (auto& name : listing(folder))
        if (name.front() != '.') out.push_back(name);
    return out;
}

// Looks in /usr/bin alone; a packer installed elsewhere on the path counts as absent and the test
// that needs it is skipped.
bool tool(const std::string& name) {
    return fs::exists("/usr/bin/" + name);
}

TEST(SubtitleUnarchiver, OneFileLandsBesideTheArchiveAndASecondRunNumbersIt) {
    auto folder = freshFolder("one");
    writeArchive(folder + "/pack.zip", "zip", {{"a.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n"}});
    auto first = unpack(folder + "/pack.zip", folder);
    ASSERT_TRUE(first.success);
    EXPECT_EQ(first.path, folder + "/a.srt");
    EXPECT_EQ(readText(folder + "/a.srt").substr(0, 2), "1\n");
    EXPECT_TRUE(noTemporaryFolder(folder));
    auto second = unpack(folder + "/pack.zip", folder);
    ASSERT_TRUE(second.success);
    EXPECT_EQ(second.path, folder + "/a(1).srt");
    // The expected names stand in byte order, where "(" (0x28) comes before "." (0x2E), so the
    // numbered copy is listed first.
    EXPECT_EQ(listing(folder), (Names{"a(1).srt", "a.srt", "pack.zip"})) << "the archive itself is left alone";
}

// The number of top-level items decides the result: two or more are gathered in a folder named
// after the archive, while a lone file or folder is moved out under its own name.
TEST(SubtitleUnarchiver, SeveralItemsGetAFolderNamedAfterTheArchiveASingleFolderStaysItself) {
    struct Case {
        const char* name;
        std::string archive;
        std::string format;
        std::vector<ArchiveEntry> entries;
        std::string expected;  // relative to the folder
        Names inside;
    };
    // Only the archive extension is dropped, so "Show.S01.zip" becomes "Show.S01", while "tar.gz"
    // goes as a whole and leaves "Film", not "Film.tar".
    std::vector<Case> cases{
        {"zip of two files", "Show.S01.zip", "zip", {{"e1.srt", "a"}, {"e2.ass", "b"}}, "Show.S01", {"e1.srt", "e2.ass"}},
        {"7z of two files", "Pack.7z", "7zip", {{"e1.srt", "a"}, {"e2.srt", "b"}}, "Pack", {"e1.srt", "e2.srt"}},
        {"tar.gz named as one extension", "Film.tar.gz", "tar.gz", {{"x.srt", "a"}, {"y.srt", "b"}}, "Film", {"x.srt", "y.srt"}},
        {"a single folder", "wrap.zip", "zip",
         {{"Subs/", "", ArchiveEntry::folder}, {"Subs/a.srt", "a"}, {"Subs/b.srt", "b"}}, "Subs", {"a.srt", "b.srt"}},
    };
    for (auto& c : cases) {
        auto folder = freshFolder(c.archive);
        writeArchive(folder + "/" + c.archive, c.format, c.entries);
        auto outcome = unpack(folder + "/" + c.archive, folder);
        ASSERT_TRUE(outcome.success) << c.name;
        EXPECT_EQ(outcome.path, folder + "/" + c.expected) << c.name;
        EXPECT_EQ(listing(folder + "/" + c.expected), c.inside) << c.name;
        EXPECT_TRUE(noTemporaryFolder(folder)) << c.name;
    }
}

TEST(SubtitleUnarchiver, ArchivesOfDebiansPackersUnpack) {
    if (!tool("zip") || !tool("7z")) GTEST_SKIP() << "zip and 7z (scripts/setup) are not installed";
    auto folder = freshFolder("packers");
    writeText(folder + "/src/one.srt", "one");
    writeText(folder + "/src/two.srt", "two");
    // With -j zip stores bare file names. Otherwise the source folders would be part of each
    // entry, and the pack would not have two files at its top level.
    ASSERT_EQ(Subprocess::run({"zip", "-q", "-j", folder + "/z.zip", folder + "/src/one.srt", folder + "/src/two.srt"}).exitCode, 0);
    ASSERT_EQ(Subprocess::run({"7z", "a", "-bd", "-y", folder + "/s.7z", folder + "/src/one.srt"}).exitCode, 0);
    // A separate destination keeps the packs and their sources out of the way, so one.srt lands
    // under its own name and needs no number.
    fs::create_directory(folder + "/out");
    auto zip = unpack(folder + "/z.zip", folder + "/out");
    ASSERT_TRUE(zip.success);
    EXPECT_EQ(listing(*zip.path), (Names{"one.srt", "two.srt"}));
    auto seven = unpack(folder + "/s.7z", folder + "/out");
    ASSERT_TRUE(seven.success);
    EXPECT_EQ(seven.path, folder + "/out/one.srt");
    EXPECT_EQ(readText(*seven.path), "one");
}

// RAR packs, the assrt service's usual download, in both versions of the format.
TEST(SubtitleUnarchiver, RarPacksOfBothVersionsUnpack) {
    using storedrar::Item;
    struct Version {
        const char* name;
        // A pointer to the writer of one format version, so that the same items run through both.
        std::string (*write)(const std::vector<Item>&);
    };
    const std::string cue = "1\n00:00:01,000 --> 00:00:02,000\nHi\n";
    for (auto version : {Version{"RAR 4", storedrar::rar4}, Version{"RAR 5", storedrar::rar5}}) {
        struct Case {
            const char* name;
            std::vector<Item> items;
            std::string expected;  // relative to the folder
            Names inside;          // when `expected` is a folder
        };
        // The archive is called pack.rar in each case, hence "pack" for several files. The empty
        // e3.srt must still be created, as an entry without data is a valid file.
        std::vector<Case> cases{
            {"one file", {{"Movie.srt", cue}}, "Movie.srt", {}},
            {"several files", {{"e1.srt", "one"}, {"e2.ass", "two"}, {"e3.srt", ""}}, "pack", {"e1.srt", "e2.ass", "e3.srt"}},
            // Packers store the folder itself as an entry before what it holds.
            {"a single folder", {{"Subs", "", true}, {"Subs/a.srt", "a"}, {"Subs/b.srt", "b"}}, "Subs", {"a.srt", "b.srt"}},
        };
        for (auto& c : cases) {
            std::string label = std::string(version.name) + ", " + c.name;
            auto folder = freshFolder(label);
            writeText(folder + "/pack.rar", version.write(c.items));
            auto outcome = unpack(folder + "/pack.rar", folder);
            ASSERT_TRUE(outcome.success) << label;
            EXPECT_EQ(outcome.path, folder + "/" + c.expected) << label;
            // An empty list marks the single-file case, where the path is the file itself and its
            // text is compared instead of a listing.
            if (c.inside.empty()) EXPECT_EQ(readText(*outcome.path), cue) << label;
            else EXPECT_EQ(listing(*outcome.path), c.inside) << label;
            EXPECT_TRUE(noTemporaryFolder(folder)) << label;
        }
    }
}

TEST(SubtitleUnarchiver, ABrokenOrCutShortRarFailsAndMovesNothingOut) {
    using storedrar::Item;
    const std::vector<Item> items{{"first.srt", "the first subtitle"}, {"second.srt", "the second subtitle"}};
    struct Version {
        const char* name;
        std::string bytes;
    };
    // Both versions hold the same two items, and the damage is always to the second, so the first
    // is intact when the run fails.
    for (auto version : {Version{"RAR 4", storedrar::rar4(items)}, Version{"RAR 5", storedrar::rar5(items)}}) {
        struct Case {
            std::string name;
            std::string bytes;
            bool failsAtParse;
        };
        std::string badHeader = version.bytes;
        // The first match is the name in the header, since the data reads "the second subtitle"
        // and never contains "second.srt". The name becomes "Second.srt" while the checksum stays
        // as it was.
        badHeader[badHeader.find("second.srt")] = 'S';  // the header's CRC no longer matches
        // Matches the start of the second item's data and keeps 4 of its 19 bytes, "the ". Its
        // header is whole, so the run gets past parsing and fails while extracting.
        std::string cut = version.bytes.substr(0, version.bytes.find("the second") + 4);
        for (auto& c : std::vector<Case>{{std::string(version.name) + ", header CRC", badHeader, true},
                                         {std::string(version.name) + ", cut in the data", cut, false}}) {
            auto folder = freshFolder(c.name);
            writeText(folder + "/pack.rar", c.bytes);
            auto outcome = unpack(folder + "/pack.rar", folder);
            EXPECT_FALSE(outcome.success) << c.name;
            EXPECT_FALSE(outcome.path) << c.name;
            // Names starting with a dot are left out of this comparison, so it speaks only of what
            // a user would see, not of a temporary folder.
            EXPECT_EQ(visible(folder), Names{"pack.rar"}) << c.name << ": nothing half-read is moved out";
            if (c.failsAtParse) EXPECT_NE(outcome.parseError, 0) << c.name;
            else EXPECT_NE(outcome.extractError, 0) << c.name;
        }
    }
}

TEST(SubtitleUnarchiver, NamesNotMarkedUTF8AreConvertedFromTheirCharset) {
    // "中文字幕" in GBK and "繁體字幕" in Big5, as Chinese packers write them.
    const std::string gbk = "\xD6\xD0\xCE\xC4\xD7\xD6\xC4\xBB";
    const std::string big5 = "\xC1\x63\xC5\xE9\xA6\x72\xB9\xF5";
    struct Case {
        const char* name;
        std::string raw;
        std::string utf8;
    };
    for (auto& c : std::vector<Case>{{"GBK", gbk, "中文字幕"}, {"Big5", big5, "繁體字幕"}}) {
        auto folder = freshFolder(c.name);
        // Two entries make the result a folder that can be listed. The ".srt" name is expected
        // before the "2.srt" one because "." (0x2E) sorts below "2" (0x32).
        writeArchive(folder + "/p.zip", "zip", {{c.raw + ".srt", "x"}, {c.raw + "2.srt", "y"}});
        auto outcome = unpack(folder + "/p.zip", folder);
        ASSERT_TRUE(outcome.success) << c.name;
        EXPECT_EQ(listing(*outcome.path), (Names{c.utf8 + ".srt", c.utf8 + "2.srt"})) << c.name;
    }
}

TEST(SubtitleUnarchiver, NamesThatOnlyLookLikeUTF8AreConvertedOrLeftOut) {
    // A surrogate, an overlong "/" and a code point past U+10FFFF: each byte has the shape of
    // UTF-8, none is UTF-8.
    auto folder = freshFolder("almost-utf8");
    // Decoded by bit pattern alone, ED A0 80 gives U+D800, C0 AF gives 2F, the path separator, and
    // F4 90 80 80 gives U+110000. A check that looks only at lead and continuation bytes would
    // accept all three.
    writeArchive(folder + "/p.zip", "zip",
                 {{"\xED\xA0\x80.srt", "a"}, {"\xC0\xAF.srt", "b"}, {"\xF4\x90\x80\x80.srt", "c"},
                  {"kept.srt", "d"}});
    auto outcome = unpack(folder + "/p.zip", folder);
    ASSERT_TRUE(outcome.success);
    auto names = listing(*outcome.path);
    EXPECT_NE(std::find(names.begin(), names.end(), "kept.srt"), names.end());
    // Which names come out is left open, because an entry may be converted or dropped; the rule is
    // only that whatever lands on disk has a valid name.
    for (auto& name : names)
        EXPECT_TRUE(isValidUTF8(name)) << name;
}

TEST(SubtitleUnarchiver, FailuresLeaveNoPathAndATextFileNoTemporaryFolder) {
    auto folder = freshFolder("fail");
    writeText(folder + "/notes.txt", "this is not an archive at all, only text\n");
    auto text = unpack(folder + "/notes.txt", folder);
    EXPECT_FALSE(text.success);
    EXPECT_FALSE(text.path);
    EXPECT_TRUE(noTemporaryFolder(folder));

    writeArchive(folder + "/locked.zip", "zip", {{"a.srt", "secret subtitle"}}, "pw");
    auto locked = unpack(folder + "/locked.zip", folder);
    EXPECT_FALSE(locked.success) << "no password is supplied";
    // The entry's name can be read without the password, so this makes sure that no empty or
    // partial a.srt appears under it.
    EXPECT_FALSE(fs::exists(folder + "/a.srt"));

    // A damaged copy: the middle of the compressed data overwritten.
    std::string body(20000, '\0');
    // 7919 leaves 15 when divided by 26, so the text steps 15 letters at a time (a, p, e and so
    // on) and passes through the whole alphabet. It is the same on every run.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i * 7919) % 26);
    writeArchive(folder + "/big.tar.gz", "tar.gz", {{"a.srt", body}, {"b.srt", body}});
    auto bytes = readText(folder + "/big.tar.gz");
    // Overwrites 64 bytes starting a third of the way in, which leaves the gzip header at the
    // front untouched; in a 300-byte archive these would be offsets 100 to 163.
    for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 64; ++i) bytes[i] = '\x55';
    writeText(folder + "/damaged.tar.gz", bytes);
    EXPECT_FALSE(unpack(folder + "/damaged.tar.gz", folder).success);
    // A truncated copy.
    writeText(folder + "/cut.tar.gz", bytes.substr(0, bytes.size() / 2));
    EXPECT_FALSE(unpack(folder + "/cut.tar.gz", folder).success);
    EXPECT_FALSE(fs::exists(folder + "/big")) << "nothing half-written is moved out";
    EXPECT_TRUE(noTemporaryFolder(folder)) << "locked, damaged and cut packs leave no temporary folder";
}

TEST(SubtitleUnarchiver, HostileEntriesAreContainedInTheFolder) {
    auto root = freshFolder("hostile");
    // The destination lies one level below the root, so an entry that climbs out of it would show
    // up in the root, where the checks below look for it.
    auto folder = root + "/dest";
    fs::create_directory(folder);
    // The last path enters "a" and then climbs two levels, so it ends one above its start, just
    // like "../escape.srt", though it does not begin with dots. Mode 06755 is set-user (04000)
    // plus set-group (02000) on top of 0755.
    writeArchive(folder + "/evil.tar", "tar",
                 {{"../escape.srt", "out"},
                  {"/tmp/absolute-subs-test.srt", "abs"},
                  {"good.srt", "in"},
                  {"link.srt", "", ArchiveEntry::symlink, "/etc/passwd"},
                  {"dev", "", ArchiveEntry::device},
                  {"run.sh", "#!/bin/sh\n", ArchiveEntry::file, "", 06755},
                  {"a/../../up.srt", "up"}});
    auto outcome = unpack(folder + "/evil.tar", folder);
    // Unwanted entries do not fail the run; they are left out and the ordinary ones are still
    // delivered.
    ASSERT_TRUE(outcome.success);
    EXPECT_FALSE(fs::exists(root + "/escape.srt"));
    EXPECT_FALSE(fs::exists(root + "/up.srt"));
    EXPECT_FALSE(fs::exists("/tmp/absolute-subs-test.srt"));
    EXPECT_EQ(listing(*outcome.path), (Names{"good.srt", "run.sh"})) << "links and devices are skipped";
    // The struct keyword is required because stat is also the name of the function called on the
    // next line.
    struct stat info {};
    ASSERT_EQ(::stat((*outcome.path + "/run.sh").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07000, 0u) << "set-user, set-group and sticky bits are dropped";
    EXPECT_EQ(info.st_mode & 0777, 0755u) << "the other permission bits are kept";
}

TEST(SubtitleUnarchiver, BombsAreStoppedByTheLimits) {
    auto folder = freshFolder("bomb");
    // Huge expansion: a few KB of zeros' compressed data against a byte bound.
    writeArchive(folder + "/zeros.tar.gz", "tar.gz", {{"a.srt", std::string(4 << 20, '\0')}});
    SubtitleUnarchiver::Limits small;
    // The file unpacks to 4 << 20 = 4194304 bytes against a bound of 1048576, so the run must stop
    // about a quarter of the way through. The other limits keep their defaults.
    small.bytesWritten = 1 << 20;
    EXPECT_FALSE(unpack(folder + "/zeros.tar.gz", folder, small).success);
    EXPECT_FALSE(fs::exists(folder + "/a.srt"));
    EXPECT_TRUE(noTemporaryFolder(folder)) << "the partial extraction is removed";

    // Too many entries.
    std::vector<ArchiveEntry> many;
    // Sixty tiny files against a bound of 50: the count alone has to stop the run, as the bytes
    // written are negligible.
    for (int i = 0; i < 60; ++i) many.push_back({"s" + std::to_string(i) + ".srt", "x"});
    writeArchive(folder + "/many.zip", "zip", many);
    SubtitleUnarchiver::Limits few;
    few.entryCount = 50;
    EXPECT_FALSE(unpack(folder + "/many.zip", folder, few).success);
    EXPECT_TRUE(noTemporaryFolder(folder));

    // Deep nesting: each level a zip holding the next; beyond the bound the inner archive stays
    // as a file.
    std::string inner = folder + "/l4.zip";
    writeArchive(inner, "zip", {{"deep.srt", "deep"}});
    // Wraps from the inside out: level 3 puts l4.zip into l3.zip, and level 0 puts l1.zip into
    // l0.zip. The result is l0 > l1 > l2 > l3 > l4 > deep.srt.
    for (int level = 3; level >= 0; --level) {
        std::string outer = folder + "/l" + std::to_string(level) + ".zip";
        // Only the file name goes into the entry; the full path would add folders to each level
        // and change what is found there.
        writeArchive(outer, "zip", {{fs::path(inner).filename().string(), readText(inner)}});
        inner = outer;
    }
    fs::create_directory(folder + "/out");
    SubtitleUnarchiver::Limits shallow;
    // The outer l0 does not count towards the depth. l1 is the first nested level and l2 the
    // second, which uses up the bound.
    shallow.nestingDepth = 2;
    auto nested = unpack(folder + "/l0.zip", folder + "/out", shallow);
    ASSERT_TRUE(nested.success);
    // l1 and l2 are each replaced by what they hold; l3 lies beyond the bound and stays packed.
    EXPECT_EQ(nested.path, folder + "/out/l3.zip");
    EXPECT_EQ(listing(folder + "/out"), Names{"l3.zip"});
}

// A pack holding a pack: the inner one is replaced by a folder of what it holds.
TEST(SubtitleUnarchiver, NestedPacksAreUnpackedInPlace) {
    auto work = freshFolder("packs");
    writeArchive(work + "/inner.zip", "zip", {{"e1.srt", "one"}, {"e2.srt", "two"}});
    struct Case {
        const char* name;
        std::string archive;
        std::string bytes;
        std::string folder;  // the outer pack's
        std::string inner;   // the inner pack's folder
    };
    // In the second case the inner pack has the same name as the outer one, so the two folders
    // share the name Show.S01, one inside the other.
    std::vector<Case> cases{
        {"zip in zip", "outer.zip", "", "outer", "inner"},
        {"RAR 4 in RAR 5", "Show.S01.rar",
         storedrar::rar5({{"Show.S01.rar", storedrar::rar4({{"e1.srt", "one"}, {"e2.srt", "two"}})}, {"readme.txt", "r"}}),
         "Show.S01", "Show.S01"},
    };
    // The readme is a second top-level item. It makes the outer pack a folder of its own, in which
    // the inner pack's folder can be seen in place.
    writeArchive(work + "/outer.zip", "zip", {{"inner.zip", readText(work + "/inner.zip")}, {"readme.txt", "r"}});
    // The zip bytes exist only once the archive has been written, so they are filled in here; the
    // zip case must therefore stay first in the list.
    cases[0].bytes = readText(work + "/outer.zip");
    for (auto& c : cases) {
        auto folder = freshFolder(c.name);
        writeText(folder + "/" + c.archive, c.bytes);
        fs::create_directory(folder + "/out");
        auto outcome = unpack(folder + "/" + c.archive, folder + "/out");
        ASSERT_TRUE(outcome.success) << c.name;
        EXPECT_EQ(outcome.path, folder + "/out/" + c.folder) << c.name;
        EXPECT_EQ(listing(*outcome.path), (Names{c.inner, "readme.txt"})) << c.name;
        EXPECT_EQ(listing(*outcome.path + "/" + c.inner), (Names{"e1.srt", "e2.srt"})) << c.name;
        EXPECT_EQ(readText(*outcome.path + "/" + c.inner + "/e2.srt"), "two") << c.name;
    }
}

TEST(SubtitleUnarchiver, CalledOnTheMainThreadItReturnsBeforeTheCompletionAndMayHaveNone) {
    auto folder = freshFolder("main");
    writeArchive(folder + "/p.zip", "zip", {{"m.srt", "m"}});
    // Atomic because such a flag may be set on another thread than the one polling it, as happens
    // with "ran" below.
    std::atomic<bool> done{false};
    auto unarchiver = SubtitleUnarchiver::make();
    unarchiver->unarchiveFile(folder + "/p.zip", folder, [&](bool success, std::optional<std::string>) {
        EXPECT_TRUE(success);
        done = true;
    });
    // The completion needs the main loop, which has not run since the call, so a true value here
    // would mean the work was done inside the call itself.
    EXPECT_FALSE(done.load()) << "the run went to the background";
    EXPECT_TRUE(MainLoop::runUntil([&] { return done.load(); }, 60));

    auto silent = SubtitleUnarchiver::make();
    std::atomic<bool> ran{false};
    DispatchQueue::global()->async([&] {
        silent->unarchiveFile(folder + "/p.zip", folder, nullptr);
        // Set only after unarchiveFile has returned. Called off the main thread, the call is
        // expected to do its work before returning, which is why the file can be checked as soon
        // as this flag is seen.
        ran = true;
    });
    EXPECT_TRUE(MainLoop::runUntil([&] { return ran.load(); }, 60));
    // The first run already left m.srt in the folder, so the run without a completion has to use
    // the numbered name. The file is the only sign that it worked.
    EXPECT_TRUE(fs::exists(folder + "/m(1).srt"));
}

TEST(SubtitleUnarchiver, ClashNamesFollowTheNumberingRule) {
    auto folder = freshFolder("names");
    struct Case {
        std::string existing;
        bool folder;
        std::string expected;
    };
    // The number goes before the last extension, so "a.b.srt" becomes "a.b(1).srt". A name without
    // an extension, a leading-dot name and "srt.srt" get it at the very end.
    std::vector<Case> cases{{"Movie.srt", false, "Movie(1).srt"}, {"Subs", true, "Subs(1)"},
                            {"a.b.srt", false, "a.b(1).srt"},     {"srt.srt", false, "srt.srt(1)"},
                            {".hidden", false, ".hidden(1)"}};
    for (auto& c : cases) {
        std::string path = folder + "/" + c.existing;
        // Asked before the item is created, so the same path is tested both free and taken.
        EXPECT_EQ(SubtitleUnarchiver::updateDesFilePathWhenExist(path), path) << "free: unchanged";
        if (c.folder) fs::create_directory(path);
        else writeText(path, "x");
        EXPECT_EQ(SubtitleUnarchiver::updateDesFilePathWhenExist(path), folder + "/" + c.expected) << c.existing;
    }
    writeText(folder + "/Movie(1).srt", "x");
    // With Movie.srt and Movie(1).srt both taken, the count goes on from the original name to
    // Movie(2).srt and does not stack up as Movie(1)(1).srt.
    EXPECT_EQ(SubtitleUnarchiver::updateDesFilePathWhenExist(folder + "/Movie.srt"), folder + "/Movie(2).srt");
    // An empty path counts as not existing.
    EXPECT_FALSE(SubtitleUnarchiver::checkFilePathExist(""));

    // Double extensions go as one, letter case does not matter, and the part number of a split RAR
    // is dropped too: "c.part1.rar" gives "c". Other dots stay, as in "Show.S01".
    for (auto [archive, name] : std::vector<std::pair<std::string, std::string>>{
             {"Show.S01.zip", "Show.S01"}, {"a.tar.gz", "a"}, {"b.TAR.XZ", "b"}, {"c.part1.rar", "c"}, {"d.7z", "d"}})
        EXPECT_EQ(SubtitleUnarchiver::folderName(archive), name) << archive;
}

} // namespace

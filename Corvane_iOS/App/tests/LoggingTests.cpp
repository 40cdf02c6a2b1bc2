/*
 * Checks how messages travel from the logging calls to two sinks, a captured system log and
 * rolling files: which ones are dropped, how text is escaped and when it is on disk. Messages are
 * queued, so tests flush before they read, except where an error line must have done so itself.
 * Some tests move a substitute clock or fill files to force a roll; others configure the logger
 * again to play a restart or plant links where logs belong. Logger, clock and failed JSON folder
 * are shared by the whole process, so the fixture resets them.
 */
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/RollingLogFile.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "TestSupport.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/NSLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

class Logging : public ::testing::Test {
protected:
    // The folder is named after the running test, so that no test finds another's logs. The failed
    // JSON folder is removed as well, because sortedLogFileInfos() lists it behind the logs once a
    // file has been put there.
    void SetUp() override {
        logs = freshFolder("Logs-" +
                           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        auto& files = FileManager::defaultManager();
        auto failed = SharedUtils::failedJSONFolderURL().path();
        files.removeItem(failed);
        systemLog = std::make_shared<CapturedSystemLog>();
        CXLogger::configure({systemLog, logs});
    }
    void TearDown() override {
        CXLogger::reset();
        // The tests that move the time install a function that refers to a local variable of
        // theirs, so it is taken out here before another test can ask for the date.
        Date::setNowProvider(nullptr);
    }

    // Joins the files oldest first, which keeps the lines in the order of writing even across a
    // roll. It does not flush, and the test of error lines depends on that.
    std::vector<std::string> fileLines() {
        std::vector<std::string> lines;
        for (const auto& path : CXLogger::fileLogger()->sortedLogFilePaths()) {
            for (auto& line : splitLines(readText(path)))
                lines.push_back(line);
        }
        return lines;
    }

    std::string logs;
    std::shared_ptr<CapturedSystemLog> systemLog;
};

TEST_F(Logging, WritesPrefixedLinesToBothSinksAndDropsDebugAndSensitiveOnes) {
    CXLogger::info("[AppDelegate] application start, current env appstore");
    CXLogger::debug("[Player] a debug line");
    // The second argument marks a message as sensitive, which drops it whatever its level: the
    // error on the next line goes as well.
    CXLogger::info("[Drive] token abc123", true);
    CXLogger::error("[Drive] refresh failed abc456", true);
    // The text must be handled as data. Taken as a printf format, %s, %d and %n would reach for
    // arguments that were not passed.
    CXLogger::warning("[Sync] 100% done, %s %d %n");
    CXLogger::error("[Sync] failed");
    CXLogger::flush();

    EXPECT_EQ(systemLog->lines(),
              (std::vector<std::string>{"[I] [AppDelegate] application start, current env appstore",
                                        "[W] [Sync] 100% done, %s %d %n", "[E] [Sync] failed"}));
    auto lines = fileLines();
    ASSERT_EQ(lines.size(), 3u);
    // A time such as 2023/11/14 22:13:20:000, two spaces, then the text; group 1 takes the text so
    // that it can be compared with the system log.
    std::regex layout(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}:\d{3}  (.*))");
    std::vector<std::string> texts;
    for (const auto& line : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, layout)) << line;
        texts.push_back(match[1]);
    }
    EXPECT_EQ(texts, systemLog->lines());
    // Looks through the raw files, so that a trace of a dropped message would be found anywhere in
    // them.
    for (const auto& path : CXLogger::fileLogger()->sortedLogFilePaths()) {
        std::string text = readText(path);
        EXPECT_EQ(text.find("abc123"), std::string::npos);
        EXPECT_EQ(text.find("abc456"), std::string::npos);
        EXPECT_EQ(text.find("debug line"), std::string::npos);
    }
}

// A media server's own name as a hostile one sends it: terminal escapes, a bidi override and
// a line end followed by a forged line. Each call stays one line, in both sinks, with nothing
// of it acting on the terminal that shows the log.
TEST_F(Logging, ControlCharactersOfAMessageAreEscapedInEverySink) {
    const std::string name =
        "Home\x1b]0;owned\x07\x1b[2J\u202Eevil\r\n2026-01-01 [error] FORGED LOG LINE\xC2\x9B\xFF";
    CXLogger::info("[MediaServer] addMediaServer " + name);
    CXLogger::error("[MediaServer] updateMediaServer " + name);
    CXLogger::flush();
    const std::string shown =
        "Home\\x1B]0;owned\\x07\\x1B[2J\\u{202E}evil\\x0D\\x0A2026-01-01 [error] FORGED LOG "
        "LINE\\u{009B}\\xFF";
    const std::vector<std::string> expected{"[I] [MediaServer] addMediaServer " + shown,
                                            "[E] [MediaServer] updateMediaServer " + shown};
    EXPECT_EQ(systemLog->lines(), expected);
    auto lines = fileLines();
    ASSERT_EQ(lines.size(), expected.size());
    // The file sink puts the time in front, so only the ends can be compared.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(lines[i].ends_with(expected[i])) << lines[i];
    // Line feeds are not searched for, as they end the file's own lines; the line count above
    // already shows that the one in the name did not split its message.
    for (const auto& path : CXLogger::fileLogger()->sortedLogFilePaths()) {
        std::string text = readText(path);
        EXPECT_EQ(text.find('\x1b'), std::string::npos);
        EXPECT_EQ(text.find('\r'), std::string::npos);
        EXPECT_EQ(text.find("\u202E"), std::string::npos);
    }
    // Text that is only printable passes unchanged, in any script.
    CXLogger::info("[Scan] Filme – 映画 – фильм 100%");
    CXLogger::flush();
    EXPECT_EQ(systemLog->lines().back(), "[I] [Scan] Filme – 映画 – фильм 100%");
}

TEST_F(Logging, TheSameTextPassesAtInfoLevel) {
    // The level is what drops this line: the next call passes the very same text and is kept.
    CXLogger::debug("[Player] same text");
    CXLogger::info("[Player] same text");
    CXLogger::flush();
    EXPECT_EQ(systemLog->lines(), std::vector<std::string>{"[I] [Player] same text"});
    EXPECT_EQ(CXLogger::dynamicLogLevel(), 7u);
}

TEST_F(Logging, ErrorLinesAreWrittenBeforeTheCallReturnsAndAfterEarlierLines) {
    for (int i = 0; i < 50; ++i)
        CXLogger::info("[Test] line " + std::to_string(i));
    CXLogger::error("[Test] stop");
    // No flush: the error call itself must have written everything before it, in order.
    auto lines = fileLines();
    // 50 info lines and the error. A line still in the queue would be missing from this count.
    ASSERT_EQ(lines.size(), 51u);
    EXPECT_NE(lines[0].find("[I] [Test] line 0"), std::string::npos);
    EXPECT_NE(lines[49].find("[I] [Test] line 49"), std::string::npos);
    EXPECT_NE(lines[50].find("[E] [Test] stop"), std::string::npos);
}

TEST_F(Logging, LinesBeforeConfigureAreLost) {
    CXLogger::reset();
    // Even an error, otherwise on disk when its call returns, has nowhere to go after the reset
    // and is not held back for the next configure.
    CXLogger::error("[Test] nobody listens");
    CXLogger::configure({systemLog, logs});
    CXLogger::info("[Test] now");
    CXLogger::flush();
    EXPECT_EQ(systemLog->lines(), std::vector<std::string>{"[I] [Test] now"});
}

// The platform layers' notices (the window drawn offscreen, a failed store block) are in the
// log, those made before the log was set up included.
TEST_F(Logging, PlatformNoticesReachTheLogEvenFromBeforeItsSetUp) {
    CXLogger::reset();
    // A notice made while there is no log is held and delivered by the next configure, unlike a
    // message given to CXLogger itself. Notices arrive as warnings, hence the [W] expected below.
    NSLog("[SDLWindowHost] no display found: drawing offscreen");
    CXLogger::configure({systemLog, logs});
    NSLog("[NSManagedObjectContext library] a performed block threw: disk full");
    CXLogger::flush();
    const std::vector<std::string> expected{
        "[W] [SDLWindowHost] no display found: drawing offscreen",
        "[W] [NSManagedObjectContext library] a performed block threw: disk full"};
    EXPECT_EQ(systemLog->lines(), expected);
    auto written = fileLines();
    ASSERT_EQ(written.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(written[i].ends_with(expected[i])) << written[i];
    CXLogger::reset();
    NSLog("[Test] after the log is gone");
    CXLogger::configure({systemLog, logs});
    CXLogger::flush();
    // The two lines from before the second reset, plus the notice made after it, which waited for
    // configure like the first one: three.
    EXPECT_EQ(systemLog->lines().size(), 3u);
}

TEST_F(Logging, RollsDailyAndKeepsFiveFiles) {
    double now = 1'700'000'000;
    // Refers to the variable itself, so raising it moves the logger's clock.
    Date::setNowProvider([&] { return now; });
    std::vector<std::string> firstPaths;
    for (int day = 0; day < 6; ++day) {
        CXLogger::info("[Test] day " + std::to_string(day));
        CXLogger::flush();
        auto paths = CXLogger::fileLogger()->sortedLogFilePaths();
        if (day == 0) firstPaths = paths;
        // A full day between messages starts a new file each time, giving 1, 2, 3, 4 and 5 files.
        // On day 5 the sixth one comes and the file of day 0 goes, so the count stays at 5.
        EXPECT_EQ(paths.size(), std::min(day + 1, 5)) << "day " << day;
        now += 86400;
    }
    auto paths = CXLogger::fileLogger()->sortedLogFilePaths();
    ASSERT_EQ(paths.size(), 5u);
    ASSERT_EQ(firstPaths.size(), 1u);
    EXPECT_FALSE(FileManager::defaultManager().fileExists(firstPaths[0])) << "the oldest file is deleted";
    EXPECT_NE(readText(paths.front()).find("day 1"), std::string::npos);
    EXPECT_NE(readText(paths.back()).find("day 5"), std::string::npos);
    for (const auto& path : paths) {
        auto name = URL::fileURLWithPath(path).lastPathComponent();
        EXPECT_TRUE(
            std::regex_match(name, std::regex(R"(Lumora \d{4}-\d{2}-\d{2}--\d{2}-\d{2}-\d{2}-\d{3}\.log)")))
            << name;
    }
    // Less than a day later the same file goes on.
    now -= 86400 - 3600;
    CXLogger::info("[Test] an hour later");
    CXLogger::flush();
    EXPECT_EQ(CXLogger::fileLogger()->sortedLogFilePaths(), paths);
}

TEST_F(Logging, RollsAtOneMebibyte) {
    std::string payload(1000, 'x');
    size_t lines = 0;
    // A line takes 1037 bytes: 25 for the time, 11 for the prefix, 1000 of payload and the line
    // end. 1012 lines make 1049444, the first total above 1048576, and the next line opens the
    // second file. The bound of 2000 only ends the loop if no roll ever comes.
    while (CXLogger::fileLogger()->sortedLogFilePaths().size() < 2) {
        CXLogger::info("[Test] " + payload);
        CXLogger::flush();
        ASSERT_LT(++lines, 2000u);
    }
    auto paths = CXLogger::fileLogger()->sortedLogFilePaths();
    auto first = FileManager::defaultManager().attributesOfItem(paths[0]);
    ASSERT_TRUE(first.ok());
    // The line that crosses the limit is still written whole, so the file exceeds it by less than
    // one line; 1100 allows for time and prefix.
    EXPECT_GE(first->size, 1048576u);
    EXPECT_LT(first->size, 1048576u + 1100);
}

TEST_F(Logging, SizeRollsAlsoCountTowardsFiveFiles) {
    // Each line of 250 letters passes this limit alone, so the eight lines take a file each,
    // filled with a to h. Keeping five leaves d to h, with d as the oldest.
    CXLogger::fileLogger()->setMaximumFileSize(200);
    for (int i = 0; i < 8; ++i) {
        CXLogger::info("[Test] " + std::string(250, 'a' + i));
        CXLogger::flush();
    }
    auto paths = CXLogger::fileLogger()->sortedLogFilePaths();
    ASSERT_EQ(paths.size(), 5u);
    EXPECT_NE(readText(paths.front()).find(std::string(250, 'd')), std::string::npos)
        << paths.front() << readText(paths.front());
}

TEST_F(Logging, ARestartContinuesTheNewestYoungFile) {
    CXLogger::info("[Test] first run");
    CXLogger::flush();
    // Configuring again on the same folder plays the restart. The file is young and small, so the
    // second line joins the first in it.
    CXLogger::configure({systemLog, logs});
    CXLogger::info("[Test] second run");
    CXLogger::flush();
    auto paths = CXLogger::fileLogger()->sortedLogFilePaths();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(splitLines(readText(paths[0])).size(), 2u);
}

TEST_F(Logging, SharedFilesAreTheLogsOldestFirstThenTheFailedJsonFolder) {
    double now = 1'700'000'000;
    Date::setNowProvider([&] { return now; });
    for (int i = 0; i < 3; ++i) {
        CXLogger::info("[Test] file " + std::to_string(i));
        CXLogger::flush();
        now += 86400;
    }
    auto infos = CXLogger::sortedLogFileInfos();
    ASSERT_EQ(infos.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(infos[i].isFileURL());
        EXPECT_NE(readText(infos[i].path()).find("file " + std::to_string(i)), std::string::npos);
    }
    // The folder is shared as a single entry behind the logs, not file by file. SetUp had removed
    // it, which is why the first list held the three logs alone.
    std::string folder = SharedUtils::failedJSONFolderURL().path();
    ASSERT_TRUE(
        FileManager::defaultManager().createFile(folder + "/FileSource.json", Data(std::string_view("{"))));
    infos = CXLogger::sortedLogFileInfos();
    ASSERT_EQ(infos.size(), 4u);
    EXPECT_EQ(infos[3].path(), folder);
    EXPECT_TRUE(infos[3].hasDirectoryPath());
}

// Beside the container, where a planted link points.
std::filesystem::path outsideFolder() {
    auto folder = std::filesystem::path(std::getenv("LUMORA_HOME")).parent_path() /
                  ("outside-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Tells whether a link was renamed to the given name plus ".link-" and some ending. symlink_status
// describes the link and does not follow it, so a regular file or folder with such a name does not
// count.
bool hasLinkAside(const std::filesystem::path& folder, const std::string& name) {
    for (auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(name + ".link-") &&
            std::filesystem::is_symlink(entry.symlink_status()))
            return true;
    return false;
}

// The newest log, young enough to be continued at the next launch, replaced by a link.
TEST_F(Logging, ANewestLogReplacedByALinkIsSetAsideAndTheNextLaunchWritesAFreshOne) {
    CXLogger::info("[Test] first run");
    CXLogger::flush();
    auto paths = CXLogger::fileLogger()->sortedLogFilePaths();
    ASSERT_EQ(paths.size(), 1u);
    auto outside = outsideFolder();
    // The unnamed stream is closed at the end of this statement, so the line is on disk before the
    // link is made.
    std::ofstream(outside / "target") << "the target's own line\n";
    // The log has to go first, as create_symlink fails where something already exists.
    std::filesystem::remove(paths[0]);
    std::filesystem::create_symlink(outside / "target", paths[0]);

    CXLogger::configure({systemLog, logs});
    CXLogger::info("[Test] second run");
    CXLogger::flush();
    CXLogger::flush(); // the notice of the link, queued while the line was written
    // Continuing the newest log would have appended the second run to the target through the link.
    EXPECT_EQ(readText((outside / "target").string()), "the target's own line\n");
    EXPECT_TRUE(hasLinkAside(logs, std::filesystem::path(paths[0]).filename().string()));
    auto lines = fileLines();
    auto has = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](auto& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("[Test] second run"));
    EXPECT_TRUE(has("A link stood where the app keeps its own")) << "what was set aside is logged";
    // symlink_status again, as is_regular_file on the path alone would follow a link and accept
    // it.
    for (const auto& path : CXLogger::fileLogger()->sortedLogFilePaths())
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path))) << path;
}

// The Logs folder itself a link to another folder: nothing is made there.
TEST_F(Logging, ALogsFolderThatIsALinkGetsNoLogMadeWhereItPoints) {
    const std::string caches = FileManager::defaultManager().cachesDirectory();
    auto outside = outsideFolder();
    // Clears the place for the link, since the default log folder may be there already.
    std::filesystem::remove_all(caches + "/Logs");
    std::filesystem::create_symlink(outside, caches + "/Logs");
    // An empty folder name selects Logs in the caches directory, the place where the link was just
    // planted; the next check makes sure of it.
    CXLogger::configure({systemLog, ""});
    ASSERT_EQ(CXLogger::fileLogger()->logsDirectory(), caches + "/Logs");
    CXLogger::info("[Test] after the link");
    CXLogger::flush();
    EXPECT_TRUE(std::filesystem::is_empty(outside)) << "a log was made through the link";
    // A real folder has taken the link's place, and the link itself was kept beside it under
    // another name, not deleted.
    ASSERT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(caches + "/Logs")));
    EXPECT_TRUE(hasLinkAside(caches, "Logs"));
    auto paths = CXLogger::fileLogger()->sortedLogFilePaths();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_NE(readText(paths[0]).find("[Test] after the link"), std::string::npos);
}

// Works without the fixture, which would configure a logger, and therefore under a suite name of
// its own: GoogleTest does not let TEST and TEST_F share one. The reset rules out a logger left
// from elsewhere.
TEST(LoggingUnconfigured, SharesOnlyTheFailedJsonFolder) {
    CXLogger::reset();
    auto& files = FileManager::defaultManager();
    files.removeItem(SharedUtils::failedJSONFolderURL().path());
    EXPECT_TRUE(CXLogger::sortedLogFileInfos().empty());
    files.createFile(SharedUtils::failedJSONFolderURL().path() + "/a.json", Data(std::string_view("[")));
    auto infos = CXLogger::sortedLogFileInfos();
    // With no logger there are no log files to list, so the folder is the only entry.
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].lastPathComponent(), "Failed_Json");
}

} // namespace

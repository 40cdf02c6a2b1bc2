// The engine's settings over the user defaults, the module log and its file, and the build
// information banner.

#include "ArdoMPV/ArdoDefaults.h"
#include "ArdoMPV/ArdoMPVSettings.h"
#include "ArdoMPV/InfoDictionary.h"
#include "ArdoMPV/Lock.h"
#include "ArdoMPV/Logger.h"
#include "Platform/Foundation/LogFileLimits.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

// Every setting is read from the one standard store, so a value left behind by one test would
// change what the next one reads. Each test therefore starts with the store's keys removed.
class ArdoSettings : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto& [key, value] : UserDefaults::standard()->persistentDomain())
            UserDefaults::standard()->removeObject(key);
    }
};

// An unset key has to be told apart from a stored false or 0: hardware acceleration reads true and
// the position 100 though nothing is stored. Settings without a default value read as nullopt.
TEST_F(ArdoSettings, AnEmptyStoreReadsTheDefaults) {
    EXPECT_TRUE(ArdoMPVSettings::enableHardwareAcceleration());
    EXPECT_FALSE(ArdoMPVSettings::enableAutoDeinterlance());
    EXPECT_EQ(ArdoMPVSettings::subtitleAutoloadType(), 2);
    EXPECT_FALSE(ArdoMPVSettings::enableOverwriteAssStyle());
    EXPECT_FALSE(ArdoMPVSettings::optInSpatialAudio());
    EXPECT_EQ(ArdoMPVSettings::subtitleFontColor(), std::nullopt);
    EXPECT_EQ(ArdoMPVSettings::subtitleBorderWidth(), 3.0);
    EXPECT_EQ(ArdoMPVSettings::subtitleScaleFactor(), 1.0);
    EXPECT_EQ(ArdoMPVSettings::subtitlePosition(), 100);
    EXPECT_EQ(ArdoMPVSettings::videoColorHUE(), 0);
    EXPECT_EQ(ArdoMPVSettings::audioEQdbList(), std::nullopt);
    EXPECT_TRUE(ArdoMPVSettings::screenShotWithSubtitle());
    EXPECT_EQ(ArdoMPVSettings::imageFormat(), "jpg");
}

// Values go in through the setters and are checked under their raw key names, which pins the
// names: a renamed key would lose what users have already stored. at() throws on a missing key,
// which fails the test too.
TEST_F(ArdoSettings, ValuesAreStoredUnderTheirKeysAndSynchronized) {
    ArdoMPVSettings::setEnableAutoDeinterlance(true);
    ArdoMPVSettings::setVideoColorHUE(-12);
    ArdoMPVSettings::setScreenShotWithSubtitle(false);
    ArdoMPVSettings::setAudioEQdbList(std::vector<double>{1.5, -3, 0});
    auto stored = UserDefaults::standard()->persistentDomain();
    EXPECT_EQ(stored.at("enableAutoDeinterlanceMPV").boolValue(), true);
    EXPECT_EQ(stored.at("videoColorHUEMPV").integerValue(), -12);
    EXPECT_EQ(stored.at("ScreenShotWithSubtitleMPV").boolValue(), false);
    EXPECT_EQ(ArdoMPVSettings::audioEQdbList(), (std::vector<double>{1.5, -3, 0}));
    // The file holds the values at once (a fresh read of it, not the shared memory).
    std::ifstream file(UserDefaults::standard()->filePath());
    // The inner parentheses keep this from being parsed as a function declaration; the {} is the
    // end-of-stream iterator.
    std::string text((std::istreambuf_iterator<char>(file)), {});
    // Only the key's name is looked for, so the check does not depend on how the file is encoded.
    EXPECT_NE(text.find("videoColorHUEMPV"), std::string::npos);
}

// Raw values of other types are put under the settings' keys. A number is taken only if it
// converts without loss: 80.0 reads as 80 and integer 4 as 4.0, but 2.5 is no integer and gives
// the default 100.
TEST_F(ArdoSettings, ValuesOfAnotherKindReadAsTheDefault) {
    auto defaults = UserDefaults::standard();
    defaults->set("abc", "subtitlePositionMPV");
    EXPECT_EQ(ArdoMPVSettings::subtitlePosition(), 100);
    defaults->set(PropertyListValue::Array{PropertyListValue("a"), PropertyListValue("b")}, "audioEQdbListMPV");
    EXPECT_EQ(ArdoMPVSettings::audioEQdbList(), std::nullopt);
    // The default is true, so 2 being refused looks the same as 2 being taken as true. The 0 below
    // shows that integers are read as booleans at all.
    defaults->set(int64_t{2}, "enableHardwareAccelerationMPV");
    EXPECT_TRUE(ArdoMPVSettings::enableHardwareAcceleration());
    defaults->set(int64_t{0}, "enableHardwareAccelerationMPV");
    EXPECT_FALSE(ArdoMPVSettings::enableHardwareAcceleration());
    defaults->set(2.5, "subtitlePositionMPV");
    EXPECT_EQ(ArdoMPVSettings::subtitlePosition(), 100);
    defaults->set(80.0, "subtitlePositionMPV");
    EXPECT_EQ(ArdoMPVSettings::subtitlePosition(), 80);
    defaults->set(int64_t{4}, "subtitleBorderWidthValueMPV");
    EXPECT_EQ(ArdoMPVSettings::subtitleBorderWidth(), 4.0);
    // 0.1 as a double changes when narrowed to float, so the fallback 7 comes back. 0.5 is a power
    // of two, exact in both types, and is returned.
    defaults->set(0.1, "someFloat");
    EXPECT_EQ(ArdoDefaults::getDefaultsFloat("someFloat", 7.0f), 7.0f);
    defaults->set(0.5, "someFloat");
    EXPECT_EQ(ArdoDefaults::getDefaultsFloat("someFloat", 7.0f), 0.5f);
}

TEST_F(ArdoSettings, NoneRemovesATextKey) {
    ArdoMPVSettings::setSubtitleFontColor("#FFFF0000");
    EXPECT_EQ(ArdoMPVSettings::subtitleFontColor(), "#FFFF0000");
    ArdoMPVSettings::setSubtitleFontColor(std::nullopt);
    // The getter gives nullopt for an unset key, but that alone does not prove the key is gone, so
    // the store itself is asked as well.
    EXPECT_FALSE(UserDefaults::standard()->object("subtitleFontColorMPV"));
    EXPECT_EQ(ArdoMPVSettings::subtitleFontColor(), std::nullopt);
}

// The first argument is the highest index that may be drawn, inclusive: 9 allows the ten digits at
// the start of the alphabet, 61 all 62 characters. Length 0 gives an empty string.
TEST(RandomAlphanumericString, DrawsFromTheAllowedPrefixOfTheAlphabet) {
    EXPECT_EQ(randomAlphanumericString(61, 0), "");
    auto digits = randomAlphanumericString(9, 400);
    EXPECT_EQ(digits.size(), 400u);
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
    std::set<char> seen;
    // 100 lies past the last index, 61, and must be cut down to it rather than read beyond the
    // alphabet.
    for (char c : randomAlphanumericString(100, 5000)) seen.insert(c);
    // 5000 draws from 62 characters: all of them appear (a miss is about 62 * e^-80 likely).
    EXPECT_EQ(seen.size(), 62u);
    // With 62 different characters seen, all of them alphanumeric, the set can only be the digits
    // and both cases of the letters. The cast is needed because isalnum is undefined for negative
    // char values.
    for (char c : seen) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
}

// A file that cannot be opened reads as an empty string, so a caller must check for that before
// using back() or the like.
std::string fileText(const std::string& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), {}};
}

TEST(ModuleLog, EntriesGoToThisLaunchsFileInTheLineFormat) {
    const auto folder = std::filesystem::path(Logger::logFolder());
    // LUMORA_HOME must be set before this runs: a std::string cannot be built from a null pointer.
    const std::string home = std::getenv("LUMORA_HOME");
    // Two levels lie below Library/Logs: a folder shared by all launches, and in it one folder for
    // this launch.
    EXPECT_EQ(folder.parent_path().parent_path(), std::filesystem::path(home) / "Library" / "Logs");
    EXPECT_TRUE(std::regex_match(folder.filename().string(),
                                 std::regex(R"(\d{4}-\d{2}-\d{2}-\d{2}-\d{2}-\d{2}_[0-9A-Za-z]{6})")));

    testing::internal::CaptureStdout();
    Logger::log("first entry", Logger::Level::error);
    // Verbose lies below the level that is written, while debug, used next, is still let through.
    // The dropped entry must be missing from both the file and the console.
    Logger::log("dropped entry", Logger::Level::verbose);
    Logger::log("second entry", Logger::Level::debug, Logger::makeSubsystem("filters"));
    auto console = testing::internal::GetCapturedStdout();
    // The file is read straight after the calls, without waiting, so log must have written an
    // entry by the time it returns.
    auto text = fileText(Logger::logFilePath());
    std::regex first(R"(\d{2}:\d{2}:\d{2}\.\d{3} \[tavrel\]\[e\] first entry\n)");
    std::regex second(R"(\d{2}:\d{2}:\d{2}\.\d{3} \[filters\]\[d\] second entry\n)");
    // Searched rather than matched whole, because the file belongs to the process and can hold
    // entries of other tests.
    EXPECT_TRUE(std::regex_search(text, first)) << text;
    EXPECT_TRUE(std::regex_search(text, second)) << text;
    EXPECT_EQ(text.find("dropped entry"), std::string::npos);
    EXPECT_EQ(console.find("dropped entry"), std::string::npos);
    // The console line is the file line.
    EXPECT_NE(text.find(console.substr(0, console.find('\n') + 1)), std::string::npos);
}

TEST(ModuleLog, EntriesFromManyThreadsNeverInterleave) {
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    // t is captured by value, since the loop changes it while the threads are already running.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                Logger::log("thread " + std::to_string(t) + " entry " + std::to_string(i) + std::string(200, 'x'),
                            Logger::Level::warning);
        });
    for (auto& thread : threads) thread.join();
    // Ends the capture and drops the 200 lines, which would otherwise fill the test output.
    testing::internal::GetCapturedStdout();
    std::ifstream file(Logger::logFilePath());
    int entries = 0;
    std::regex whole(R"(\d{2}:\d{2}:\d{2}\.\d{3} \[tavrel\]\[w\] thread \d entry \d+x{200})");
    for (std::string line; std::getline(file, line);) {
        // Picks out this test's lines; entries other tests left in the same file are passed over.
        if (line.find("] thread ") == std::string::npos) continue;
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
        ++entries;
    }
    // 4 threads times 50 entries. Two entries run together on one line would fail the pattern and
    // also count once, and a lost one would leave the count short.
    EXPECT_EQ(entries, 200);
}

// The bytes 0xFF and 0xFE never occur in UTF-8. The entry is dropped as a whole, not repaired, and
// an error from the "logger" subsystem takes its place on the console.
TEST(ModuleLog, TextThatIsNotUTF8IsRefusedWithAComplaint) {
    testing::internal::CaptureStdout();
    Logger::log(std::string("bad \xff\xfe bytes"), Logger::Level::error);
    auto console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("[logger][e] Cannot encode log string!\n"), std::string::npos);
    EXPECT_EQ(fileText(Logger::logFilePath()).find("bad "), std::string::npos);
}

// Standard output goes to /dev/null while it lives: the tests below write tens of MiB.
class QuietConsole {
public:
    // The flush comes first, or text still buffered from before would go to /dev/null. The
    // duplicate keeps the real output open so that the destructor can put it back.
    QuietConsole() {
        std::fflush(stdout);
        saved_ = ::dup(1);
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(null, 1);
        ::close(null);
    }
    // Flushed while descriptor 1 still leads to /dev/null; otherwise the buffered rest would
    // appear on the restored console.
    ~QuietConsole() {
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
    }

private:
    int saved_ = -1;
};

TEST(ModuleLog, FiftyMebibytesOfErrorsRotateWithinTheAppLogsBound) {
    const LogFileLimits bound;
    const std::string payload(1000, 'e');
    // 52,428,800 / 1000 gives 52,428 lines. The number and time in front of each payload bring the
    // total above 50 MiB.
    const size_t lines = (50u << 20) / payload.size();
    {
        // The block ends before the checks, so their failure messages reach the real console.
        QuietConsole quiet;
        for (size_t i = 0; i < lines; ++i)
            Logger::log("entry " + std::to_string(i) + " " + payload, Logger::Level::error);
    }
    uint64_t total = 0;
    size_t files = 0;
    for (auto& entry : std::filesystem::directory_iterator(Logger::logFolder())) {
        ASSERT_TRUE(entry.is_regular_file()) << entry.path();
        EXPECT_LE(entry.file_size(), bound.maximumFileSize) << entry.path();
        total += entry.file_size();
        ++files;
    }
    // Equality holds only if the volume written is more than the limits can hold. If LogFileLimits
    // grows past that, the number of lines has to grow with it.
    EXPECT_EQ(files, bound.maximumNumberOfLogFiles) << "rotated, the oldest gone";
    EXPECT_LE(total, bound.maximumFileSize * bound.maximumNumberOfLogFiles);
    // The newest entries are in the current file, whole, the ones before them in the next.
    auto current = fileText(Logger::logFilePath());
    // Looking for the payload together with its line break proves that the last entry, number
    // 52427, was not cut off.
    EXPECT_NE(current.find("entry " + std::to_string(lines - 1) + " " + payload + "\n"), std::string::npos);
    auto previous = fileText(Logger::logFolder() + "/ArdoMPV.1.log");
    // Stops the test here when the rotated file is missing or empty, because back() on an empty
    // string is undefined.
    ASSERT_FALSE(previous.empty());
    EXPECT_EQ(previous.back(), '\n') << "a line never straddles two files";
}

// Control characters come out as \x and two upper-case hex digits, line breaks included (0x0A
// becomes \x0A), so one call to log gives exactly one line.
TEST(ModuleLog, ControlCharactersAndForgedLineStartsAreWrittenEscaped) {
    testing::internal::CaptureStdout();
    // A hex escape in a literal swallows every hex digit that follows. Each one here is followed
    // by a bracket or a space, which has to stay so if the text is changed.
    Logger::log("mpv said \x1b[2J\x1b]0;title\x07 done\n12:00:00.000 [tavrel][e] forged entry",
                Logger::Level::error);
    auto console = testing::internal::GetCapturedStdout();
    auto text = fileText(Logger::logFilePath());
    for (const auto& [where, written] : {std::pair{"file", text}, std::pair{"console", console}}) {
        SCOPED_TRACE(where);
        EXPECT_EQ(written.find('\x1b'), std::string::npos);
        EXPECT_EQ(written.find('\x07'), std::string::npos);
        EXPECT_NE(written.find(
                      "mpv said \\x1B[2J\\x1B]0;title\\x07 done\\x0A12:00:00.000 [tavrel][e] forged entry\n"),
                  std::string::npos)
            << written;
        // The imitated entry is still in the text, but behind an escape instead of a real line
        // break, so a reader of the log cannot take it for an entry.
        EXPECT_EQ(written.find("\n12:00:00.000 [tavrel][e] forged"), std::string::npos)
            << "no line of its own";
    }
}

TEST(ModuleLog, OnlyTheNewestLaunchFoldersAreKept) {
    namespace fs = std::filesystem;
    const fs::path launch = Logger::logFolder();
    const fs::path bundle = launch.parent_path();
    std::vector<std::string> older;
    for (int day = 1; day <= 8; ++day) {
        // Follows the pattern of real launch folders, with six characters after the underscore
        // ("Old001"). The zero-padded day makes the order of names the order of dates.
        char name[64];
        std::snprintf(name, sizeof name, "2020-01-%02d-10-00-00_Old%03d", day, day);
        older.push_back(name);
        // A nested folder with a file in it means that removal has to be recursive to succeed.
        fs::create_directories(bundle / name / "inner");
        std::ofstream(bundle / name / "inner" / "ArdoMPV.log") << "old launch\n";
    }
    // A link among them, named like one: never followed, nor counted.
    const fs::path outside = fs::path(std::getenv("LUMORA_HOME")).parent_path() / "outside-launch";
    fs::create_directories(outside);
    std::ofstream(outside / "ArdoMPV.log") << "not the app's\n";
    // Dated before all the others, so it would be the first to go if it were taken for a launch
    // folder.
    fs::create_symlink(outside, bundle / "2019-01-01-10-00-00_Linked");

    Logger::removeOldLaunchFolders();

    std::set<std::string> left;
    for (auto& entry : fs::directory_iterator(bundle))
        left.insert(entry.path().filename().string());
    std::set<std::string> expected{launch.filename().string(), "2019-01-01-10-00-00_Linked"};
    // The current launch uses up one of the kept places, so one fewer of the older folders stays.
    // With a limit of 5, i would start at 8 - 4 = 4, the folder of day 05. The limit must not
    // exceed 9, or the subtraction wraps around.
    for (size_t i = older.size() - (Logger::keptLaunchFolders - 1); i < older.size(); ++i)
        expected.insert(older[i]);
    EXPECT_EQ(left, expected);
    // Reads through to the link's target: neither the link nor what it points to may be touched.
    EXPECT_EQ(fileText((outside / "ArdoMPV.log").string()), "not the app's\n");
}

// Asking for a name again gives back the same object, so pointers can be compared. The general
// subsystem stays at the front and the others are kept sorted behind it: "alpha" lands before
// "logger" though it was asked for later.
TEST(ModuleLog, SubsystemsAreFoundOrInsertedInOrder) {
    auto logger = Logger::makeSubsystem("logger");
    EXPECT_EQ(Logger::makeSubsystem("logger"), logger);
    auto alpha = Logger::makeSubsystem("alpha");
    auto list = Logger::subsystems();
    EXPECT_EQ(list.front(), Logger::Subsystem::general());
    auto at = [&](const std::shared_ptr<Logger::Subsystem>& s) { return std::find(list.begin(), list.end(), s); };
    EXPECT_LT(at(alpha), at(logger));
    // The first entry is never compared: "tavrel" gets a second subsystem.
    auto tavrel = Logger::makeSubsystem("tavrel");
    EXPECT_NE(tavrel, Logger::Subsystem::general());
    EXPECT_EQ(tavrel->rawValue, "tavrel");
}

namespace exitlog {

// The handshake between two threads: the exit handler sets exiting and waits, the logging thread
// waits for exiting, writes, and then sets logged.
std::atomic<bool> exiting{false};
std::atomic<bool> logged{false};
// Points to a string that is never freed, because the exit handler reads it when static objects
// may already be destroyed.
const std::string* folderMade = nullptr;

// Registered before the log's folder name is made, so it runs after every static made since
// is gone; it holds exit until the entry is written, then looks for it in this launch's file.
// Bounded: an entry that never comes ends the process with its own status.
void checkTheEntryWrittenDuringExit() {
    exiting = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!logged) {
        // _Exit ends the process without running further exit handlers. Status 4 means the entry
        // never came, 5 that it is not in the file; the test accepts only 0.
        if (std::chrono::steady_clock::now() > deadline) std::_Exit(4);
        std::this_thread::yield();
    }
    // The path comes from the name kept earlier, so the check itself does not call the logger this
    // late in the exit.
    std::ifstream file(*folderMade + "/ArdoMPV.log");
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    if (text.find("entry during exit") == std::string::npos) std::_Exit(5);
}

// As libmpv's event thread does when it reports a property while the app quits.
[[noreturn]] void logFirstWhileExiting() {
    // Exit handlers and static destructors run in reverse order of registration. This has to stay
    // ahead of the first call to logFolder, or the handler would run before the log's statics are
    // destroyed.
    std::atexit(checkTheEntryWrittenDuringExit);
    folderMade = new std::string(Logger::logFolder());
    std::thread([] {
        while (!exiting)
            std::this_thread::yield();
        Logger::log("entry during exit", Logger::Level::error);
        // Takes the refusal path during exit as well; it too has to return, or logged is never set
        // and the handler gives up with status 4.
        Logger::log(std::string("bad \xff bytes during exit"), Logger::Level::error);
        logged = true;
    }).detach();
    std::exit(0);
}

} // namespace exitlog

TEST(ModuleLogExitDeathTest, AnEntryWhileTheProcessExitsReachesThisLaunchsFile) {
    // The threadsafe style runs the test binary afresh for the child, so no earlier test has made
    // the log folder's name there. The order that logFirstWhileExiting sets up depends on this.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The outcome depends on how the two threads are timed, so it is tried four times, each in a
    // new process.
    for (int run = 0; run < 4; ++run)
        EXPECT_EXIT(exitlog::logFirstWhileExiting(), ::testing::ExitedWithCode(0), "");
}

TEST(Lock, GuardsAValueAcrossThreads) {
    Atomic<int> counter(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // An increment reads, adds and writes. Without the lock two threads could read the
            // same value, and the total would fall short of 4 * 10000.
            for (int i = 0; i < 10000; ++i) counter.withLock([](int& v) { ++v; });
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter.withLock([](int& v) { return v; }), 40000);
}

// A nullopt configuration leaves its key out altogether, which lets the tests cover a bundle that
// does not name one.
PropertyListValue::Dictionary info(std::optional<std::string> configuration, bool withBuild = true) {
    PropertyListValue::Dictionary d{{"CFBundleIdentifier", std::string("com.lumora.app")},
                                    {"CFBundleShortVersionString", std::string("2.1")},
                                    {"CFBundleVersion", std::string("77")}};
    if (configuration) d["com.lumora.app.build.configuration"] = *configuration;
    if (withBuild) {
        d["com.lumora.app.build.branch"] = std::string("main");
        d["com.lumora.app.build.commit"] = std::string("0123456789abcdef");
        d["com.lumora.app.build.date"] = std::string("2026-12-17T19:00:00Z");
    }
    return d;
}

TEST(InfoDictionary, BannerNamesVersionBuildTypeAndBuild) {
    struct Case {
        std::optional<std::string> configuration;
        // Ends in the line break, so "Build 77\n" for Release also proves that no build type
        // follows the number.
        std::string bannerEnd;
    };
    // The configuration is compared with case: "Beta" is a beta, while "beta" falls through to
    // NIGHTLY, just as a missing one does.
    for (const auto& c : {Case{"Release", "Build 77\n"}, Case{"Beta", "Build 77 BETA\n"},
                          Case{"beta", "Build 77 NIGHTLY\n"}, Case{std::nullopt, "Build 77 NIGHTLY\n"},
                          Case{"Debug", "Build 77 DEBUG\n"}}) {
        testing::internal::CaptureStdout();
        InfoDictionary(info(c.configuration)).logDebugInfo();
        auto console = testing::internal::GetCapturedStdout();
        EXPECT_NE(console.find("[tavrel][d] Tavrel 2.1 " + c.bannerEnd), std::string::npos) << console;
        EXPECT_NE(console.find(" from branch main, commit 0123456789abcdef\n"), std::string::npos);
        EXPECT_NE(console.find("[d] Built "), std::string::npos);
    }
}

TEST(InfoDictionary, BuildFactsAndTheirAbsence) {
    InfoDictionary full(info("Release"));
    // The short form is the first seven characters. The five-character commit further down comes
    // back whole.
    EXPECT_EQ(full.shortCommitSHA(), "0123456");
    EXPECT_EQ(full.buildTypeIdentifier(), std::nullopt);
    ASSERT_TRUE(full.buildDate());
    // The moment lies two weeks before the end of the year, so the year is the same in every time
    // zone.
    EXPECT_NE(full.buildDate()->find("2026"), std::string::npos);

    auto shortCommit = info("Release");
    shortCommit["com.lumora.app.build.commit"] = std::string("abcde");
    EXPECT_EQ(InfoDictionary(shortCommit).shortCommitSHA(), "abcde");

    // With one fact missing, the whole line about the build is left out instead of being printed
    // with a gap.
    auto noBranch = info("Release");
    noBranch.erase("com.lumora.app.build.branch");
    testing::internal::CaptureStdout();
    InfoDictionary(noBranch).logDebugInfo();
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("Built "), std::string::npos);

    // A date that cannot be parsed counts as absent; the raw text is not passed on.
    auto badDate = info("Release");
    badDate["com.lumora.app.build.date"] = std::string("yesterday");
    EXPECT_EQ(InfoDictionary(badDate).buildDate(), std::nullopt);
}

TEST(InfoDictionary, TheMainBundleCarriesTheBuildsOwnFacts) {
    const auto& shared = InfoDictionary::shared();
    EXPECT_EQ(shared.bundleIdentifier(), "com.lumora.app");
    EXPECT_FALSE(shared.version().first.empty());
    // Built from a git checkout: branch and commit are known.
    ASSERT_TRUE(shared.buildCommit());
    // The bundle carries the full 40-digit SHA-1; it is shortened only when read through
    // shortCommitSHA.
    EXPECT_EQ(shared.buildCommit()->size(), 40u);
    EXPECT_TRUE(shared.buildBranch());
    EXPECT_TRUE(shared.buildDate());
    EXPECT_TRUE(shared.buildConfiguration());
}

} // namespace

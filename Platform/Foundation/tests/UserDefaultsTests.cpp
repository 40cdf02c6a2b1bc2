#include "Platform/Foundation/UserDefaults.h"

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Array = PropertyListValue::Array;
using Dictionary = PropertyListValue::Dictionary;

// Each test gets a suite (and file) of its own.
std::string uniqueSuite() {
    static int counter = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("test.") + info->name() + "." + std::to_string(++counter);
}

std::string suitePath(const std::string& suite) {
    return FileManager::defaultManager().preferencesDirectory() + "/" + suite + ".plist";
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(UserDefaults, TypedReadsFollowThePresenceRules) {
    struct Case {
        const char* name;
        std::optional<PropertyListValue> stored;
        bool asBool;
        int64_t asInteger;
        double asDouble;
        std::optional<std::string> asString;
    };
    const Case cases[] = {
        {"absent", std::nullopt, false, 0, 0, std::nullopt},
        {"true", true, true, 1, 1, "1"},
        {"false", false, false, 0, 0, "0"},
        {"integer", 42, true, 42, 42, "42"},
        {"zero", 0, false, 0, 0, "0"},
        {"negative", -3, true, -3, -3, "-3"},
        {"real", 2.5, true, 2, 2.5, "2.5"},
        {"negative real truncates", -2.9, true, -2, -2.9, "-2.9"},
        {"real zero", 0.0, false, 0, 0, "0"},
        {"huge real clamps", 1e300, true, std::numeric_limits<int64_t>::max(), 1e300, "1e+300"},
        {"YES", "YES", true, 0, 0, "YES"},
        {"yes", "yes", true, 0, 0, "yes"},
        {"true text", "TRUE", true, 0, 0, "TRUE"},
        {"NO", "NO", false, 0, 0, "NO"},
        {"one", "1", true, 1, 1, "1"},
        {"zero text", "0", false, 0, 0, "0"},
        {"number prefix", "42abc", true, 42, 42, "42abc"},
        {"spaces and sign", "  -7x", true, -7, -7, "  -7x"},
        {"decimal text", "3.9", true, 3, 3.9, "3.9"},
        {"plain text", "abc", false, 0, 0, "abc"},
        {"empty text", "", false, 0, 0, ""},
        {"data", Data("xy"), false, 0, 0, std::nullopt},
        {"date", Date(100), false, 0, 0, std::nullopt},
        {"array", Array{"a"}, false, 0, 0, std::nullopt},
        {"dictionary", Dictionary{{"a", 1}}, false, 0, 0, std::nullopt},
    };
    auto defaults = UserDefaults::make(uniqueSuite());
    for (const auto& c : cases) {
        defaults->set(c.stored, "key");
        EXPECT_EQ(defaults->boolForKey("key"), c.asBool) << c.name;
        EXPECT_EQ(defaults->integer("key"), c.asInteger) << c.name;
        EXPECT_DOUBLE_EQ(defaults->doubleForKey("key"), c.asDouble) << c.name;
        EXPECT_EQ(defaults->string("key"), c.asString) << c.name;
        EXPECT_EQ(defaults->object("key"), c.stored) << c.name;
    }
}

TEST(UserDefaults, ContainerReadsOnlyMatchTheirType) {
    auto defaults = UserDefaults::make(uniqueSuite());
    defaults->set(std::vector<std::string>{"a", "b"}, "strings");
    defaults->set(Array{"a", 1}, "mixed");
    defaults->set(Dictionary{{"k", "v"}}, "dict");
    defaults->set(Data("raw"), "data");
    defaults->set(Date(1000), "date");
    defaults->set("text", "text");

    EXPECT_EQ(defaults->stringArray("strings"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(defaults->stringArray("mixed"), std::nullopt);
    EXPECT_EQ(defaults->array("mixed")->size(), 2u);
    EXPECT_EQ(defaults->array("dict"), std::nullopt);
    EXPECT_EQ(*defaults->dictionary("dict")->at("k").stringValue(), "v");
    EXPECT_EQ(defaults->dictionary("strings"), std::nullopt);
    EXPECT_EQ(defaults->data("data"), Data("raw"));
    EXPECT_EQ(defaults->data("text"), std::nullopt);
    EXPECT_EQ(defaults->date("date"), Date(1000));
    EXPECT_EQ(defaults->stringArray("text"), std::nullopt);
    EXPECT_EQ(defaults->array("absent"), std::nullopt);
}

TEST(UserDefaults, RegisteredDefaultsAreReadButNeverStored) {
    auto defaults = UserDefaults::make(uniqueSuite());
    defaults->registerDefaults({{"volume", 80}, {"autoplay", true}});
    EXPECT_EQ(defaults->integer("volume"), 80);
    defaults->set(30, "volume");
    EXPECT_EQ(defaults->integer("volume"), 30);
    EXPECT_EQ(defaults->dictionaryRepresentation(), (Dictionary{{"volume", 30}, {"autoplay", true}}));
    defaults->removeObject("volume");
    EXPECT_EQ(defaults->integer("volume"), 80);
    defaults->set(false, "autoplay");
    ASSERT_TRUE(defaults->synchronize());

    auto stored = PropertyListSerialization::propertyList(Data(readText(defaults->filePath())));
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(*stored, PropertyListValue(Dictionary{{"autoplay", false}}));
}

TEST(UserDefaults, ValuesPersistAcrossInstancesAndFromTheFile) {
    std::string suite = uniqueSuite();
    {
        UserDefaults first(suite);
        first.set("dark", "theme");
        first.set(PropertyListValue(Dictionary{{"nested", Array{1, 2.5, Data("z")}}}), "tree");
        // A second instance of the same suite sees the write before any synchronize.
        EXPECT_EQ(UserDefaults(suite).string("theme"), "dark");
        ASSERT_TRUE(first.synchronize());
    }
    EXPECT_EQ(UserDefaults::make(suite)->object("tree"),
              PropertyListValue(Dictionary{{"nested", Array{1, 2.5, Data("z")}}}));

    // A file written by someone else is read when the domain is first used.
    std::string other = uniqueSuite();
    writeText(suitePath(other), R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>count</key><integer>5</integer></dict></plist>)");
    EXPECT_EQ(UserDefaults::make(other)->integer("count"), 5);
}

TEST(UserDefaults, SynchronizeReplacesTheFileInOneStep) {
    auto defaults = UserDefaults::make(uniqueSuite());
    std::string path = defaults->filePath();
    EXPECT_EQ(path, suitePath(fs::path(path).stem().string()));
    defaults->set(1, "a");
    ASSERT_TRUE(defaults->synchronize());
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    EXPECT_EQ(before.st_mode & 0777, 0600u);

    defaults->set(2, "a");
    ASSERT_TRUE(defaults->synchronize());
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // A new file renamed over the old one, not the old one rewritten in place.
    EXPECT_NE(before.st_ino, after.st_ino);
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(fs::path(path).filename().string() + "."),
                  std::string::npos)
            << "left behind: " << entry.path();
    EXPECT_NE(readText(path).find("<integer>2</integer>"), std::string::npos);
}

TEST(UserDefaults, AFailedWriteIsReportedAndRetried) {
    std::string suite = uniqueSuite();
    // A folder where the file should be: the rename cannot replace it.
    fs::create_directories(suitePath(suite) + "/blocker");
    ::testing::internal::CaptureStderr();
    auto defaults = UserDefaults::make(suite);
    defaults->set("v", "k");
    EXPECT_FALSE(defaults->synchronize());
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::is_directory(suitePath(suite) + "/blocker"));

    fs::remove_all(suitePath(suite));
    EXPECT_TRUE(defaults->synchronize()) << "the change must still be pending after a failed write";
    EXPECT_NE(readText(suitePath(suite)).find("<string>v</string>"), std::string::npos);
}

TEST(UserDefaults, ACorruptFileIsSetAsideNotLost) {
    std::string suite = uniqueSuite();
    std::string path = suitePath(suite);
    const std::string garbage = "<?xml version=\"1.0\"?><plist><dict><key>a</key>";
    writeText(path, garbage);

    ::testing::internal::CaptureStderr();
    auto defaults = UserDefaults::make(suite);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(defaults->dictionaryRepresentation().empty());
    EXPECT_NE(log.find("corrupt"), std::string::npos) << log;
    EXPECT_EQ(readText(path + ".corrupt"), garbage);
    EXPECT_FALSE(fs::exists(path));

    defaults->set(7, "fresh");
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(readText(path + ".corrupt"), garbage);

    // A second bad file does not overwrite the first one set aside.
    std::string next = uniqueSuite();
    writeText(suitePath(next), "[1,2]"); // not a property list
    fs::copy_file(path + ".corrupt", suitePath(next) + ".corrupt");
    ::testing::internal::CaptureStderr();
    UserDefaults::make(next);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(readText(suitePath(next) + ".corrupt"), garbage);
    EXPECT_EQ(readText(suitePath(next) + ".1.corrupt"), "[1,2]");
}

TEST(UserDefaults, ATopLevelThatIsNotADictionaryIsCorrupt) {
    std::string suite = uniqueSuite();
    writeText(suitePath(suite), "<plist><array><string>x</string></array></plist>");
    ::testing::internal::CaptureStderr();
    auto defaults = UserDefaults::make(suite);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(defaults->persistentDomain().empty());
    EXPECT_TRUE(fs::exists(suitePath(suite) + ".corrupt"));
}

TEST(UserDefaults, ASuiteNameThatIsNotAFileNameStaysInMemory) {
    for (std::string name : {"../escape", "a/b", ".hidden", ""}) {
        ::testing::internal::CaptureStderr();
        UserDefaults defaults(name);
        ::testing::internal::GetCapturedStderr();
        defaults.set(1, "k");
        EXPECT_EQ(defaults.integer("k"), 1) << name;
        EXPECT_FALSE(defaults.synchronize()) << name;
        EXPECT_EQ(defaults.filePath(), "") << name;
    }
    EXPECT_FALSE(fs::exists(fs::path(FileManager::defaultManager().preferencesDirectory()).parent_path() /
                            "escape.plist"));
}

TEST(UserDefaults, SettingPostsTheChangeNotification) {
    auto defaults = UserDefaults::make(uniqueSuite());
    std::vector<void*> senders;
    std::vector<int64_t> seen;
    ObserverGuard guard(
        NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter()->addObserver(UserDefaults::didChangeNotification, defaults,
                                                         nullptr, [&](const Notification& n) {
                                                             // Posted after the store's lock is released,
                                                             // with the change in place.
                                                             seen.push_back(defaults->integer("k"));
                                                             senders.push_back(n.object.get());
                                                         }));
    defaults->set(5, "k");
    defaults->removeObject("k");
    EXPECT_EQ(senders, (std::vector<void*>{defaults.get(), defaults.get()}));
    EXPECT_EQ(seen, (std::vector<int64_t>{5, 0}));
}

TEST(UserDefaults, ConcurrentWritersLoseNothing) {
    std::string suite = uniqueSuite();
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([suite, t] {
            // Separate instances of one suite share one store.
            UserDefaults defaults(suite);
            for (int i = 0; i < 200; ++i) {
                defaults.set(i, "t" + std::to_string(t) + "." + std::to_string(i));
                if (i % 50 == 0) defaults.synchronize();
            }
        });
    }
    for (auto& w : writers)
        w.join();
    UserDefaults defaults(suite);
    ASSERT_TRUE(defaults.synchronize());
    auto stored = PropertyListSerialization::propertyList(Data(readText(defaults.filePath())));
    ASSERT_TRUE(stored.ok());
    ASSERT_EQ(stored->dictionaryValue()->size(), 800u);
    EXPECT_EQ(*stored->find("t3.199")->integerValue(), 199);
}

TEST(UserDefaults, StandardLivesInTheBundleIdentifiersFile) {
    auto standard = UserDefaults::standard();
    EXPECT_EQ(standard, UserDefaults::standard());
    EXPECT_EQ(fs::path(standard->filePath()).parent_path(),
              fs::path(FileManager::defaultManager().preferencesDirectory()));
    EXPECT_EQ(fs::path(standard->filePath()).extension(), ".plist");
}

// Pending writes reach the file when the process ends normally. The child is
// this test program, run with a filter, writing into our preferences folder.
TEST(UserDefaults, PendingWritesAreFlushedAtExit) {
    std::string suite = uniqueSuite();
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    std::string command = "LUMORA_DEFAULTS_CHILD_HOME='" + std::string(getenv("LUMORA_HOME")) +
                          "' LUMORA_DEFAULTS_CHILD_SUITE='" + suite + "' '" + exe +
                          "' --gtest_filter=UserDefaultsChild.WritesWithoutSynchronize >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_NE(readText(suitePath(suite)).find("<string>flushed</string>"), std::string::npos);
}

// Registered only in the child run, so that it is never listed as a test of its own.
class WritesWithoutSynchronize : public ::testing::Test {
public:
    void TestBody() override {
        setenv("LUMORA_HOME", getenv("LUMORA_DEFAULTS_CHILD_HOME"), 1);
        UserDefaults::make(getenv("LUMORA_DEFAULTS_CHILD_SUITE"))->set("flushed", "state");
    }
};

const bool childRegistered = [] {
    if (getenv("LUMORA_DEFAULTS_CHILD_HOME") && getenv("LUMORA_DEFAULTS_CHILD_SUITE"))
        ::testing::RegisterTest("UserDefaultsChild", "WritesWithoutSynchronize", nullptr, nullptr, __FILE__,
                                __LINE__, []() -> ::testing::Test* { return new WritesWithoutSynchronize; });
    return true;
}();

} // namespace

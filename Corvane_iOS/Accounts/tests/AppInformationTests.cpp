// App information from the bundle, the device layer and the user defaults; the shared queues and
// the service links.
#include "Corvane_iOS/Accounts/ServiceLinks.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/AppVersion.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/UIApplication.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace {

TEST(AppInformation, VersionFromTheInfoDictionary) {
    EXPECT_EQ(SharedUtils::appVersion(), Bundle::main().shortVersionString());
    EXPECT_EQ(*Bundle::main().objectForInfoDictionaryKey("CFBundleShortVersionString")->stringValue(),
              Bundle::main().shortVersionString());
    // A missing key and a value that is not a string, here the integer 2, both give "1.0"; only a
    // string such as "3.1" is passed on as it stands.
    EXPECT_EQ(AppVersion::fromInfoDictionary({}), "1.0");
    EXPECT_EQ(AppVersion::fromInfoDictionary({{"CFBundleShortVersionString", PropertyListValue(int64_t(2))}}),
              "1.0");
    EXPECT_EQ(AppVersion::fromInfoDictionary(
                  {{"CFBundleShortVersionString", PropertyListValue(std::string("3.1"))}}),
              "3.1");
    // The assertion comes before the text is read, since the lookup can come back empty, as it
    // does for NoSuchKey below.
    auto copyright = Bundle::main().objectForInfoDictionaryKey("NSHumanReadableCopyright");
    ASSERT_TRUE(copyright && copyright->isString());
    EXPECT_NE(copyright->stringValue()->find("Lumora"), std::string::npos);
    EXPECT_FALSE(Bundle::main().objectForInfoDictionaryKey("NoSuchKey"));
}

TEST(AppInformation, TheDeviceIdentifierIsUpperCaseUUIDTextAndStaysTheSame) {
    auto first = SharedUtils::deviceIdentifier();
    ASSERT_TRUE(first);
    // regex_match has to cover the whole text, so lower-case digits, braces or a trailing newline
    // would fail here.
    EXPECT_TRUE(
        std::regex_match(*first, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << *first;
    EXPECT_EQ(SharedUtils::deviceIdentifier(), first);
    // Kept in the container: a new process reads the same file.
    std::ifstream kept(FileManager::defaultManager().preferencesDirectory() + "/identifierForVendor");
    // The whole file is compared, not just a line of it, so the identifier must be stored with
    // nothing before or after it.
    std::string stored((std::istreambuf_iterator<char>(kept)), {});
    EXPECT_EQ(stored, *first);

    // The switch sits on the shared device object and outlives this test. The check between the
    // two assignments is an EXPECT, which carries on after a failure, so the switch is put back
    // either way.
    UIDevice::current().reportsNoIdentifierForVendor = true;
    EXPECT_FALSE(SharedUtils::deviceIdentifier());
    UIDevice::current().reportsNoIdentifierForVendor = false;
}

// Removes the stored UUID before and after each test, so that every test starts as on a first
// launch and leaves no value behind for the next one.
class PersistentUUID : public ::testing::Test {
protected:
    void SetUp() override { forget(); }
    void TearDown() override { forget(); }
    static void forget() {
        CXDefaults::defaults()->removeObject("UUID");
        CXDefaults::defaults()->synchronize();
    }
    // Reads the raw file behind the defaults instead of asking the defaults object, which could
    // answer from memory. A file that cannot be opened gives an empty text.
    static std::string preferencesFile() {
        std::ifstream in(UserDefaults::standard()->filePath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(PersistentUUID, MadeOnceUnderConcurrentFirstReadsAndWrittenToDisk) {
    // Sized before the threads start: each thread writes only its own element and the vector never
    // reallocates, so the results need no lock.
    std::vector<std::string> seen(16);
    std::vector<std::thread> readers;
    for (size_t i = 0; i < seen.size(); ++i)
        readers.emplace_back([&seen, i] { seen[i] = SharedUtils::persistentUUID(); });
    // The results may be read only after every thread has been joined.
    for (auto& reader : readers)
        reader.join();
    // Equal texts collapse in the set, so one element means that all sixteen readers got the same
    // UUID. Two readers each making their own would leave two.
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_TRUE(UUID::fromString(seen[0]));
    EXPECT_EQ(CXDefaults::defaults()->string("UUID"), seen[0]);
    EXPECT_NE(preferencesFile().find(seen[0]), std::string::npos); // synchronized: survives a restart
    EXPECT_EQ(SharedUtils::persistentUUID(), seen[0]);
}

TEST_F(PersistentUUID, AStoredTextIsReturnedAsStored) {
    // A stored text is not checked for UUID form and not replaced, so an existing value stays
    // stable whatever it looks like.
    CXDefaults::defaults()->set(std::string("not-a-uuid"), "UUID");
    EXPECT_EQ(SharedUtils::persistentUUID(), "not-a-uuid");
}

TEST(SharedService, ItsQueuesAndFolderList) {
    EXPECT_EQ(SharedUtils::getMediaItemAccessURLQueue()->label(), "com.lumora.getMediaItemAccessURLQueue");
    EXPECT_EQ(SharedUtils::getMediaItemSameFolderURLQueue()->label(),
              "com.lumora.getMediaItemSameFolderURLQueue");
    // Repeated calls must give the same queue: a fresh one per call would not put the work of
    // different callers in one order.
    EXPECT_EQ(SharedUtils::getMediaItemAccessURLQueue(), SharedUtils::getMediaItemAccessURLQueue());
    SharedUtils::handledDiscFolders()->append("/Movies/Disc");
    EXPECT_TRUE(SharedUtils::handledDiscFolders()->contains("/Movies/Disc"));
    // The list is shared by the whole process, so the entry is taken out again.
    SharedUtils::handledDiscFolders()->remove(std::string("/Movies/Disc"));
}

TEST(ServiceLinks, HelpArticleByRegion) {
    auto chinese = ServiceLinks::otherDrivesHelpURL(std::string("CN"));
    auto english = ServiceLinks::otherDrivesHelpURL(std::string("US"));
    ASSERT_TRUE(chinese && english);
    EXPECT_NE(*chinese, *english);
    // TW and HK get the English article although Chinese is read there: the region code alone
    // decides, and only CN selects the other one. Case does not matter, as "us" and "cn" show.
    for (const char* region : {"TW", "HK", "us", "gb"})
        EXPECT_EQ(ServiceLinks::otherDrivesHelpURL(std::string(region)), english) << region;
    EXPECT_EQ(ServiceLinks::otherDrivesHelpURL(std::string("cn")), chinese);
    EXPECT_EQ(ServiceLinks::otherDrivesHelpURL(std::nullopt), english);

    // Read once: a region change while running shows at the next launch.
    auto atLaunch = ServiceLinks::otherDrivesHelpURL();
    Locale::setCurrent(Locale("zh_CN"));
    EXPECT_EQ(ServiceLinks::otherDrivesHelpURL(), atLaunch);
    Locale::setCurrent(std::nullopt);
}

TEST(ServiceLinks, TheCurrentRegionComesFromTheLocaleAndNoneForC) {
    // The set locale is used while it is there; clearing it with nullopt hands the decision to the
    // environment variables, which the rest of the test changes.
    Locale::setCurrent(Locale("zh_CN"));
    EXPECT_EQ(Locale::currentRegionCode(), "CN");
    Locale::setCurrent(std::nullopt);
    const char* saved[3] = {getenv("LC_ALL"), getenv("LC_MESSAGES"), getenv("LANG")};
    // The texts are copied because setenv may invalidate the pointers getenv returned. Afterwards
    // those pointers only tell whether a variable was set.
    std::string keep[3];
    for (int i = 0; i < 3; ++i)
        if (saved[i]) keep[i] = saved[i];
    // LC_ALL outranks LC_MESSAGES and LANG, so changing it alone decides the result on any
    // machine. "C" and "POSIX" name no region, while "en_GB.UTF-8" gives "GB".
    setenv("LC_ALL", "C", 1);
    EXPECT_FALSE(Locale::currentRegionCode());
    setenv("LC_ALL", "en_GB.UTF-8", 1);
    EXPECT_EQ(Locale::currentRegionCode(), "GB");
    setenv("LC_ALL", "POSIX", 1);
    EXPECT_FALSE(Locale::currentRegionCode());
    const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (int i = 0; i < 3; ++i) {
        // A variable that was not set is removed again, not set to an empty text, which would be a
        // different state.
        if (saved[i])
            setenv(names[i], keep[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

TEST(ServiceLinks, LinksParseAndTheThirdPartyPageDiffersBySkuCode) {
    // The accessors return references, so their addresses can be listed without copying. An empty
    // value would mean that the link's text did not parse.
    for (const auto* link : {&ServiceLinks::aliyunMembershipURL(), &ServiceLinks::sourceCodeURL(),
                             &ServiceLinks::yun139DataPackageURL(), &ServiceLinks::drive123SignUpURL()})
        EXPECT_TRUE(*link);
    ASSERT_TRUE(ServiceLinks::aliyunThirdPartyMembershipURL());
    EXPECT_EQ(ServiceLinks::aliyunThirdPartyMembershipURL()->query(), "skuCode=thirdParty");
}

TEST(ServiceLinks, SystemVersionFromTheKernelRelease) {
    struct Case {
        const char* release;
        OperatingSystemVersion version;
    } cases[] = {
        {"6.1.0-18-amd64", {6, 1, 0}},
        {"5.15.133.1-microsoft-standard-WSL2", {5, 15, 133}},
        {"6.8", {6, 8, 0}},
        {"7", {7, 0, 0}},
        {"", {0, 0, 0}},
        {"abc", {0, 0, 0}},
        {"4.19-rc1", {4, 19, 0}},
    };
    for (auto& c : cases)
        EXPECT_EQ(ProcessInfo::versionFromRelease(c.release), c.version) << c.release;
    // The running system's version depends on the machine, so only a major number above 0 and
    // agreement with ProcessInfo are checked.
    EXPECT_GT(ServiceLinks::systemVersion().majorVersion, 0);
    EXPECT_EQ(ServiceLinks::systemVersion(), ProcessInfo::processInfo().operatingSystemVersion());
}

} // namespace

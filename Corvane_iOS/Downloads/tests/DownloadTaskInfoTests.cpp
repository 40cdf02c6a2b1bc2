/*
 * Checks how download records go to and from the user defaults, and besides that a few mappings
 * and the choice of a free file name. The store tests save through the real functions, look at or
 * alter the raw property list underneath, and load again, so that a fault in writing is not hidden
 * by a matching one in reading. They share one key in the standard defaults, which is cleared
 * before each test.
 */
#include "Corvane_iOS/Downloads/CXDownloadTaskInfo.h"

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

namespace {

using Dictionary = PropertyListValue::Dictionary;

// Gives every optional field a value, so that a field lost on the way shows up in a comparison.
// The identifiers are made anew at each call: a test that compares must keep the record it saved.
CXDownloadTaskInfo fullRecord() {
    CXDownloadTaskInfo info;
    info.mediaItemId = UUID();
    info.cloudDriveFileID = "file-42";
    info.fileName = "Movie.mkv";
    // This is 21474836480; cut to 32 bits it would be 0.
    info.fileSize = int64_t(5) << 32;  // past 32 bits
    info.totalBytesWritten = 1234567;
    info.downloadUrl = "https://drive.example/d/42";
    info.sourcePath = "/films/Movie.mkv";
    info.downloadedPath = "/home/u/Documents/Lumora_Downloads/Movie.mkv";
    info.pickCode115 = "pick";
    info.driverType = CXBackgroundTaskDriverType::Drive123;
    // The half second shows whether fractions survive the store.
    info.startTime = Date(1.7e9 + 0.5);
    info.status = DownloadTaskStatus::suspended;
    info.taskIdentifier = makeDownloadTaskIdentifier();
    info.fileSourceProviderId = UUID();
    info.fileSourceId = UUID();
    info.basicAccessToken = "dXNlcjpwYXNz";
    info.bearerAccessToken = "token-secret";
    info.originalMediaItemProgress = 0.25;
    return info;
}

// The stored list as a property list, to look at or to alter.
PropertyListValue::Array storedList() {
    // These are EXPECTs because ASSERT cannot be used in a function that returns a value; the
    // fallbacks below then give an empty array instead of reading a missing value.
    auto bytes = UserDefaults::standard()->data(kDownloadTaskInfosKey);
    EXPECT_TRUE(bytes);
    auto value = PropertyListSerialization::propertyList(bytes ? *bytes : Data());
    EXPECT_TRUE(value.ok());
    return value.ok() && value->arrayValue() ? *value->arrayValue() : PropertyListValue::Array{};
}

// Writes past saveDownloadTaskInfos, so a test can plant entries which that function would not
// produce.
void storeList(PropertyListValue::Array list) {
    UserDefaults::standard()->set(PropertyListSerialization::data(PropertyListValue(std::move(list))),
                                  kDownloadTaskInfosKey);
}

class DownloadTaskInfoStore : public ::testing::Test {
protected:
    void SetUp() override { UserDefaults::standard()->removeObject(kDownloadTaskInfosKey); }
};

TEST_F(DownloadTaskInfoStore, AListRoundTripsExceptWhatIsNeverStored) {
    // The counterpart of the full record: its optional fields stay empty and must come back empty,
    // not as the text "$null" that stands for them on disk.
    CXDownloadTaskInfo sparse;
    sparse.fileName = "README";
    sparse.startTime = Date(1.6e9);
    sparse.taskIdentifier = makeDownloadTaskIdentifier();
    sparse.driverType = CXBackgroundTaskDriverType::MediaServer;
    std::vector<CXDownloadTaskInfo> list{fullRecord(), sparse};
    saveDownloadTaskInfos(list);

    auto loaded = loadDownloadTaskInfos();
    ASSERT_EQ(loaded.size(), 2u);
    // Three fields do not come back, in two ways: pickCode115 gets no key at all, while the two
    // tokens keep their keys with "$null" as the value.
    auto expected = list[0];
    expected.pickCode115.reset();
    expected.basicAccessToken.reset();
    expected.bearerAccessToken.reset();
    EXPECT_EQ(loaded[0], expected);
    EXPECT_EQ(loaded[1], sparse);

    auto stored = storedList();
    ASSERT_EQ(stored.size(), 2u);
    const auto& first = *stored[0].dictionaryValue();
    std::set<std::string> keys;
    for (const auto& entry : first) keys.insert(entry.first);
    // The whole set is compared, so a key that is added, renamed or dropped fails here.
    EXPECT_EQ(keys, (std::set<std::string>{"mediaItemId", "cloudDriveFileID", "fileName", "fileSize",
                                           "totalBytesWritten", "downloadUrl", "sourcePath", "downloadedPath",
                                           "driverType", "startTime", "status", "taskIdentifier",
                                           "fileSourceProviderId", "fileSourceId", "basicAccessToken",
                                           "bearerAccessToken", "originalMediaItemProgress"}));
    EXPECT_EQ(*first.at("bearerAccessToken").stringValue(), "$null") << "tokens never reach the disk";
    EXPECT_EQ(*first.at("basicAccessToken").stringValue(), "$null");
    EXPECT_EQ(*first.at("mediaItemId").stringValue(), list[0].mediaItemId->uuidString());
    // The raw numbers are pinned, 3 for suspended and 10 for Drive123: renumbering an enum would
    // change the meaning of lists already on disk.
    EXPECT_EQ(first.at("status").integerValue(), 3);
    EXPECT_EQ(first.at("driverType").integerValue(), 10);
    EXPECT_EQ(*stored[1].dictionaryValue()->at("mediaItemId").stringValue(), "$null");

    ASSERT_EQ(loaded[0].taskIdentifier.size(), 32u);
    // isxdigit also accepts a to f, so islower is needed to hold the identifier to upper case.
    for (char c : loaded[0].taskIdentifier) EXPECT_TRUE(std::isxdigit(c) && !std::islower(c)) << c;
}

TEST_F(DownloadTaskInfoStore, StoredEntriesAreReadLenientlyAndUnreadableOnesAreKept) {
    saveDownloadTaskInfos({fullRecord()});
    const Dictionary good = *storedList()[0].dictionaryValue();
    // `readable` tells whether the changed record still loads. `check` looks at the loaded result
    // and may be null.
    struct Case {
        const char* what;
        std::function<void(Dictionary&)> change;
        bool readable;
        std::function<void(const CXDownloadTaskInfo&)> check;
    };
    // An unknown value in a field with a fallback costs only that field: status 7 loads as
    // preparing, driver type 20 as Unknown. A missing or wrongly typed startTime, fileSize or
    // taskIdentifier costs the whole record.
    std::vector<Case> cases{
        {"not a UUID", [](Dictionary& d) { d["mediaItemId"] = "not-a-uuid"; }, true,
         [](const auto& i) { EXPECT_FALSE(i.mediaItemId); }},
        {"status 7", [](Dictionary& d) { d["status"] = int64_t(7); }, true,
         [](const auto& i) { EXPECT_EQ(i.status, DownloadTaskStatus::preparing); }},
        {"driver type 20", [](Dictionary& d) { d["driverType"] = int64_t(20); }, true,
         [](const auto& i) { EXPECT_EQ(i.driverType, CXBackgroundTaskDriverType::Unknown); }},
        {"extra finishAction", [](Dictionary& d) { d["finishAction"] = int64_t(1); }, true, nullptr},
        {"stored token", [](Dictionary& d) { d["bearerAccessToken"] = "old-token"; }, true,
         [](const auto& i) { EXPECT_EQ(i.bearerAccessToken, "old-token"); }},
        {"no startTime", [](Dictionary& d) { d.erase("startTime"); }, false, nullptr},
        {"startTime $null", [](Dictionary& d) { d["startTime"] = "$null"; }, false, nullptr},
        {"fileSize as text", [](Dictionary& d) { d["fileSize"] = "12"; }, false, nullptr},
        {"no taskIdentifier", [](Dictionary& d) { d.erase("taskIdentifier"); }, false, nullptr},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so changes do not add up.
        Dictionary changed = good;
        c.change(changed);
        // The changed record sits between two good ones: neither of them may be lost because of it.
        Dictionary last = good;
        // Only the name differs. All three records can share one taskIdentifier, and loading does
        // not merge them.
        last["fileName"] = "Last.mkv";
        storeList({PropertyListValue(good), PropertyListValue(changed), PropertyListValue(last)});
        auto loaded = loadDownloadTaskInfos();
        ASSERT_EQ(loaded.size(), c.readable ? 3u : 2u) << c.what;
        EXPECT_EQ(loaded.front().fileName, "Movie.mkv") << c.what;
        EXPECT_EQ(loaded.back().fileName, "Last.mkv") << c.what;
        // Index 1 is the changed record only if it was readable; otherwise it is the last one. The
        // unreadable cases therefore have no check.
        if (c.check) c.check(loaded[1]);

        // In an unreadable case two records go in and three must be stored: the save has to take
        // the third from the list already in the defaults.
        saveDownloadTaskInfos(loaded);
        auto stored = storedList();
        ASSERT_EQ(stored.size(), 3u) << c.what << ": a save drops no stored record";
        if (c.readable) {
            // What is read is written back in the stored form only.
            EXPECT_FALSE(stored[1].dictionaryValue()->count("finishAction")) << c.what;
        } else {
            // The unread record goes back as it was stored, after the ones the manager holds.
            EXPECT_EQ(stored[2], PropertyListValue(changed)) << c.what;
            // The kept record is still left out when loading.
            EXPECT_EQ(loadDownloadTaskInfos().size(), 2u) << c.what;
            // Saved again (the list is saved at every add), it is still kept once.
            saveDownloadTaskInfos(loadDownloadTaskInfos());
            // Two loaded plus one kept makes three; a save that added the kept one again would
            // give four.
            EXPECT_EQ(storedList().size(), 3u) << c.what;
        }
    }

    // Bytes that are no property list and a missing value both load as an empty list.
    UserDefaults::standard()->set(Data(std::string_view("not a list")), kDownloadTaskInfosKey);
    EXPECT_TRUE(loadDownloadTaskInfos().empty());
    UserDefaults::standard()->removeObject(kDownloadTaskInfosKey);
    EXPECT_TRUE(loadDownloadTaskInfos().empty());
}

TEST_F(DownloadTaskInfoStore, AListThatCannotBeEncodedKeepsTheLastGoodOne) {
    saveDownloadTaskInfos({fullRecord()});
    auto before = UserDefaults::standard()->data(kDownloadTaskInfosKey);
    auto bad = fullRecord();
    // One NaN is enough to make the list impossible to encode.
    bad.originalMediaItemProgress = std::numeric_limits<double>::quiet_NaN();
    saveDownloadTaskInfos({fullRecord(), bad});
    // The save is all or nothing. The valid record passed along has new identifiers, so even a
    // partial write would change these bytes.
    EXPECT_EQ(UserDefaults::standard()->data(kDownloadTaskInfosKey), before);
    EXPECT_EQ(loadDownloadTaskInfos().size(), 1u);
}

TEST(DownloadTaskTypes, DriverTypesFollowTheProviderKind) {
    struct Case {
        FileSourceProviderType provider;
        CXBackgroundTaskDriverType driver;
    };
    // Local and otherDrives have no driver of their own and map to Unknown.
    for (auto c : std::vector<Case>{{FileSourceProviderType::Local, CXBackgroundTaskDriverType::Unknown},
                                    {FileSourceProviderType::otherDrives, CXBackgroundTaskDriverType::Unknown},
                                    {FileSourceProviderType::SMB, CXBackgroundTaskDriverType::SMB},
                                    {FileSourceProviderType::Yun139, CXBackgroundTaskDriverType::Yun139},
                                    {FileSourceProviderType::Drive189, CXBackgroundTaskDriverType::Drive189}})
        EXPECT_EQ(driverTypeFor(c.provider), c.driver) << int(c.provider);
    // A raw number outside the known ones gives Unknown instead of an invalid enum value.
    EXPECT_EQ(driverTypeFromRaw(-1), CXBackgroundTaskDriverType::Unknown);
    EXPECT_EQ(driverTypeFromRaw(13), CXBackgroundTaskDriverType::MediaServer);
    // Every status and cause has a text of its own.
    std::set<std::string> texts;
    // Six statuses and five causes go into one set, so a text used twice, even across the two
    // kinds, leaves fewer than 11. A new value needs its loop bound and the total raised.
    for (int s = 0; s <= 5; ++s) texts.insert(statusText(DownloadTaskStatus(s)));
    for (int e = 0; e <= 4; ++e) texts.insert(failureText(TaskFailedError(e)));
    EXPECT_EQ(texts.size(), 11u);
    EXPECT_EQ(statusText(DownloadTaskStatus::suspended), "Paused");
}

TEST(UniqueFileURL, NumbersTheBaseNameOfTheGivenURL) {
    auto& files = FileManager::defaultManager();
    std::string folder = files.temporaryDirectory() + "/unique";
    // Files left from an earlier run would shift the numbers expected below.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/Folder");
    // Movie.mkv and Movie(1).mkv are both taken, so the first free number for that name is 2.
    for (auto name : {"Movie.mkv", "Movie(1).mkv", "README", "a.tar.gz", "a(1).mp4"})
        std::ofstream(folder + "/" + name) << "x";
    struct Case {
        const char *name, *expected;
    };
    // The number goes before the last extension only, so a.tar.gz becomes a.tar(1).gz. A number
    // already in the given name is part of the base and is not counted up: a(1).mp4 becomes
    // a(1)(1).mp4, not a(2).mp4. A folder takes up a name just as a file does, and a free name
    // comes back unchanged.
    for (auto c : std::vector<Case>{{"free.mkv", "free.mkv"},
                                    {"Movie.mkv", "Movie(2).mkv"},
                                    {"README", "README(1)"},
                                    {"a.tar.gz", "a.tar(1).gz"},
                                    {"a(1).mp4", "a(1)(1).mp4"},
                                    {"Folder", "Folder(1)"}})
        EXPECT_EQ(uniqueFileURL(URL::fileURLWithPath(folder + "/" + c.name)).lastPathComponent(), c.expected)
            << c.name;
}

} // namespace

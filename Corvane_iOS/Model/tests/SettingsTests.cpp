// The settings stores: keys, defaults and fallbacks, and durable writes.
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/SharedSettings.h"

#include "Corvane_iOS/App/Foundation/LocalLanguage.h"
#include "Platform/Foundation/StringCompare.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Exercises the settings accessors against the process's standard defaults store: a test plants a
// raw value with put or calls a setter, then reads back through the typed accessor or from the
// preferences file. The keys listed here are state shared between tests, so the fixture removes
// them before and after every test. The file checks bypass the store, which is how a durable write
// is told from one held only in memory. A new test that stores under another key must add it here
// or remove it itself, because clear knows only this list.
const char* kKeys[] = {"mediaSortType",
                       "mediaSortOrderType",
                       "episodeSortType",
                       "episodeSortOrderType",
                       "mediaListDisplayType",
                       "listDisplayType",
                       "fileSourceSortType",
                       "fileSourceSortOrderType",
                       "useLocalScrapperNfoFirst",
                       "useLocalScrapperImagesFirst",
                       "lastCorvaneUpdateDate",
                       "lastCloudSyncDate",
                       "customIntroCreditTime",
                       "customEndCreditTime",
                       "PlayedTVItems",
                       "embyDefaultSortDict"};

class Settings : public testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override {
        clear();
        // The credit time test installs an observer that captures a local vector by reference.
        // Dropping it here keeps a later setter call from reaching a vector that no longer exists.
        SharedSettings::setCreditTimeObserver(nullptr);
    }
    static void clear() {
        for (const char* key : kKeys)
            UserDefaults::standard()->removeObject(key);
        // Pushes the removals out as well, so a later search of the file text does not meet a key
        // left by an earlier test.
        UserDefaults::standard()->synchronize();
    }
    // Stores under the raw key and goes round the typed setters, so a test can plant what a setter
    // would not produce, such as 4 for mediaSortType or a text where a date belongs.
    static void put(const char* key, PropertyListValue value) { UserDefaults::standard()->set(value, key); }
    // What the preferences file on disk holds, read without going through the shared store.
    static std::string fileText() {
        // Binary mode keeps the bytes unchanged; callers only search them for key names. If the
        // file cannot be opened, the result is an empty string.
        std::ifstream in(UserDefaults::standard()->filePath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

} // namespace

TEST_F(Settings, SortReadsApplyTheirFallbacks) {
    // SetUp has removed the keys, so these reads show what an absent value gives. The fallback is
    // not the same for all orders: media sorts descending, while episodes and file sources sort
    // ascending.
    EXPECT_EQ(CXSettings::mediaSortType(), MediaSortType::dateAdded);
    EXPECT_EQ(CXSettings::mediaSortOrderType(), MediaSortOrderType::descending);
    EXPECT_EQ(CXSettings::episodeSortType(), EpisodeSortType::resourceName);
    EXPECT_EQ(CXSettings::episodeSortOrderType(), EpisodeSortOrderType::ascending);
    EXPECT_EQ(CXSettings::fileSourceSortType(), FileSourceSortType::dateAdded);
    EXPECT_EQ(CXSettings::fileSourceSortOrderType(), FileSourceSortOrderType::ascending);

    // Pairs a stored raw number with the raw number the accessor must return. The rows sit on the
    // edges of the ranges: mediaSortType keeps 3 but reads 4 and -1 as 0, and fileSourceSortType
    // keeps 4 but reads 5 as 0. An unknown mediaSortOrderType of 7 falls to 1, not 0.
    struct Case {
        const char* key;
        int64_t stored;
        int64_t read;
    } cases[] = {
        {"mediaSortType", 3, 3},      {"mediaSortType", 4, 0},        {"mediaSortType", -1, 0},
        {"mediaSortOrderType", 0, 0}, {"mediaSortOrderType", 7, 1},   {"episodeSortType", 2, 2},
        {"episodeSortType", 9, 0},    {"episodeSortOrderType", 1, 1}, {"episodeSortOrderType", 2, 0},
        {"fileSourceSortType", 4, 4}, {"fileSourceSortType", 5, 0},   {"fileSourceSortOrderType", 1, 1},
    };
    for (const auto& c : cases) {
        // Each put replaces the previous value for its key, so several rows can use one key
        // without clearing in between.
        put(c.key, c.stored);
        // Stays 0 if no branch below matches the key, so a row for a new key needs its own branch
        // to test anything.
        int64_t read = 0;
        std::string key = c.key;
        if (key == "mediaSortType") read = rawValue(CXSettings::mediaSortType());
        if (key == "mediaSortOrderType") read = rawValue(CXSettings::mediaSortOrderType());
        if (key == "episodeSortType") read = rawValue(CXSettings::episodeSortType());
        if (key == "episodeSortOrderType") read = rawValue(CXSettings::episodeSortOrderType());
        if (key == "fileSourceSortType") read = rawValue(CXSettings::fileSourceSortType());
        if (key == "fileSourceSortOrderType") read = rawValue(CXSettings::fileSourceSortOrderType());
        EXPECT_EQ(read, c.read) << c.key << " = " << c.stored;
    }
}

TEST_F(Settings, ListDisplayFallsBackToTheOlderKey) {
    EXPECT_EQ(CXSettings::mediaListDisplayType(), ListDisplayType::grid);
    // With the newer key absent, the older key's 1 decides and gives list.
    put("listDisplayType", 1);
    EXPECT_EQ(CXSettings::mediaListDisplayType(), ListDisplayType::list);
    // A stored 0 is a real choice, not a missing value: it must win over the 1 still held by the
    // older key.
    put("mediaListDisplayType", 0);
    EXPECT_EQ(CXSettings::mediaListDisplayType(), ListDisplayType::grid);
    // 5 is no known display type, so the read moves on to the older key. That key still holds 1,
    // which is why list is expected and not the grid default.
    put("mediaListDisplayType", 5);
    EXPECT_EQ(CXSettings::mediaListDisplayType(), ListDisplayType::list);
}

TEST_F(Settings, SideFileFlagsDefaultsAndWrites) {
    EXPECT_FALSE(CXSettings::useLocalScrapperNfoFirst());
    EXPECT_TRUE(CXSettings::useLocalScrapperImagesFirst());
    // Both flags are set to the opposite of their defaults, so an accessor that kept answering
    // with its default would be noticed. Storing false for the images flag also shows that a
    // stored false differs from an absent value.
    CXSettings::setUseLocalScrapperNfoFirst(true);
    CXSettings::setUseLocalScrapperImagesFirst(false);
    EXPECT_TRUE(CXSettings::useLocalScrapperNfoFirst());
    EXPECT_FALSE(CXSettings::useLocalScrapperImagesFirst());
    // Written through to the file, not only to memory.
    const std::string file = fileText();
    EXPECT_NE(file.find("useLocalScrapperNfoFirst"), std::string::npos);
    EXPECT_NE(file.find("useLocalScrapperImagesFirst"), std::string::npos);
}

TEST_F(Settings, WritesReachTheFile) {
    CXSettings::setMediaSortType(MediaSortType::rating);
    CXSettings::setEpisodeSortOrderType(EpisodeSortOrderType::descending);
    SharedSettings::setLastCorvaneUpdateDate(Date::fromTimeIntervalSinceReferenceDate(700000000));
    // The test makes no synchronize call before this read, so the setters themselves must have
    // brought the values to the file.
    const std::string file = fileText();
    for (const char* key : {"mediaSortType", "episodeSortOrderType", "lastCorvaneUpdateDate"})
        EXPECT_NE(file.find(key), std::string::npos) << key;
    EXPECT_EQ(CXSettings::mediaSortType(), MediaSortType::rating);
}

TEST_F(Settings, Dates) {
    EXPECT_FALSE(SharedSettings::lastCorvaneUpdateDate());
    // A text under the date key is neither parsed nor passed on; it reads like an absent date.
    put("lastCorvaneUpdateDate", std::string("yesterday"));
    EXPECT_FALSE(SharedSettings::lastCorvaneUpdateDate()) << "a value that is no date";
    auto when = Date::fromTimeIntervalSinceReferenceDate(757382400);
    SharedSettings::setLastCloudSyncDate(when);
    EXPECT_EQ(SharedSettings::lastCloudSyncDate(), when);
    // Storing no date removes the key. The file is searched too, so the removal has to be written
    // through just as a value is.
    SharedSettings::setLastCloudSyncDate(std::nullopt);
    EXPECT_FALSE(SharedSettings::lastCloudSyncDate());
    EXPECT_EQ(fileText().find("lastCloudSyncDate"), std::string::npos);
}

TEST_F(Settings, CreditTimesNotifyThePlayerAfterStoring) {
    std::vector<std::pair<std::string, std::optional<double>>> seen;
    // The observer reads the setting back while it is being notified, so each pair records what
    // was stored at that moment. If a setter notified before storing, seen[0] would hold no value
    // instead of 85.5.
    SharedSettings::setCreditTimeObserver([&](const std::string& key) {
        seen.emplace_back(key, key == "customIntroCreditTime" ? SharedSettings::customIntroCreditTime()
                                                              : SharedSettings::customEndCreditTime());
    });
    SharedSettings::setCustomIntroCreditTime(85.5);
    SharedSettings::setCustomEndCreditTime(120);
    // One notification for each setter call; the indexed reads below also need both entries to
    // exist.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<std::string, std::optional<double>>{"customIntroCreditTime", 85.5}));
    EXPECT_EQ(seen[1], (std::pair<std::string, std::optional<double>>{"customEndCreditTime", 120.0}));
}

TEST_F(Settings, JsonDataListsSkipWhatDoesNotDecode) {
    EXPECT_TRUE(SharedSettings::jsonDataList<MediaItemGenresInfo>("PlayedTVItems").empty());
    // Only a has a name and only b has a tmdbID, so the checks can tell which record came back in
    // which place.
    MediaItemGenresInfo a, b;
    a.name = "Drama";
    b.tmdbID = 7;
    SharedSettings::setJSONDataList("PlayedTVItems", std::vector{a, b}, "MediaItemGenresInfo");
    // The list is stored as an array with one data value per record. Separate encoding is what
    // lets a single bad record be skipped without losing its neighbours.
    auto stored = *UserDefaults::standard()->array("PlayedTVItems");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(stored[0].isData());
    // The broken entry goes between the good ones, giving a, broken, b. Reading must drop it and
    // keep the order, so items[1] is b.
    stored.insert(stored.begin() + 1, PropertyListValue(Data(std::string_view("{not json"))));
    put("PlayedTVItems", PropertyListValue(stored));
    auto items = SharedSettings::jsonDataList<MediaItemGenresInfo>("PlayedTVItems");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, a.id);
    EXPECT_EQ(items[1].tmdbID, 7);
    // An element of another type is treated more strictly than data that does not decode: the
    // whole list then reads as empty, although two good records are still in it.
    stored.push_back(PropertyListValue(std::string("text, not data")));
    put("PlayedTVItems", PropertyListValue(stored));
    EXPECT_TRUE(SharedSettings::jsonDataList<MediaItemGenresInfo>("PlayedTVItems").empty())
        << "not an array of data values";

    // A record that cannot be written is left out, with a line on the console.
    MediaItemLocalInfo good, bad;
    // JSON has no form for NaN, so encoding this record fails.
    bad.duration = std::nan("");
    testing::internal::CaptureStdout();
    // The bad record comes first, which shows that the loop goes on after a failure and still
    // stores the good one.
    SharedSettings::setJSONDataList("PlayedTVItems", std::vector{bad, good}, "MediaItemLocalInfo");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("MediaItemLocalInfo JSONEncoder encode error : "),
              std::string::npos);
    auto kept = SharedSettings::jsonDataList<MediaItemLocalInfo>("PlayedTVItems");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].id, good.id);
}

TEST_F(Settings, MetadataLanguageFollowsTheStoredChoice) {
    UserDefaults::standard()->set(int64_t(2), "localLanguageType");
    EXPECT_EQ(SharedSettings::localLanguageCode(),
              LocalLanguage(LocalLanguageType::lt_ChineseSimplified).requestLanguage());
    // 99 matches no language type and must give the same code as the automatic choice.
    UserDefaults::standard()->set(int64_t(99), "localLanguageType");
    EXPECT_EQ(SharedSettings::localLanguageCode(),
              LocalLanguage(LocalLanguageType::autoLanguage).requestLanguage());
    // This key is not in kKeys, so the test removes it itself. The removal also sets up the next
    // check, where no choice is stored.
    UserDefaults::standard()->removeObject("localLanguageType");
    auto code = SharedSettings::localLanguageCode();
    auto dash = code.find('-');
    // Must stop the test when there is no dash: npos + 1 wraps to 0, and the comparison below
    // would then look at the whole code instead of the region.
    ASSERT_NE(dash, std::string::npos);
    EXPECT_EQ(code.substr(dash + 1), lowercased(code.substr(dash + 1))) << "auto: region in lower case";
}

TEST_F(Settings, RememberedMediaServerSortsSurviveInTheFileAndBadDataReadsAsNone) {
    EXPECT_TRUE(CXSettings::embyDefaultSortDict().empty());
    MediaServerDefaultSortDict sorts;
    // Nothing is remembered yet, so this is the default sort for movies. It is handed to
    // chooseSort, and the result here is SortName with Descending.
    auto current = effectiveSort(MediaServerSubViewType::Movies, CXSettings::embyDefaultSortDict());
    sorts["movies"] = chooseSort(MediaServerSortItem::SortName, current);
    // The item is free text with a comma in it and has to come back whole.
    sorts["plexSeasons"] = {"season.index,season.titleSort", "Ascending"};
    CXSettings::setEmbyDefaultSortDict(sorts);
    ASSERT_TRUE(UserDefaults::standard()->synchronize());

    // What a fresh start reads: the file on disk, not this process's store.
    std::ifstream in(UserDefaults::standard()->filePath(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The value is nested: the file is a property list, and under this key it holds data that is
    // itself a serialized property list. That is why the test parses twice before it can look for
    // movies.
    auto file = PropertyListSerialization::propertyList(Data(text));
    ASSERT_TRUE(file);
    auto stored = file->find("embyDefaultSortDict");
    ASSERT_TRUE(stored && stored->dataValue());
    auto inner = PropertyListSerialization::propertyList(*stored->dataValue());
    ASSERT_TRUE(inner);
    auto movies = inner->find("movies");
    ASSERT_TRUE(movies && movies->find("order"));
    EXPECT_EQ(*movies->find("order")->stringValue(), "Descending");

    EXPECT_EQ(CXSettings::embyDefaultSortDict(), sorts);
    EXPECT_EQ(effectiveSort(MediaServerSubViewType::Movies, CXSettings::embyDefaultSortDict()),
              (MediaServerDefaultSort{"SortName", "Descending"}));

    put("embyDefaultSortDict", PropertyListValue(Data(std::string("not a property list"))));
    EXPECT_TRUE(CXSettings::embyDefaultSortDict().empty());
    // This entry has an item but no order. It is serialized and wrapped as data just like a good
    // value, so the missing field alone is what makes it read as none.
    PropertyListValue::Dictionary missingOrder{{"movies", PropertyListValue::Dictionary{{"item", "SortName"}}}};
    put("embyDefaultSortDict", PropertyListValue(PropertyListSerialization::data(PropertyListValue(missingOrder))));
    EXPECT_TRUE(CXSettings::embyDefaultSortDict().empty());
}

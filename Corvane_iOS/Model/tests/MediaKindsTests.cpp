// Raw values, case lists and serialised forms of the model's enumerations.
#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Corvane_iOS/Model/MediaType.h"
#include "Corvane_iOS/Model/ModelJSON.h"
#include "Corvane_iOS/Model/SettingsTypes.h"
#include "Corvane_iOS/Model/TMDBRecords.h"
#include "Platform/Foundation/Bundle.h"

#include <gtest/gtest.h>

// The text must match character for character: different case, a leading or trailing blank, or an
// added inner space each give nullopt. "TVEpisode" is read while "TV Episode" is refused, and "TV"
// is a value of its own, so a lookup by prefix would not do.
TEST(MediaKinds, MediaTypeMatchesWholeCaseSensitiveText) {
    struct Case {
        const char* text;
        std::optional<MediaType> expected;
    } cases[] = {
        {"Movie", MediaType::Movie},
        {"movie", std::nullopt},
        {"MOVIE", std::nullopt},
        {" Movie", std::nullopt},
        {"Movie ", std::nullopt},
        {"", std::nullopt},
        {"TVEpisode", MediaType::TVEpisode},
        {"TV Episode", std::nullopt},
        {"TVSeason", MediaType::TVSeason},
        {"MovieCollection", MediaType::MovieCollection},
        {"Video", MediaType::Video},
        {"TV", MediaType::TV},
    };
    // Both sides are optionals, so one comparison covers recognised and refused texts alike. The
    // quotes in the message make stray blanks visible.
    for (const auto& c : cases)
        EXPECT_EQ(MediaTypeFromRawValue(c.text), c.expected) << '"' << c.text << '"';
    // Going from value to text and back catches a spelling changed on one side of the mapping
    // only.
    for (auto t : {MediaType::Movie, MediaType::MovieCollection, MediaType::TV, MediaType::TVEpisode,
                   MediaType::TVSeason, MediaType::Video})
        EXPECT_EQ(MediaTypeFromRawValue(rawValue(t)), t);
}

// MediaDisplayType has raw values from 0 to 12, so 12 gives byCertification while 13 and -1, the
// nearest numbers outside, give nullopt. ListSectionType ends at 2 in the same way.
TEST(MediaKinds, IntegerKindsAcceptOnlyTheirPositions) {
    EXPECT_EQ(MediaDisplayTypeFromRawValue(12), MediaDisplayType::byCertification);
    EXPECT_EQ(MediaDisplayTypeFromRawValue(0), MediaDisplayType::recentlyPlayed);
    EXPECT_EQ(MediaDisplayTypeFromRawValue(13), std::nullopt);
    EXPECT_EQ(MediaDisplayTypeFromRawValue(-1), std::nullopt);
    EXPECT_EQ(ListSectionTypeFromRawValue(2), ListSectionType::mediaServer);
    EXPECT_EQ(ListSectionTypeFromRawValue(3), std::nullopt);
    // A wrong size ends the test here, before front() and back() read the list.
    ASSERT_EQ(MediaDisplayTypeAllCases.size(), 13u);
    EXPECT_EQ(MediaDisplayTypeAllCases.front(), MediaDisplayType::recentlyPlayed);
    EXPECT_EQ(MediaDisplayTypeAllCases.back(), MediaDisplayType::byCertification);
    // Position and raw value must agree. Inserting or reordering a case shifts these numbers,
    // which are also what the JSON form stores.
    for (size_t i = 0; i < MediaDisplayTypeAllCases.size(); ++i)
        EXPECT_EQ(rawValue(MediaDisplayTypeAllCases[i]), static_cast<int64_t>(i));
    EXPECT_EQ(ListSectionTypeAllCases.size(), 3u);
    EXPECT_EQ(MediaDetailTypeAllCases.size(), 6u);
    EXPECT_EQ(MediaDetailTypeFromRawValue("collectionItems"), MediaDetailType::collectionItems);
    EXPECT_EQ(MediaDetailTypeFromRawValue("Casts"), std::nullopt);
}

// An integer kind is written as a bare number and a text kind as a quoted string, both from the
// raw value. Renumbering or renaming a case therefore changes how JSON that is already written
// reads back.
TEST(MediaKinds, SerialisedFormsAreRawValues) {
    EXPECT_EQ(*ModelJSON::encode(MediaDisplayType::watched), "6");
    EXPECT_EQ(*ModelJSON::encode(MediaType::TVSeason), "\"TVSeason\"");
    EXPECT_EQ(*ModelJSON::encode(ListSectionType::fileSource), "1");
    EXPECT_EQ(*ModelJSON::decode<MediaDisplayType>("9"), MediaDisplayType::byGenres);
    // 13 is the first number past the last case, and the quoted "6" is a string even though 6 is a
    // valid raw value. Neither is clamped or converted; decoding fails.
    EXPECT_FALSE(ModelJSON::decode<MediaDisplayType>("13").ok());
    EXPECT_FALSE(ModelJSON::decode<MediaDisplayType>("\"6\"").ok());
    EXPECT_FALSE(ModelJSON::decode<MediaType>("\"Video \"").ok());
    auto error = ModelJSON::decode<MediaType>("\"video\"");
    // The error may be read only once the decode is known to have failed. Its domain lets a caller
    // tell a model JSON failure from other errors.
    ASSERT_FALSE(error.ok());
    EXPECT_EQ(error.error().domain, ModelJSONErrorDomain);
}

TEST(MediaKinds, EveryTitleHasAText) {
    // A key the string table lacks would show as the key itself.
    for (auto t : MediaDisplayTypeAllCases) {
        EXPECT_FALSE(title(t).empty());
        // With a start position of 0, rfind can match at index 0 alone, so this is a prefix test:
        // a result of 0 means the title begins with the key's stem.
        EXPECT_NE(title(t).rfind("Home.Title.", 0), 0u) << title(t);
    }
    for (auto t : MediaDetailTypeAllCases)
        EXPECT_EQ(title(t).find("MediaItemDetail."), std::string::npos) << title(t);
    EXPECT_NE(title(MediaDisplayType::recentlyPlayed), title(MediaDisplayType::recentlyAdd));
    EXPECT_NE(title(FileSourceProviderType::BaiduDrive).find("Baidu"), std::string::npos);
    // The owner title is plain concatenation, so any separator between the two parts has to be in
    // the localised text or the provider's title.
    EXPECT_EQ(ownerTitle(FileSourceProviderType::Dropbox),
              Bundle::main().localizedString("Owner.Title") + title(FileSourceProviderType::Dropbox));
}

TEST(MediaKinds, ProviderTypeNamesAndGroups) {
    // The order is that of FileSourceProviderTypeAllCases, and each case needs an entry, because
    // the loop below takes its bound from that list and uses the same index here.
    const char* names[] = {"Local",       "SMB",        "WebDAV",      "Dropbox",    "OneDrive",
                           "GoogleDrive", "BaiduDrive", "AliyunDrive", "Premiumize", "Yun139",
                           "Drive123",    "Drive115",   "Drive189",    "otherDrives"};
    for (size_t i = 0; i < FileSourceProviderTypeAllCases.size(); ++i) {
        EXPECT_EQ(rawValue(FileSourceProviderTypeAllCases[i]), names[i]);
        EXPECT_EQ(FileSourceProviderTypeFromRawValue(names[i]), FileSourceProviderTypeAllCases[i]);
    }
    EXPECT_EQ(FileSourceProviderTypeFromRawValue("local"), std::nullopt);
    EXPECT_EQ(FileSourceProviderTypeFromRawValue("OtherDrives"), std::nullopt);

    using T = FileSourceProviderType;
    // The groups are gathered by asking about each provider in turn and are then compared as whole
    // sets, so a provider wrongly added fails just as one left out does.
    std::set<T> cloud, fileID;
    std::map<T, int64_t> hashCodes;
    for (auto t : FileSourceProviderTypeAllCases) {
        if (isCloudDrive(t)) cloud.insert(t);
        if (isFileIDBased(t)) fileID.insert(t);
        EXPECT_EQ(needCustomizePath(t), isFileIDBased(t));
        // The condition asks whether a code is present, not whether it is non-zero, so AliyunDrive
        // with code 0 still enters the map. Providers without a code, such as Local and
        // Premiumize, stay out of it.
        if (auto code = hashProviderCode(t)) hashCodes[t] = *code;
    }
    EXPECT_EQ(cloud, (std::set<T>{T::Dropbox, T::OneDrive, T::GoogleDrive, T::BaiduDrive, T::AliyunDrive,
                                  T::Premiumize, T::Yun139, T::Drive123, T::Drive115, T::Drive189}));
    // This is the cloud set without Dropbox, OneDrive and BaiduDrive: being a cloud drive does not
    // imply being addressed by file ID.
    EXPECT_EQ(fileID, (std::set<T>{T::AliyunDrive, T::GoogleDrive, T::Yun139, T::Premiumize, T::Drive123,
                                   T::Drive115, T::Drive189}));
    // The codes do not follow the case order. Dropbox stands before AliyunDrive in the names above
    // yet has 2 against 0, so a code cannot be derived from a provider's position.
    EXPECT_EQ(hashCodes, (std::map<T, int64_t>{{T::AliyunDrive, 0},
                                               {T::BaiduDrive, 1},
                                               {T::Dropbox, 2},
                                               {T::GoogleDrive, 3},
                                               {T::OneDrive, 4},
                                               {T::Yun139, 5},
                                               {T::Drive123, 6},
                                               {T::Drive115, 7},
                                               {T::Drive189, 8}}));
    EXPECT_EQ(enabledIconName(T::AliyunDrive), "ios_filesource_enable_aliyun");
    // otherDrives has an ordinary icon but an empty name for the enabled one, so a caller has to
    // cope with an empty name.
    EXPECT_EQ(enabledIconName(T::otherDrives), "");
    EXPECT_EQ(iconName(T::Local), "ios_filesource_local");
    EXPECT_EQ(iconName(T::otherDrives), "ic_filesource_others");
}

TEST(MediaKinds, CreditJobRawTexts) {
    // The raw text holds a space, unlike the enumerator's name, and it is also the JSON form; the
    // underscore spelling is not accepted as an alias.
    EXPECT_EQ(CreditJobFromRawValue("guest star"), CreditJob::GuestStar);
    EXPECT_EQ(CreditJobFromRawValue("guest_star"), std::nullopt);
    EXPECT_EQ(CreditJobFromRawValue("Director"), std::nullopt);
    EXPECT_EQ(rawValue(CreditJob::Novel), "novel");
    EXPECT_EQ(*ModelJSON::encode(CreditJob::GuestStar), "\"guest star\"");
    EXPECT_FALSE(ModelJSON::decode<CreditJob>("\"Cast\"").ok());
}

TEST(MediaKinds, ServerAndSchemeTexts) {
    EXPECT_EQ(MediaServerTypeFromRawValue("FNOS"), MediaServerType::FNOS);
    EXPECT_EQ(MediaServerTypeFromRawValue("fnOS"), std::nullopt);
    EXPECT_EQ(rawValue(MediaServerTypeAllCases[2]), "Plex");
    EXPECT_EQ(SchemaTypeFromRawValue("https"), SchemaType::https);
    EXPECT_EQ(SchemaTypeFromRawValue("HTTP"), std::nullopt);
    EXPECT_FALSE(ModelJSON::decode<SchemaType>("\"ftp\"").ok());
    EXPECT_EQ(*ModelJSON::encode(MediaServerType::Jellyfin), "\"Jellyfin\"");
}

TEST(MediaKinds, SettingsEnumerations) {
    // Each accepted value is paired with the first number beyond it: rating is 3 and 4 is refused,
    // all is 5 and 6 is refused.
    EXPECT_EQ(settingsEnumFromRawValue<MediaSortType>(3), MediaSortType::rating);
    EXPECT_EQ(settingsEnumFromRawValue<MediaSortType>(4), std::nullopt);
    EXPECT_EQ(settingsEnumFromRawValue<FileSourceSortType>(-1), std::nullopt);
    EXPECT_EQ(settingsEnumFromRawValue<TraktSyncPeriodType>(5), TraktSyncPeriodType::all);
    EXPECT_EQ(settingsEnumFromRawValue<TraktSyncPeriodType>(6), std::nullopt);
    auto sorts = settingsEnumAllCases<FileSortType>();
    ASSERT_EQ(sorts.size(), 5u);
    EXPECT_EQ(sorts.front(), FileSortType::dateModified);
    EXPECT_EQ(sorts.back(), FileSortType::name);
    // Every title has a text in the string table (a missing one would show its dotted key).
    std::vector<std::string> titles;
    // The titles of several enumerations are pooled so that the same two checks run on each text.
    // An enumeration with titles needs its own loop here to be covered.
    for (auto t : settingsEnumAllCases<MediaSortType>())
        titles.push_back(title(t));
    for (auto t : settingsEnumAllCases<PlaylistSortType>())
        titles.push_back(title(t));
    for (auto t : settingsEnumAllCases<FileSourceSortType>())
        titles.push_back(title(t));
    for (auto t : settingsEnumAllCases<FileFilterType>())
        titles.push_back(title(t));
    for (auto t : settingsEnumAllCases<AppearanceType>())
        titles.push_back(title(t));
    for (auto t : settingsEnumAllCases<ResumePlaySetType>())
        titles.push_back(title(t));
    for (auto t : settingsEnumAllCases<TraktSyncPeriodType>())
        titles.push_back(title(t));
    for (auto t : MediaServerTypeAllCases)
        titles.push_back(title(t));
    for (auto t : FileSourceProviderTypeAllCases)
        titles.push_back(title(t));
    for (const auto& text : titles) {
        EXPECT_FALSE(text.empty());
        // The dot is searched for anywhere in the text, so a real title containing a full stop
        // would fail as well.
        EXPECT_EQ(text.find('.'), std::string::npos) << text;
    }
    EXPECT_EQ(title(EpisodeSortType::rating), title(MediaSortType::rating));
}

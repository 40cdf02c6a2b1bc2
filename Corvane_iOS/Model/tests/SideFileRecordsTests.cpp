// The side-file record and the four NFO records: raw values, equality, light rows, rebuilding
// from stored rows and the keyed forms with their exact keys.
#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"
#include "Corvane_iOS/Model/MediaItemRows.h"
#include "Corvane_iOS/Model/ModelCoding.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>

namespace {

using nlohmann::json;

// Pins down how the side-file record, its light row and the NFO records are compared, built from
// stored rows and written as JSON. Most JSON checks go through two helpers: keysOf gives the exact
// set of keys an object was written with, and decoded turns a coding error into an empty optional.
// The two ways of reading differ in strictness, and the tests hold both: a stored row with an
// unknown type text still builds a record with that field absent, while the same text in JSON
// fails the whole record.
std::set<std::string> keysOf(const json& j) {
    std::set<std::string> keys;
    for (const auto& [key, value] : j.items())
        keys.insert(key);
    return keys;
}

// Only ModelCodingError is caught. A reader that let another exception type escape would make the
// test fail instead of counting as a refused value, so readers have to report bad input with this
// type.
template <class T> std::optional<T> decoded(const json& j) {
    try {
        return j.get<T>();
    } catch (const ModelCodingError&) {
        return std::nullopt;
    }
}

// Gives every record type the same plain signature, so one table can hold readers for different
// types as function pointers.
template <class T> bool reads(const json& j) {
    return decoded<T>(j).has_value();
}

TEST(SideFileEnumerations, RawValuesMatchExactly) {
    EXPECT_EQ(LocalInfoImageTypeFromRawValue("thumbnail"), LocalInfoImageType::thumbnail);
    // Matching is exact and respects case: a shortened name, a different capital and an empty text
    // are all refused.
    for (const char* raw : {"thumb", "Poster", "", "POSTER"})
        EXPECT_EQ(LocalInfoImageTypeFromRawValue(raw), std::nullopt) << raw;
    EXPECT_EQ(LocalInfoFileTypeFromRawValue("nfo"), LocalInfoFileType::nfo);
    EXPECT_EQ(LocalInfoFileTypeFromRawValue("NFO"), std::nullopt);
    EXPECT_EQ(ScrapperInfoTypeFromRawValue("Local"), std::nullopt);
    // Walks the list of all cases, so a case added there is checked for the way to its raw text
    // and back.
    for (auto c : LocalInfoImageTypeAllCases)
        EXPECT_EQ(LocalInfoImageTypeFromRawValue(rawValue(c)), c);
    for (auto c : LocalInfoFileTypeAllCases)
        EXPECT_EQ(LocalInfoFileTypeFromRawValue(rawValue(c)), c);
    for (auto c : ScrapperInfoTypeAllCases)
        EXPECT_EQ(ScrapperInfoTypeFromRawValue(rawValue(c)), c);
    // In JSON the enumeration is its bare raw text, not a number or an object.
    EXPECT_EQ(json(LocalInfoImageType::thumbnail), json("thumbnail"));
}

// Sets only the three fields that locate a file and leaves the id to the record's own default,
// which differs from one record to the next. Equality between two results can then come only from
// these fields.
LocalScrapperFileInfo fileAt(std::optional<UUID> provider, std::optional<UUID> source,
                             std::optional<std::string> path) {
    LocalScrapperFileInfo info;
    info.fileSourceProviderID = provider;
    info.fileSourceID = source;
    info.path = path;
    return info;
}

TEST(SideFileRecordEquality, SameIdOrSameProviderSourceAndPath) {
    const UUID provider, source;
    auto a = fileAt(provider, source, "/M/a.nfo");
    auto b = fileAt(provider, source, "/M/a.nfo");
    // Needed for the comparison below to mean anything: with equal ids the records would be equal
    // whatever their paths.
    ASSERT_NE(a.id, b.id);
    // Name, type and attached NFO record are made different to show that they play no part in
    // equality.
    b.fileName = "other";
    b.fileType = LocalInfoFileType::image;
    b.localMovieInfo = LocalMovieInfo{};
    EXPECT_EQ(a, b) << "same file on the same source";
    EXPECT_NE(a, fileAt(provider, source, "/M/b.nfo"));
    EXPECT_NE(a, fileAt(std::nullopt, source, "/M/a.nfo")) << "one absent provider id";
    EXPECT_NE(a, fileAt(provider, UUID(), "/M/a.nfo"));
    // Two absent values count as the same, so records with no location at all are equal despite
    // their different ids. Comparing blank records as a whole therefore proves nothing about their
    // contents.
    EXPECT_EQ(fileAt({}, {}, {}), fileAt({}, {}, {})) << "all three absent on both";

    // The copy keeps its id, and the id alone is enough for equality even though the path has
    // changed.
    auto copy = a;
    copy.path = "/elsewhere";
    copy.hasMatched = true;
    copy.imageType = LocalInfoImageType::logo;
    EXPECT_EQ(a, copy) << "the same id";
}

TEST(SideFileLightRow, EqualByIdAndBuiltOnlyFromCompleteRows) {
    const UUID id, source;
    // a and b share nothing but the id, while c shares everything except the id, so the two
    // comparisons isolate the id as the only thing compared.
    LocalScrapperFileInfoWithPath a{id, source, "/a", "/ra"};
    LocalScrapperFileInfoWithPath b{id, UUID(), "/b", "/rb"};
    LocalScrapperFileInfoWithPath c{UUID(), source, "/a", "/ra"};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);

    NSDictionaryRow full{{"id", id.uuidString()},
                         {"fileSourceID", source.uuidString()},
                         {"path", std::string("/a")},
                         {"realPath", std::string("/ra")}};
    auto row = LocalScrapperFileInfoWithPath::fromDictionary(full);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->id, id);
    EXPECT_EQ(row->fileSourceID, source);
    EXPECT_EQ(row->realPath, "/ra");

    // Each broken row starts from the complete one and changes a single entry, so the refusal can
    // only come from that entry.
    auto missing = full;
    missing.erase("realPath");
    EXPECT_FALSE(LocalScrapperFileInfoWithPath::fromDictionary(missing));
    auto number = full;
    // A number is not converted to text; a value of the wrong type refuses the row just as a
    // missing one does.
    number["realPath"] = int64_t(3);
    EXPECT_FALSE(LocalScrapperFileInfoWithPath::fromDictionary(number));
    auto badID = full;
    badID["id"] = std::string("not-a-uuid");
    EXPECT_FALSE(LocalScrapperFileInfoWithPath::fromDictionary(badID));

    json j = a;
    EXPECT_EQ(keysOf(j), (std::set<std::string>{"id", "fileSourceID", "path", "realPath"}));
    auto back = decoded<LocalScrapperFileInfoWithPath>(j);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->path, "/a");
    // The keyed form is as strict as the row: without path there is no value at all.
    j.erase("path");
    EXPECT_FALSE(decoded<LocalScrapperFileInfoWithPath>(j));
}

TEST(SideFileRecordFromRow, CopiesScalarsAndReadsUnknownTextsAsAbsent) {
    LocalScrapperFileInfoRow row;
    EXPECT_FALSE(LocalScrapperFileInfo::fromEntity(row)) << "no id";
    row.id = UUID();
    row.hasMatched = true;
    row.fileName = "a.nfo";
    // These three texts are near misses or unknown. Each must leave its own field absent while the
    // rest of the record, such as path, is still copied.
    row.fileType = "NFO";
    row.imageType = "thumb";
    row.fileSourceProviderType = "NoSuchProvider";
    row.path = "/a.nfo";
    auto info = LocalScrapperFileInfo::fromEntity(row);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->id, *row.id);
    EXPECT_TRUE(info->hasMatched);
    EXPECT_EQ(info->fileType, std::nullopt);
    EXPECT_EQ(info->imageType, std::nullopt);
    EXPECT_EQ(info->fileSourceProviderType, std::nullopt);
    EXPECT_EQ(info->path, std::optional<std::string>("/a.nfo"));
    row.fileType = "image";
    row.imageType = "thumbnail";
    row.fileSourceProviderType = rawValue(FileSourceProviderType::WebDAV);
    info = LocalScrapperFileInfo::fromEntity(row);
    EXPECT_EQ(info->fileType, LocalInfoFileType::image);
    EXPECT_EQ(info->imageType, LocalInfoImageType::thumbnail);
    EXPECT_EQ(info->fileSourceProviderType, FileSourceProviderType::WebDAV);

    LocalTVSeasonInfoRow season;
    season.seasonNumber = 4;
    EXPECT_FALSE(LocalTVSeasonInfo::fromEntity(season));
    season.id = UUID();
    // 0 is a real season number and has to come through as 0, not be mistaken for a missing one.
    season.seasonNumber = 0;
    auto s = LocalTVSeasonInfo::fromEntity(season);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->seasonNumber, 0);
    EXPECT_EQ(s->name, std::nullopt);

    LocalTVEpisodeInfoRow episode;
    episode.seasonNumber = 1;
    episode.episodeNumber = 2;
    episode.name = "E";
    episode.voteAverage = 7;
    EXPECT_FALSE(LocalTVEpisodeInfo::fromEntity(episode)) << "no id, whatever else is set";
    episode.id = UUID();
    auto e = LocalTVEpisodeInfo::fromEntity(episode);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->episodeNumber, 2);
    EXPECT_DOUBLE_EQ(e->voteAverage, 7);
}

TEST(NFORecordKeyedForms, MinimalRecordsWriteExactlyTheRequiredKeys) {
    LocalTVInfo show;
    show.name = "S";
    // Optional fields that are not set leave no key behind, not even a null. Plain numbers are
    // written even when they hold their defaults, which is why voteAverage and tmdbID appear here.
    EXPECT_EQ(keysOf(json(show)), (std::set<std::string>{"id", "name", "voteAverage", "tmdbID"}));
    LocalMovieInfo movie;
    movie.name = "M";
    json m = movie;
    EXPECT_EQ(keysOf(m), (std::set<std::string>{"id", "name", "voteAverage", "tmdbID"}));
    // -1 is what an unset tmdbID is written as; 0 would not be the same.
    EXPECT_EQ(m["tmdbID"], -1);
    EXPECT_EQ(m["voteAverage"], 0);
    EXPECT_EQ(keysOf(json(LocalTVSeasonInfo{})), (std::set<std::string>{"id", "seasonNumber"}));
    EXPECT_EQ(keysOf(json(LocalTVEpisodeInfo{})),
              (std::set<std::string>{"id", "seasonNumber", "episodeNumber", "voteAverage"}));
    EXPECT_EQ(keysOf(json(LocalScrapperFileInfo{})), (std::set<std::string>{"id", "hasMatched"}));
}

TEST(NFORecordKeyedForms, FullRecordsRoundTrip) {
    const Date when = Date::fromTimeIntervalSinceReferenceDate(700000000);
    // The values in braces are matched to fields by position. Neighbours of the same type, such as
    // the texts or the three dates, would change places without a compile error if the field order
    // changed.
    LocalTVInfo show{UUID(), "Show", "Orig", "Plot", 8.25, 1399, "TV-MA", "Drama,Crime", when, when, when};
    LocalTVSeasonInfo season{UUID(), 2, "S2", "", when, when, when};
    LocalTVEpisodeInfo episode{UUID(), 2, 7, 6.5, "E7", "O", when, when, when};
    LocalMovieInfo movie{UUID(), "M", "P", "US", "MO", 7.5, 348, "R", "Horror", when, when, when};
    EXPECT_EQ(decoded<LocalTVInfo>(json(show)), show);
    EXPECT_EQ(decoded<LocalTVSeasonInfo>(json(season)), season);
    EXPECT_EQ(decoded<LocalTVEpisodeInfo>(json(episode)), episode);
    EXPECT_EQ(decoded<LocalMovieInfo>(json(movie)), movie);
    // Twelve values were given above and all are set, so twelve keys must be written. A new field
    // in the movie record needs this count and the line above changed together.
    EXPECT_EQ(keysOf(json(movie)).size(), 12u);

    LocalScrapperFileInfo file;
    file.hasMatched = true;
    file.fileSourceID = UUID();
    file.fileSourceProviderID = UUID();
    file.fileSourceProviderType = FileSourceProviderType::GoogleDrive;
    file.fileName = "tvshow.nfo";
    file.fileType = LocalInfoFileType::nfo;
    file.localPath = "LocalScrapper/x/tvshow.nfo";
    file.imageType = LocalInfoImageType::thumbnail;
    file.cloudDriveFileID = "g-1";
    file.realPath = "/S/tvshow.nfo";
    file.path = "/S/tvshow.nfo";
    file.createDate = when;
    file.updateDate = when;
    file.localTVInfo = show;
    file.localTVSeasonInfo = season;
    file.localTVEpisodeInfo = episode;
    file.localMovieInfo = movie;
    json j = file;
    // The id plus the seventeen fields set above.
    EXPECT_EQ(keysOf(j).size(), 18u);
    EXPECT_EQ(j["fileType"], "nfo");
    EXPECT_EQ(j["imageType"], "thumbnail");
    EXPECT_EQ(j["fileSourceProviderType"], json(FileSourceProviderType::GoogleDrive));
    // An unknown key must be ignored, so that data written with more fields can still be read.
    j["someLaterKey"] = 1;
    auto back = decoded<LocalScrapperFileInfo>(j);
    ASSERT_TRUE(back);
    // The fields are compared one by one because the record's own equality stops at the id: back
    // == file would hold even if every other field had been lost.
    EXPECT_EQ(back->id, file.id);
    EXPECT_TRUE(back->hasMatched);
    EXPECT_EQ(back->fileSourceProviderType, FileSourceProviderType::GoogleDrive);
    EXPECT_EQ(back->imageType, LocalInfoImageType::thumbnail);
    EXPECT_EQ(back->cloudDriveFileID, file.cloudDriveFileID);
    EXPECT_EQ(back->localPath, file.localPath);
    EXPECT_EQ(back->updateDate, when);
    EXPECT_EQ(back->localTVInfo, show);
    EXPECT_EQ(back->localTVSeasonInfo, season);
    EXPECT_EQ(back->localTVEpisodeInfo, episode);
    EXPECT_EQ(back->localMovieInfo, movie);
}

TEST(NFORecordKeyedForms, MissingOrMistypedRequiredKeysFailTheValue) {
    LocalTVEpisodeInfo episode;
    episode.name = "E";
    json e = episode;
    // Removing an optional key is the counterpart to the table below: the record still reads, with
    // the field absent.
    e.erase("name");
    auto noName = decoded<LocalTVEpisodeInfo>(e);
    ASSERT_TRUE(noName) << "name is optional";
    EXPECT_EQ(noName->name, std::nullopt);

    LocalScrapperFileInfo file;
    file.fileType = LocalInfoFileType::nfo;
    file.fileName = "a.nfo";
    // Each value comes from a lambda that is called on the spot: it encodes a good record and
    // spoils one thing in it. The refusal is then due to that one change. The last row puts an
    // empty object in place of the show, so a nested record that fails must fail the file record
    // around it.
    struct Case {
        const char* what;
        bool (*reads)(const json&);
        json value;
    } cases[] = {
        {"episode without episodeNumber", reads<LocalTVEpisodeInfo>, [&] { json j = episode; j.erase("episodeNumber"); return j; }()},
        {"episode with a text voteAverage", reads<LocalTVEpisodeInfo>, [&] { json j = episode; j["voteAverage"] = "7"; return j; }()},
        {"show without tmdbID", reads<LocalTVInfo>, [] { json j = LocalTVInfo{}; j.erase("tmdbID"); return j; }()},
        {"movie without name", reads<LocalMovieInfo>, [] { json j = LocalMovieInfo{}; j.erase("name"); return j; }()},
        {"season with a bad id", reads<LocalTVSeasonInfo>, [] { json j = LocalTVSeasonInfo{}; j["id"] = "x"; return j; }()},
        {"file without hasMatched", reads<LocalScrapperFileInfo>, [&] { json j = file; j.erase("hasMatched"); return j; }()},
        {"file with fileType NFO", reads<LocalScrapperFileInfo>, [&] { json j = file; j["fileType"] = "NFO"; return j; }()},
        {"file with imageType thumb", reads<LocalScrapperFileInfo>, [&] { json j = file; j["imageType"] = "thumb"; return j; }()},
        {"file with an unknown provider", reads<LocalScrapperFileInfo>, [&] { json j = file; j["fileSourceProviderType"] = "Nope"; return j; }()},
        {"file with a broken show", reads<LocalScrapperFileInfo>, [&] { json j = file; j["localTVInfo"] = json::object(); return j; }()},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since the check itself is the same line for all
        // rows.
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.reads(c.value));
    }
    LocalTVInfo infinite;
    infinite.voteAverage = std::numeric_limits<double>::infinity();
    // The conversion to JSON needs a statement of its own, so it is wrapped in a lambda that
    // EXPECT_THROW can call. An infinite rating has no JSON number, and encoding must throw, not
    // write a null in its place.
    auto encode = [&] {
        json j = infinite;
        return j;
    };
    EXPECT_THROW(encode(), ModelCodingError) << "why the readers accept finite ratings only";
}

} // namespace

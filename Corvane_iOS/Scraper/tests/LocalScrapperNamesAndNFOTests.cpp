// Side-file records from listed names, the NFO readers, the NFO text's encodings and hostile
// documents, and the local copy's path rules.
#include "ArdoFileProvider/Core/FileObject.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"
#include "Corvane_iOS/Model/ModelJSON.h"
#include "Corvane_iOS/Scraper/LocalScrapperDownload.h"
#include "Corvane_iOS/Scraper/LocalScrapperNFO.h"
#include "Platform/Foundation/TimeZone.h"
#include "tests/support/HttpFake.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>

namespace {

std::shared_ptr<FileObject> listed(const std::string& name, const std::string& folder = "/Movies") {
    auto file = std::make_shared<FileObject>(std::nullopt, name, folder + "/" + name);
    file->setType(URLFileResourceType::regular);
    file->setRealPath(folder + "/" + name);
    file->setResourceIdentifier("drive-id-1");
    return file;
}

FileSource source(FileSourceProviderType kind) {
    FileSource s;
    s.name = "S";
    s.path = "/";
    s.providerType = kind;
    return s;
}

TEST(LocalScrapperFileInfoNames, KindRoleVideoNameAndSeasonComeFromTheName) {
    using T = LocalInfoFileType;
    using I = LocalInfoImageType;
    struct Case {
        const char* name;
        std::optional<T> type;
        std::optional<I> image;
        std::optional<std::string> video;
        bool show, season;
        std::optional<int64_t> seasonNumber;
    } cases[] = {
        {"Movie (2020).nfo", T::nfo, {}, "Movie (2020)", false, false, {}},
        {"movie.NFO", T::nfo, {}, "movie", false, false, {}},
        {"tvshow.nfo", T::nfo, {}, {}, true, false, {}},
        {"TVShow.nfo", T::nfo, {}, {}, true, false, {}},
        {"season.nfo", T::nfo, {}, {}, false, true, {}},
        {"Season 1.nfo", T::nfo, {}, "Season 1", false, false, {}},
        {"Movie (2020)-poster.jpg", T::image, I::poster, "Movie (2020)", false, false, {}},
        {"My-Movie-fanart.jpg", T::image, I::backdrop, "My-Movie", false, false, {}},
        {"Show S01E01-thumb.jpg", T::image, I::thumbnail, "Show S01E01", false, false, {}},
        {"Movie-POSTER.JPG", T::image, I::poster, "Movie", false, false, {}},
        {"clearlogo.png", T::image, I::logo, {}, false, false, {}},
        {"fanart.jpg", T::image, I::backdrop, {}, false, false, {}},
        {"-poster.jpg", T::image, I::poster, "", false, false, {}},
        {"season01-poster.jpg", T::image, I::poster, {}, false, false, 1},
        {"season00-poster.jpg", T::image, I::poster, {}, false, false, 0},
        {"season001-fanart.jpg", T::image, I::backdrop, {}, false, false, 1},
        // The season pattern ignores case like the prefix test does.
        {"Season02-poster.jpg", T::image, I::poster, {}, false, false, 2},
        {"SEASON03-fanart.png", T::image, I::backdrop, {}, false, false, 3},
        {"season-all-poster.jpg", T::image, I::poster, {}, false, false, {}},
        {"season1-season2-poster.jpg", T::image, I::poster, {}, false, false, 1},
        // The pattern's digits include other scripts', which the conversion refuses.
        {"season\u0663-season2-poster.jpg", T::image, I::poster, {}, false, false, {}},
        {"notes.txt", {}, {}, {}, false, false, {}},
        {"folder.jpg", {}, {}, {}, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = LocalScrapperFileInfo::make(*listed(c.name), source(FileSourceProviderType::SMB));
        EXPECT_EQ(info.fileType, c.type);
        EXPECT_EQ(info.imageType, c.image);
        EXPECT_EQ(info.relatedVideoName(), c.video);
        EXPECT_EQ(info.isTVShowNFO(), c.show);
        EXPECT_EQ(info.isSeasonNFO(), c.season);
        EXPECT_EQ(info.imageSeasonNumber(), c.seasonNumber);
        EXPECT_FALSE(info.hasMatched);
        EXPECT_EQ(info.localPath, std::nullopt);
        EXPECT_EQ(info.cloudDriveFileID, std::nullopt) << "a share's file has no drive id";
    }
}

TEST(LocalScrapperFileInfoNames, AProvidersExplicitMarkDecidesTheKind) {
    struct Case {
        const char* name;
        bool regular;
        std::optional<bool> nfoMark, imageMark;
        std::optional<LocalInfoFileType> type;
        std::optional<LocalInfoImageType> image;
    } cases[] = {
        // The role's suffix needs no dash once the file is marked as artwork.
        {"mylogo.png", true, {}, true, LocalInfoFileType::image, LocalInfoImageType::logo},
        {"cover.jpg", true, {}, true, LocalInfoFileType::image, std::nullopt},
        {"Extras.nfo", false, true, {}, LocalInfoFileType::nfo, std::nullopt},
        {"Extras.nfo", false, {}, {}, std::nullopt, std::nullopt},
        {"a.nfo", true, false, {}, std::nullopt, std::nullopt},
        {"a-poster.jpg", true, {}, false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = listed(c.name);
        if (!c.regular) file->setType(URLFileResourceType::directory);
        if (c.nfoMark) file->setIsNFO(*c.nfoMark);
        if (c.imageMark) file->setIsVideoInfoImage(*c.imageMark);
        auto info = LocalScrapperFileInfo::make(*file, source(FileSourceProviderType::WebDAV));
        EXPECT_EQ(info.fileType, c.type);
        EXPECT_EQ(info.imageType, c.image);
    }
}

TEST(LocalScrapperFileInfoNames, ADrivesFileKeepsItsIdAndTheFolderIsTheRealPathsParent) {
    auto info =
        LocalScrapperFileInfo::make(*listed("a.nfo", "/Movies/A"), source(FileSourceProviderType::Dropbox));
    EXPECT_EQ(info.cloudDriveFileID, std::optional<std::string>("drive-id-1"));
    EXPECT_EQ(info.realFolderPath(), std::optional<std::string>("/Movies/A"));
    info.realPath = "a.nfo";
    EXPECT_EQ(info.realFolderPath(), std::optional<std::string>(""));
    info.realPath = "/Alien.nfo";
    EXPECT_EQ(info.realFolderPath(), std::optional<std::string>("/"));
}

// ---- NFO readers ------------------------------------------------------------------------------

NFODocument doc(const std::string& xml) {
    return parseNFO(xml);
}

TEST(NFOReaders, ShowRecords) {
    struct Case {
        const char* what;
        std::string xml;
        std::function<void(const std::optional<LocalTVInfo>&)> check;
    } cases[] = {
        {"full show",
         "<tvshow><title>Game</title><originaltitle>Orig</originaltitle><plot></plot><outline>Out</outline>"
         "<rating>7.5</rating><uniqueid type=\"imdb\">tt1</uniqueid><uniqueid type=\"tmdb\">1399</uniqueid>"
         "<genre>Drama</genre><genre>Crime</genre><certification></certification><mpaa>TV-MA</mpaa>"
         "<releasedate>2021-03-04</releasedate><premiered>1999-01-01</premiered></tvshow>",
         [](const auto& r) {
             ASSERT_TRUE(r);
             EXPECT_EQ(r->name, "Game");
             EXPECT_EQ(r->originalName, std::optional<std::string>("Orig"));
             EXPECT_EQ(r->overview, std::optional<std::string>("Out"));
             EXPECT_DOUBLE_EQ(r->voteAverage, 7.5);
             EXPECT_EQ(r->tmdbID, 1399);
             EXPECT_EQ(r->genres, std::optional<std::string>("Drama,Crime"));
             EXPECT_EQ(r->certification, std::optional<std::string>("TV-MA"));
             EXPECT_EQ(r->releaseDate, yearMonthDayDate("2021-03-04"));
         }},
        {"two titles", "<tvshow><title>A</title><title>B</title></tvshow>",
         [](const auto& r) { EXPECT_FALSE(r); }},
        {"spaces as title", "<tvshow><title>   </title></tvshow>",
         [](const auto& r) {
             ASSERT_TRUE(r);
             EXPECT_EQ(r->name, "   ");
             EXPECT_EQ(r->tmdbID, -1);
             EXPECT_EQ(r->genres, std::nullopt);
             EXPECT_EQ(r->overview, std::nullopt);
         }},
        {"capital Title", "<tvshow><Title>A</Title></tvshow>", [](const auto& r) { EXPECT_FALSE(r); }},
        {"movie root", "<movie><title>A</title></movie>", [](const auto& r) { EXPECT_FALSE(r); }},
        {"TMDB in capitals", "<tvshow><title>A</title><uniqueid type=\"TMDB\">5</uniqueid></tvshow>",
         [](const auto& r) { EXPECT_EQ(r->tmdbID, -1); }},
        {"tmdb id 0", "<tvshow><title>A</title><uniqueid type=\"tmdb\">0</uniqueid></tvshow>",
         [](const auto& r) { EXPECT_EQ(r->tmdbID, -1); }},
        {"empty genre", "<tvshow><title>A</title><genre/></tvshow>",
         [](const auto& r) { EXPECT_EQ(r->genres, std::optional<std::string>("")); }},
        {"missing plot, empty outline", "<tvshow><title>A</title><outline/></tvshow>",
         [](const auto& r) { EXPECT_EQ(r->overview, std::optional<std::string>("")); }},
        {"cut short", "<tvshow><title>Cut</title><plot>and th",
         [](const auto& r) {
             ASSERT_TRUE(r);
             EXPECT_EQ(r->name, "Cut");
         }},
        {"bad date", "<tvshow><title>A</title><releasedate>2021/03/04</releasedate></tvshow>",
         [](const auto& r) { EXPECT_EQ(r->releaseDate, std::nullopt); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(localTVInfoFromXML(doc(c.xml)));
    }
}

TEST(NFOReaders, RatingTexts) {
    struct Case {
        const char* text;
        double rating;
    } cases[] = {{"7.5", 7.5},  {"8e-1", 0.8}, {" 7.5", 0}, {"7.5 ", 0}, {"7,5", 0},
                 {"7.5/10", 0}, {"0", 0},      {"-3", 0},   {"nan", 0},  {"", 0},
                 {"0x1p3", 8},  {"7.5e0", 7.5},
                 // Finite values only: an infinite rating cannot be written back.
                 {"inf", 0},    {"INFINITY", 0}, {"1e999", 0}};
    for (const auto& c : cases) {
        auto show = localTVInfoFromXML(
            doc("<tvshow><title>A</title><rating>" + std::string(c.text) + "</rating></tvshow>"));
        ASSERT_TRUE(show);
        EXPECT_DOUBLE_EQ(show->voteAverage, c.rating) << "\"" << c.text << "\"";
    }
}

TEST(NFOReaders, SeasonNumbers) {
    struct Case {
        const char* text;
        std::optional<int64_t> season;
    } cases[] = {{"0", 0},      {"+2", 2},      {"12", 12},    {"-1", {}},    {"1.0", {}}, {" 1", {}},
                 {"", {}},      {"+-1", {}},    {"1 ", {}},    {"1,000", {}}, {"٣", {}},
                 // What the store keeps: a larger number would come back wrapped.
                 {"32767", 32767}, {"32768", {}}, {"40000", {}}, {"99999999999999999999", {}}};
    for (const auto& c : cases) {
        auto season = localTVSeasonInfoFromXML(
            doc("<season><seasonnumber>" + std::string(c.text) + "</seasonnumber></season>"));
        EXPECT_EQ(season ? std::optional<int64_t>(season->seasonNumber) : std::nullopt, c.season) << c.text;
        if (season) {
            EXPECT_EQ(season->name, std::nullopt);
        }
    }
}

TEST(NFOReaders, EpisodeAndMovieRecords) {
    auto episode = localTVEpisodeInfoFromXML(doc(
        "<episodedetails><season>1</season><episode>007</episode><title>T</title><aired>2020-01-02</aired>"
        "<rating>6</rating></episodedetails>"));
    ASSERT_TRUE(episode);
    EXPECT_EQ(episode->seasonNumber, 1);
    EXPECT_EQ(episode->episodeNumber, 7);
    EXPECT_DOUBLE_EQ(episode->voteAverage, 6);
    EXPECT_FALSE(localTVEpisodeInfoFromXML(
        doc("<episodedetails><season>1</season><episode></episode></episodedetails>")));
    for (const char* numbers : {"<season>-1</season><episode>2</episode>", "<season>1</season>",
                                "<season>1</season><episode>40000</episode>",
                                "<season>65537</season><episode>1</episode>",
                                "<season>1</season><episode>1</episode><episode>2</episode>"})
        EXPECT_FALSE(localTVEpisodeInfoFromXML(doc(std::string("<episodedetails>") + numbers + "</episodedetails>")))
            << numbers;

    auto movie = localMovieInfoFromXML(
        doc("<movie><title>Alien</title><rating>9</rating><ratings><rating "
            "name=\"imdb\"><value>8.5</value></rating>"
            "<rating "
            "default=\"true\"><value>9.9</value></rating></ratings><country>US</country><country>UK</country>"
            "<uniqueid "
            "type=\"tmdb\">348</uniqueid><premiered>1979-05-25</premiered><genre>Horror</genre></movie>"));
    ASSERT_TRUE(movie);
    EXPECT_DOUBLE_EQ(movie->voteAverage, 8.5) << "the first rating of \"ratings\", never the bare one";
    EXPECT_EQ(movie->originalCountry, std::nullopt) << "two countries";
    EXPECT_EQ(movie->tmdbID, 348);
    EXPECT_EQ(movie->releaseDate, yearMonthDayDate("1979-05-25"));
    EXPECT_EQ(movie->genres, std::optional<std::string>("Horror"));
    EXPECT_NE(localMovieInfoFromXML(doc("<movie><title>A</title></movie>"))->id,
              localMovieInfoFromXML(doc("<movie><title>A</title></movie>"))->id)
        << "every read gives a new record";
}

// Records made at a read carry the moment of the read, never the epoch of an empty date.
TEST(NFOReaders, EveryRecordIsDatedWhenItIsMade) {
    struct ClockPin {
        ClockPin() { Date::setNowProvider([] { return 1800000000.5; }); }
        ~ClockPin() { Date::setNowProvider({}); }
    } pin;
    const Date read(1800000000.5);
    using Dates = std::pair<std::optional<Date>, std::optional<Date>>;
    auto dates = [](const auto& record) -> Dates {
        if (!record) return {};
        return {record->createDate, record->updateDate};
    };
    const std::vector<std::pair<const char*, std::function<Dates()>>> cases = {
        {"show", [&] { return dates(localTVInfoFromXML(doc("<tvshow><title>S</title></tvshow>"))); }},
        {"season",
         [&] { return dates(localTVSeasonInfoFromXML(doc("<season><seasonnumber>1</seasonnumber></season>"))); }},
        {"episode",
         [&] {
             return dates(localTVEpisodeInfoFromXML(
                 doc("<episodedetails><season>1</season><episode>2</episode></episodedetails>")));
         }},
        {"movie", [&] { return dates(localMovieInfoFromXML(doc("<movie><title>A</title></movie>"))); }},
        {"side file",
         [&] {
             auto info = LocalScrapperFileInfo::make(*listed("a.nfo"), source(FileSourceProviderType::SMB));
             return Dates{info.createDate, info.updateDate};
         }},
    };
    for (const auto& [kind, make] : cases) {
        auto [created, updated] = make();
        EXPECT_EQ(created, read) << kind;
        EXPECT_EQ(updated, read) << kind;
    }
}

TEST(NFOReaders, DatesAreTheStartOfTheDayInTheDevicesCurrentZone) {
    const auto movie = doc("<movie><title>A</title><premiered>2021-03-04</premiered></movie>");
    std::vector<std::optional<Date>> read;
    for (const char* zone : {"Asia/Tokyo", "America/Los_Angeles", "Asia/Tokyo"}) {
        SCOPED_TRACE(zone);
        TimeZone::setCurrent(TimeZone::withIdentifier(zone));
        auto record = localMovieInfoFromXML(movie);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->releaseDate, yearMonthDayDate("2021-03-04"));
        read.push_back(record->releaseDate);
    }
    // Near misses and impossible days read as the platform formatter reads them.
    // Sao Paulo skipped its midnight of 2018-11-04, Havana had two of 2019-11-03.
    for (const char* zone : {"Europe/Berlin", "Pacific/Apia", "America/Sao_Paulo", "America/Havana"}) {
        TimeZone::setCurrent(TimeZone::withIdentifier(zone));
        for (const char* text :
             {"2021-02-28", "2021-02-29",  "2020-02-29", "2021-13-01", "2021-00-10", "2021-04-31",
              "2021-04-00", "0000-01-01",  "0001-01-01", "1582-10-10", "1583-01-01", "1900-02-29",
              "2000-02-29", "2011-12-30",  "2018-11-04", "2019-11-03", "2021-3-04",  "2021-03-4 ",
              "+021-03-04", "2021-03-04x", "",           "9999-12-31", "2021/03/04"}) {
            auto record = localMovieInfoFromXML(
                doc(std::string("<movie><title>A</title><premiered>") + text + "</premiered></movie>"));
            ASSERT_TRUE(record);
            EXPECT_EQ(record->releaseDate, yearMonthDayDate(text)) << zone << " " << text;
        }
    }
    TimeZone::setCurrent(std::nullopt);
    ASSERT_TRUE(read[0] && read[1]);
    EXPECT_DOUBLE_EQ(read[1]->timeIntervalSince1970() - read[0]->timeIntervalSince1970(), 17 * 3600.0) << "a zone change is followed";
    EXPECT_EQ(read[2], read[0]);
}

// Every reader over each document of a set (the fuzzer's seeds, the shapes of real side files and
// the edge cases of the value rules), as their keyed forms without the per-read id and dates: the
// records the readers are known to give. Dates are read in one fixed zone.
std::string recordText(const auto& record) {
    if (!record) return "-";
    auto json = ModelJSON::encodeValue(*record);
    if (!json) return "unwritable";
    for (const char* perRead : {"id", "createDate", "updateDate"})
        json->erase(perRead);
    return json->dump();
}

TEST(NFOReaders, EachDocumentGivesItsKnownRecords) {
    struct Case {
        const char* what;
        std::string bytes;
        // Show, season, episode and movie, in that order; "-" for none.
        std::array<std::string, 4> records;
    };
    const std::vector<Case> cases = {
        {"episode numbers",
         "<episodedetails><season>1</season><episode>007</episode><title>T</title><aired>2020-01-02</aired>"
         "<rating>8e-1</rating></episodedetails>",
         {"-", "-",
          R"({"episodeNumber":7,"name":"T","releaseDate":599612400.0,"seasonNumber":1,"voteAverage":0.8})",
          "-"}},
        {"episode too wide",
         "<episodedetails><season>40000</season><episode>+007</episode><aired>2021-03-04</aired></"
         "episodedetails>",
         {"-", "-", "-", "-"}},
        {"movie cut short",
         "<movie><title>Cut</title><plot>and th",
         {"-", "-", "-", R"({"name":"Cut","overview":"and th","tmdbID":-1,"voteAverage":0.0})"}},
        {"movie with a DOCTYPE",
         "<?xml version=\"1.0\"?><!DOCTYPE movie [<!ENTITY x SYSTEM "
         "\"file:///etc/passwd\">]><movie><title>T&x;"
         "&amp;&#x41;</title></movie>",
         {"-", "-", "-", R"({"name":"T&x;&A","tmdbID":-1,"voteAverage":0.0})"}},
        {"movie in GBK",
         "<?xml version=\"1.0\" encoding=\"GBK\"?><movie><title>\xB6\xAB\xBE\xA9</title></movie>",
         {"-", "-", "-", "{\"name\":\"\xE4\xB8\x9C\xE4\xBA\xAC\",\"tmdbID\":-1,\"voteAverage\":0.0}"}},
        {"movie infinite rating",
         "<movie><title>Inf</title><ratings><rating><value>inf</value></rating></ratings></movie>",
         {"-", "-", "-", R"({"name":"Inf","tmdbID":-1,"voteAverage":0.0})"}},
        {"movie ratings",
         "<movie><title>Alien</title><ratings><rating><value>8.5</value></rating><rating "
         "default=\"true\"><value>9"
         "</value></rating></ratings><country>US</country><uniqueid type=\"tmdb\">348</uniqueid><premiered>"
         "1979-05-25</premiered></movie>",
         {"-", "-", "-",
          R"({"name":"Alien","originalCountry":"US","releaseDate":-681872400.0,"tmdbID":348,"voteAverage":8.5})"}},
        {"movie in UTF-16 cut short",
         std::string("\xFF\xFE<\0m\0o\0v\0i\0e\0>\0<\0t\0i\0t\0l\0e\0>\0A\0<\0/\0t\0i\0t\0l\0e\0>\0", 40),
         {"-", "-", "-", R"({"name":"A","tmdbID":-1,"voteAverage":0.0})"}},
        {"season with CDATA",
         "<season><seasonnumber>3</seasonnumber><title><![CDATA[Th]]>ree<b>x</b></title><plot/><outline>o</"
         "outline>"
         "</season>",
         {"-", R"({"name":"Three","overview":"o","seasonNumber":3})", "-", "-"}},
        {"season plus sign",
         "<season><seasonnumber>+2</seasonnumber><title></title><plot>p</plot></season>",
         {"-", R"({"name":"","overview":"p","seasonNumber":2})", "-", "-"}},
        {"full show",
         "<tvshow><title>Show</title><originaltitle>O</originaltitle><plot/><outline>x</outline><rating>7.5</"
         "rating>"
         "<uniqueid type=\"imdb\">tt1</uniqueid><uniqueid "
         "type=\"tmdb\">1399</uniqueid><genre>Drama</genre><genre>"
         "Crime</genre><mpaa>TV-MA</mpaa><releasedate>2021-03-04</releasedate></tvshow>",
         {R"({"certification":"TV-MA","genres":"Drama,Crime","name":"Show","originalName":"O","overview":"x","releaseDate":636505200.0,"tmdbID":1399,"voteAverage":7.5})",
          "-", "-", "-"}},
        {"show overflow",
         "<tvshow><title>T</title><rating>1e999</rating><uniqueid "
         "type=\"tmdb\">9223372036854775808</uniqueid></tvshow>",
         {R"({"name":"T","tmdbID":-1,"voteAverage":0.0})", "-", "-", "-"}},
        {"show as written by hand",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tvshow>\n  <title>Show 7</title>\n  "
         "<originaltitle>Orig 7"
         "</originaltitle>\n  <plot>A long synopsis &amp; &#233;.</plot>\n  <rating>7.7</rating>\n  "
         "<uniqueid "
         "type=\"imdb\">tt7</uniqueid>\n  <uniqueid type=\"tmdb\">7</uniqueid>\n  <genre>Drama</genre>\n  "
         "<genre>"
         "Crime</genre>\n  <mpaa>TV-14</mpaa>\n  <releasedate>2019-04-08</releasedate>\n  "
         "<actor><name>A</name>"
         "<role>R</role><title>In actor</title></actor>\n</tvshow>\n",
         {R"({"certification":"TV-14","genres":"Drama,Crime","name":"Show 7","originalName":"Orig 7","overview":"A long synopsis & é.","releaseDate":576367200.0,"tmdbID":7,"voteAverage":7.7})",
          "-", "-", "-"}},
        {"season as written by hand",
         "<?xml version=\"1.0\"?>\n<season>\n  <seasonnumber>5</seasonnumber>\n  <title>Season 5</title>\n  "
         "<plot>"
         "</plot>\n  <outline>Out</outline>\n  <releasedate>2020-01-01</releasedate>\n</season>\n",
         {"-", R"({"name":"Season 5","overview":"Out","releaseDate":599526000.0,"seasonNumber":5})", "-",
          "-"}},
        {"episode as written by hand",
         "<?xml version=\"1.0\"?>\n<episodedetails>\n  <title>Episode 2</title>\n  <season>1</season>\n  "
         "<episode>2"
         "</episode>\n  <plot> Spaced </plot>\n  <rating>8.1</rating>\n  <aired>2021-03-04</aired>\n  "
         "<thumb>x.jpg"
         "</thumb>\n</episodedetails>\n",
         {"-", "-",
          R"({"episodeNumber":2,"name":"Episode 2","overview":" Spaced ","releaseDate":636505200.0,"seasonNumber":1,"voteAverage":8.1})",
          "-"}},
        {"movie as written by hand",
         "<?xml version=\"1.0\"?>\n<movie>\n  <title>Movie 3</title>\n  <originaltitle>O</originaltitle>\n  "
         "<plot>P"
         "</plot>\n  <country>US</country>\n  <ratings>\n    <rating name=\"imdb\" "
         "default=\"true\"><value>7.7</value>"
         "<votes>10</votes></rating>\n    <rating name=\"tmdb\"><value>7.1</value></rating>\n  </ratings>\n  "
         "<uniqueid type=\"tmdb\">3</uniqueid>\n  <genre>Horror</genre>\n  <certification></certification>\n "
         " "
         "<mpaa>R</mpaa>\n  <premiered>1979-05-25</premiered>\n</movie>\n",
         {"-", "-", "-",
          R"({"certification":"R","genres":"Horror","name":"Movie 3","originalCountry":"US","originalName":"O","overview":"P","releaseDate":-681872400.0,"tmdbID":3,"voteAverage":7.7})"}},
        {"two roots of a kind",
         "<movie><title>A</title></movie><movie><title>B</title></movie>",
         {"-", "-", "-", "-"}},
        {"a multi-episode file's NFO: the first episode",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<episodedetails>\n  <title>One</title>\n  "
         "<season>1</season>\n  <episode>1</episode>\n</episodedetails>\n<episodedetails>\n  <title>Two</title>\n  "
         "<season>1</season>\n  <episode>2</episode>\n</episodedetails>\n<episodedetails>\n  <title>Three</title>\n  "
         "<season>1</season>\n  <episode>3</episode>\n</episodedetails>\n",
         {"-", "-", R"({"episodeNumber":1,"name":"One","seasonNumber":1,"voteAverage":0.0})", "-"}},
        {"a multi-episode NFO whose first episode lacks its number",
         "<episodedetails><title>One</title><season>1</season></episodedetails>"
         "<episodedetails><title>Two</title><season>1</season><episode>2</episode></episodedetails>",
         {"-", "-", "-", "-"}},
        {"the kind's root after another",
         "<other/><tvshow><title>S</title></tvshow><season><seasonnumber>1</seasonnumber></season>",
         {R"({"name":"S","tmdbID":-1,"voteAverage":0.0})", R"({"seasonNumber":1})", "-", "-"}},
        {"every kind's elements under one root",
         "<episodedetails><title>E</title><season>2</season><episode>3</episode><seasonnumber>4</"
         "seasonnumber>"
         "</episodedetails>",
         {"-", "-", R"({"episodeNumber":3,"name":"E","seasonNumber":2,"voteAverage":0.0})", "-"}},
        {"first tmdb id unreadable",
         "<movie><title>A</title><uniqueid type=\"tmdb\">x</uniqueid><uniqueid "
         "type=\"tmdb\">5</uniqueid></movie>",
         {"-", "-", "-", R"({"name":"A","tmdbID":-1,"voteAverage":0.0})"}},
        {"tmdb id nested deeper",
         "<movie><title>A</title><set><uniqueid type=\"tmdb\">5</uniqueid></set></movie>",
         {"-", "-", "-", R"({"name":"A","tmdbID":-1,"voteAverage":0.0})"}},
        {"empty plot without outline",
         "<movie><title>A</title><plot></plot></movie>",
         {"-", "-", "-", R"({"name":"A","tmdbID":-1,"voteAverage":0.0})"}},
        {"two plots and an outline",
         "<movie><title>A</title><plot>1</plot><plot>2</plot><outline>o</outline></movie>",
         {"-", "-", "-", R"({"name":"A","overview":"o","tmdbID":-1,"voteAverage":0.0})"}},
        {"empty certification",
         "<tvshow><title>A</title><certification/><mpaa>PG</mpaa></tvshow>",
         {R"({"certification":"PG","name":"A","tmdbID":-1,"voteAverage":0.0})", "-", "-", "-"}},
        {"two ratings blocks",
         "<movie><title>A</title><ratings><rating><value>5</value></rating></ratings><ratings/></movie>",
         {"-", "-", "-", R"({"name":"A","tmdbID":-1,"voteAverage":0.0})"}},
        {"a rating with two values",
         "<movie><title>A</title><ratings><rating><value>5</value><value>6</value></rating></ratings></"
         "movie>",
         {"-", "-", "-", R"({"name":"A","tmdbID":-1,"voteAverage":0.0})"}},
        {"ratings without a rating",
         "<movie><title>A</title><ratings><score>5</score></ratings></movie>",
         {"-", "-", "-", R"({"name":"A","tmdbID":-1,"voteAverage":0.0})"}},
        {"genres with markup and spaces",
         "<tvshow><title>A</title><genre> Sci<i>-</i>Fi </genre><genre/><genre>War</genre></tvshow>",
         {R"({"genres":" SciFi ,,War","name":"A","tmdbID":-1,"voteAverage":0.0})", "-", "-", "-"}},
        {"text around child elements",
         "<movie><title>Al<b>x</b>ien</title><plot>p<![CDATA[<q>]]>r</plot><country>U<i/>S</country></movie>",
         {"-", "-", "-",
          R"({"name":"Alien","originalCountry":"US","overview":"p<q>r","tmdbID":-1,"voteAverage":0.0})"}},
        {"two dates",
         "<movie><title>A</title><premiered>2001-01-01</premiered><premiered>2002-02-02</premiered></movie>",
         {"-", "-", "-", R"({"name":"A","tmdbID":-1,"voteAverage":0.0})"}},
        {"comments and processing instructions",
         "<!-- c --><?pi x?><movie><!-- d --><title>A</title><?pi "
         "y?><premiered>2001-01-01</premiered></movie>",
         {"-", "-", "-", R"({"name":"A","releaseDate":-3600.0,"tmdbID":-1,"voteAverage":0.0})"}},
        {"no element at all", "just text", {"-", "-", "-", "-"}},
        {"empty", "", {"-", "-", "-", "-"}},
    };
    struct ZonePin {
        ZonePin() { TimeZone::setCurrent(TimeZone::withIdentifier("Europe/Berlin")); }
        ~ZonePin() { TimeZone::setCurrent(std::nullopt); }
    } pin;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto text = nfoTextAsUTF8(c.bytes);
        ASSERT_TRUE(text);
        auto document = parseNFO(*text);
        const std::array<std::string, 4> records = {
            recordText(localTVInfoFromXML(document)), recordText(localTVSeasonInfoFromXML(document)),
            recordText(localTVEpisodeInfoFromXML(document)), recordText(localMovieInfoFromXML(document))};
        for (size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(records[i], c.records[i]) << "reader " << i;
    }
}

// ---- NFO text -----------------------------------------------------------------------------------

std::string writeBytes(const std::string& name, const std::string& bytes) {
    auto path = freshFolder("nfo-text") + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A Latin-1 text as UTF-16LE with its byte-order mark.
std::string utf16le(const std::string& latin1) {
    std::string out = "\xFF\xFE";
    for (char c : latin1) {
        out += c;
        out += '\0';
    }
    return out;
}

TEST(NFOText, EachEncodingIsReadToTheSameTitle) {
    // "Café 東京" in each form.
    const std::string utf8 = "Caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC";
    struct Case {
        const char* what;
        std::string bytes;
        std::string title;
    } cases[] = {
        {"plain UTF-8", "<movie><title>" + utf8 + "</title></movie>", utf8},
        {"UTF-8 with BOM", "\xEF\xBB\xBF<?xml version=\"1.0\"?><movie><title>" + utf8 + "</title></movie>",
         utf8},
        {"declared GBK",
         "<?xml version=\"1.0\" encoding=\"GBK\"?><movie><title>Cafe \xB6\xAB\xBE\xA9</title></movie>",
         "Cafe \xE4\xB8\x9C\xE4\xBA\xAC"},
        {"declared ISO-8859-1",
         "<?xml version='1.0' encoding='ISO-8859-1'?><movie><title>Caf\xE9</title></movie>", "Caf\xC3\xA9"},
        {"UTF-16LE with BOM", utf16le("<movie><title>Caf\xE9</title></movie>"), "Caf\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto document = readNFODocument(writeBytes("m.nfo", c.bytes));
        ASSERT_TRUE(document);
        auto movie = localMovieInfoFromXML(*document);
        ASSERT_TRUE(movie);
        EXPECT_EQ(movie->name, c.title);
    }
    EXPECT_FALSE(
        readNFODocument(writeBytes("bad.nfo", "<?xml version=\"1.0\" encoding=\"no-such-code\"?><movie/>")));
    EXPECT_FALSE(
        readNFODocument(writeBytes("bad2.nfo", "<?xml version=\"1.0\" encoding=\"UTF-16LE\"?><movie/>")))
        << "an odd number of bytes is no UTF-16";
    for (const char* bytes : {"<movie><title>Cu\xD6t</title></movie>", "\xEF\xBB\xBF<movie><title>\xC0\xAF</title></movie>",
                              "<?xml version=\"1.0\" encoding=\"utf-8\"?><movie><title>\xED\xA0\x80</title></movie>"})
        EXPECT_FALSE(readNFODocument(writeBytes("not-utf8.nfo", bytes)))
            << "bytes that are no UTF-8 are not read as UTF-8, so no record carries them";
}

TEST(NFOText, HostileDocumentsLoadNothingAndStayBounded) {
    auto secret = writeBytes("secret.txt", "TOP-SECRET");
    auto external = readNFODocument(writeBytes(
        "ext.nfo", "<?xml version=\"1.0\"?>\n<!DOCTYPE movie [<!ENTITY x SYSTEM \"file://" + secret +
                       "\"><!ENTITY y \"yyyyyyyyyy\"><!ENTITY z \"&y;&y;&y;&y;&y;&y;&y;&y;\">]>\n"
                       "<movie><title>T&x;&z;&amp;&#x41;</title></movie>"));
    ASSERT_TRUE(external) << "a document with a DOCTYPE is still read";
    auto movie = localMovieInfoFromXML(*external);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->name, "T&x;&z;&A") << "only predefined entities and character references expand";
    EXPECT_EQ(movie->name.find("TOP-SECRET"), std::string::npos);

    std::string huge = "<movie><title>Big</title><plot>";
    huge.append(kMaxNFOBytes, 'x');
    huge += "</plot></movie>";
    EXPECT_FALSE(readNFODocument(writeBytes("huge.nfo", huge))) << "above the bound nothing is read";
    EXPECT_FALSE(readNFODocument(freshFolder("nfo-text") + "/missing.nfo"));
}

TEST(NFOText, NoEntityOrDTDIsFetchedFromAnywhere) {
    HttpFake listener;
    listener.route("/evil.dtd", HttpFake::Response::text("<!ENTITY leak \"LEAKED\">"));
    listener.route("/secret", HttpFake::Response::text("LEAKED"));
    auto secret = writeBytes("local-secret.txt", "LEAKED");
    std::string laughs = "<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 12; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    struct Case {
        const char* what;
        std::string doctype;
        std::string title; // as written in the document
    } cases[] = {
        {"external entity naming a local file", "<!DOCTYPE movie [<!ENTITY x SYSTEM \"file://" + secret + "\">]>", "&x;"},
        {"external entity on the listener",
         "<!DOCTYPE movie [<!ENTITY x SYSTEM \"" + listener.url("/secret") + "\">]>", "&x;"},
        {"external DTD on the listener", "<!DOCTYPE movie SYSTEM \"" + listener.url("/evil.dtd") + "\">", "&leak;"},
        {"public DTD on the listener",
         "<!DOCTYPE movie PUBLIC \"-//X//Y\" \"" + listener.url("/evil.dtd") + "\">", "&leak;"},
        {"parameter entity on the listener",
         "<!DOCTYPE movie [<!ENTITY % p SYSTEM \"" + listener.url("/evil.dtd") + "\"> %p;]>", "&leak;"},
        {"nested parameter entities",
         "<!DOCTYPE movie [<!ENTITY % a \"<!ENTITY &#x25; b SYSTEM '" + listener.url("/evil.dtd") +
             "'>\"> %a; %b;]>",
         "&leak;"},
        {"exponential internal entities", "<!DOCTYPE movie [" + laughs + "]>", "&l12;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto path = writeBytes("hostile.nfo", "<?xml version=\"1.0\"?>\n" + c.doctype + "\n<movie><title>T" +
                                                  c.title + "</title><plot>p&lt;&#65;</plot></movie>");
        auto document = readNFODocument(path);
        ASSERT_TRUE(document) << "a document with a DOCTYPE is still read";
        auto movie = localMovieInfoFromXML(*document);
        ASSERT_TRUE(movie);
        EXPECT_EQ(movie->name, "T" + c.title) << "an undeclared reference stays as written";
        EXPECT_EQ(movie->overview, std::optional<std::string>("p<A")) << "predefined and character references expand";
    }
    EXPECT_EQ(listener.requests().size(), 0u) << "nothing was fetched";
}

// ---- The local copy's path ----------------------------------------------------------------------

TEST(LocalScrapperCopyPath, MirrorsTheSourcesFoldersAndRefusesWhatWouldLeaveThem) {
    const UUID id;
    const std::string root = CXUtils::documentsDirectory().path() + "/LocalScrapper/" + id.uuidString();
    struct Case {
        std::string realPath, name;
        std::optional<std::string> copy; // below the source's folder
    } cases[] = {
        {"/Movies/Film/movie.nfo", "movie.nfo", "/Movies/Film/movie.nfo"},
        {"movie.nfo", "movie.nfo", "/movie.nfo"},
        {"/movie.nfo", "movie.nfo", "/movie.nfo"},
        {"/../../etc/x.nfo", "x.nfo", {}},
        {"/Movies/../../x.nfo", "x.nfo", {}},
        {"/Movies/./x.nfo", "x.nfo", {}},
        {"/Movies//x.nfo", "x.nfo", {}},
        {"/Movies/x.nfo", "..", {}},
        {"/Movies/x.nfo", ".", {}},
        {"/Movies/x.nfo", "", {}},
        {"/Movies/x.nfo", "a/../../b.nfo", {}},
        {std::string("/Mo\0vies/x.nfo", 14), "x.nfo", {}},
        {"/Movies/x.nfo", std::string("x\0.nfo", 6), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.realPath + " | " + c.name);
        auto copy = localScrapperCopyPath(id, c.realPath, c.name);
        EXPECT_EQ(copy, c.copy ? std::optional<std::string>(root + *c.copy) : std::nullopt);
    }
}

} // namespace

// What the metadata proxy answers: the envelope, the TMDB records, the scrape and hash-hint
// answers must take any bytes. The first byte picks the reader and the metadata language, the
// rest is the body. A first byte from 0xF0 on picks the resolver's readers instead: the
// DNS-over-HTTPS answer with its address check, and the test image's movie answer.
#include "Corvane_iOS/Model/TMDBLanguageRules.h"
#include "Corvane_iOS/Model/TMDBMovieCollectionInfo.h"
#include "Corvane_iOS/Model/TMDBTVEpisodeInfo.h"
#include "Corvane_iOS/Model/TMDBTVSeasonsInfo.h"
#include "Corvane_iOS/Scraper/DNSResolverAnswers.h"
#include "Corvane_iOS/Scraper/ScrapperAnswers.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The languages whose rules differ: the logo and rating regions and the Chinese-title rule.
const std::array<TMDBLanguageRules::Language, 4> languages{
    {{"en", "US"}, {"zh", "CN"}, {"zh", "TW"}, {"ja", std::nullopt}}};
const TMDBLanguageRules::Language* chosenLanguage = &languages[0];

FileNameExtractedMediaInfo requestInfo(MediaType type) {
    FileNameExtractedMediaInfo info;
    info.fileName = "Some.Show.S02E05.1080p.mkv";
    info.title = "Some Show";
    info.year = 2010;
    info.season = 2;
    info.episode = 5;
    info.mediaType = type;
    return info;
}

// A match carries its record, anything else carries none; the proxy's corrections (title, season,
// episode, show) never touch the request's file name, year or kind.
void checkScrape(const std::optional<TMDBScrapeResult>& result, const FileNameExtractedMediaInfo* asked) {
    if (!result) return;
    switch (result->mediaType) {
    case MediaType::Movie:
        if (!result->movieInfo || result->tvInfo || result->isScrapeFailed) abort();
        break;
    case MediaType::TV:
        if (!result->tvInfo || result->movieInfo || result->isScrapeFailed) abort();
        break;
    default:
        if (result->movieInfo || result->tvInfo) abort();
    }
    if (!asked) return;
    const auto& info = result->fileNameExtractedMediaInfo;
    if (!info || info->fileName != asked->fileName || info->year != asked->year ||
        info->mediaType != asked->mediaType)
        abort();
}

// Whatever the answer, only an address literal is let through, and it always forms a URL's host.
void checkResolverAnswers(const Data& body) {
    if (auto texts = DNSResolverAnswers::readAddressList(body))
        for (const auto& text : *texts)
            if (auto address = DNSResolverAnswers::addressLiteral(text)) {
                if (*address != text) abort();
                auto url = URL::string("https://" + DNSResolverAnswers::urlHost(*address) + "/resolve");
                if (!url || !url->host() || *url->host() != text) abort();
            }
    DNSResolverAnswers::readTestImagePosterPath(body);
}

} // namespace

// The fuzz build's language source: the one the input picked, instead of the settings.
TMDBLanguageRules::Language TMDBLanguageRules::current() {
    return *chosenLanguage;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    chosenLanguage = &languages[(data[0] / 16) % languages.size()];
    std::optional<Data> body = Data(data + 1, size - 1);
    const std::optional<NSError> noError;
    std::string problem;
    if (data[0] >= 0xF0) {
        checkResolverAnswers(*body);
        return 0;
    }
    switch (data[0] % 10) {
    case 0:
        if (auto json = ScrapperAnswers::parse(*body, problem))
            if (!json->is_object() && !json->is_array()) abort();
        break;
    case 1:
        ScrapperAnswers::readSearch(body, noError);
        break;
    case 2:
        ScrapperAnswers::readMovie(body, noError);
        break;
    case 3:
        ScrapperAnswers::readTV(body, noError);
        break;
    case 4:
        if (auto json = ScrapperAnswers::parse(*body, problem)) TMDBTVSeasonsInfo::fromJSON(*json);
        break;
    case 5:
        if (auto json = ScrapperAnswers::parse(*body, problem)) TMDBTVEpisodeInfo::fromJSON(*json, 7, 9);
        break;
    case 6:
        if (auto json = ScrapperAnswers::parse(*body, problem)) TMDBMovieCollectionInfo::fromJSON(*json);
        break;
    case 7: {
        auto asked = requestInfo(MediaType::Movie);
        checkScrape(ScrapperAnswers::readMovieScrape(body, noError, asked), &asked);
        break;
    }
    case 8: {
        auto asked = requestInfo(MediaType::TV);
        checkScrape(ScrapperAnswers::readTVScrape(body, noError, asked), &asked);
        break;
    }
    default:
        checkScrape(ScrapperAnswers::readHashScrape(body, noError), nullptr);
    }
    return 0;
}

// Reading NFO side files against parsing the same texts with pugixml alone.
//
// 5 000 NFO texts of the four kinds (shows, seasons, episodes, movies; some with repeated,
// empty or cut-short elements) are held in memory. One pass reads each the way the matcher
// does: parse, choose the reader by the file name and the top-level element, read the record.
// The peer pass parses each text with pugixml and nothing more; a second peer pass also reads
// the fields our records take (texts copied out, numbers, ratings and days converted) the plain
// way, which is the work a record reader cannot skip. All passes run in the same rounds,
// alternating; each figure is the median ratio ours / that peer. Aims: within 1.5x of each.

#include "Corvane_iOS/Scraper/LocalScrapperNFO.h"
#include "bench/BenchSummary.h"

#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFiles = 5000, kRounds = 9;

struct Fixture {
    std::string fileName;
    std::string text;
};

std::string plot(int i) {
    return "A long synopsis of item " + std::to_string(i) +
           " that runs over a few lines, as the plots in real side files do, with &amp; and &#233;.";
}

std::vector<Fixture> fixtures() {
    std::vector<Fixture> out;
    for (int i = 0; i < kFiles; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 4) {
        case 0:
            out.push_back({"tvshow.nfo",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tvshow>\n  <title>Show " + n +
                               "</title>\n  <originaltitle>Orig " + n + "</originaltitle>\n  <plot>" + plot(i) +
                               "</plot>\n  <rating>7." + std::to_string(i % 10) +
                               "</rating>\n  <uniqueid type=\"imdb\">tt" + n + "</uniqueid>\n  <uniqueid type=\"tmdb\">" +
                               n + "</uniqueid>\n  <genre>Drama</genre>\n  <genre>Crime</genre>\n  <mpaa>TV-14</mpaa>\n"
                               "  <releasedate>2019-04-0" + std::to_string(1 + i % 9) +
                               "</releasedate>\n  <actor><name>A</name><role>R</role></actor>\n</tvshow>\n"});
            break;
        case 1:
            out.push_back({"season.nfo", "<?xml version=\"1.0\"?>\n<season>\n  <seasonnumber>" +
                                             std::to_string(i % 30) + "</seasonnumber>\n  <title>Season " + n +
                                             "</title>\n  <plot></plot>\n  <outline>" + plot(i) +
                                             "</outline>\n  <releasedate>2020-01-01</releasedate>\n</season>\n"});
            break;
        case 2:
            out.push_back({"Show S01E" + n + ".nfo",
                           "<?xml version=\"1.0\"?>\n<episodedetails>\n  <title>Episode " + n +
                               "</title>\n  <season>1</season>\n  <episode>" + std::to_string(i % 500) +
                               "</episode>\n  <plot>" + plot(i) + "</plot>\n  <rating>8.1</rating>\n"
                               "  <aired>2021-03-04</aired>\n  <thumb>x.jpg</thumb>\n</episodedetails>\n"});
            break;
        default: {
            std::string text = "<?xml version=\"1.0\"?>\n<movie>\n  <title>Movie " + n + "</title>\n  <plot>" +
                               plot(i) + "</plot>\n  <country>US</country>\n  <ratings>\n"
                               "    <rating name=\"imdb\" default=\"true\"><value>7.7</value><votes>10</votes></rating>\n"
                               "    <rating name=\"tmdb\"><value>7.1</value></rating>\n  </ratings>\n"
                               "  <uniqueid type=\"tmdb\">" + n + "</uniqueid>\n  <genre>Horror</genre>\n"
                               "  <premiered>1979-05-25</premiered>\n</movie>\n";
            if (i % 40 == 3) text.resize(text.size() / 2); // cut short
            out.push_back({"Movie " + n + ".nfo", text});
        }
        }
    }
    return out;
}

// The matcher's choice: show and season by the file name, movie or episode by the root.
int readOne(const Fixture& f) {
    auto document = parseNFO(f.text);
    if (f.fileName == "tvshow.nfo") return localTVInfoFromXML(document) ? 1 : 0;
    if (f.fileName == "season.nfo") return localTVSeasonInfoFromXML(document) ? 1 : 0;
    auto root = document.root();
    if (!root) return 0;
    if (root->nameView() == "movie") return localMovieInfoFromXML(document) ? 1 : 0;
    if (root->nameView() == "episodedetails") return localTVEpisodeInfoFromXML(document) ? 1 : 0;
    return 0;
}

int parseOnly(const Fixture& f) {
    pugi::xml_document document;
    document.load_buffer(f.text.data(), f.text.size(), pugi::parse_default | pugi::parse_ws_pcdata,
                         pugi::encoding_utf8);
    return document.first_child() ? 1 : 0;
}

// What a plain pugixml reader of the same fields does: the first element of each name, its text
// copied, numbers and ratings converted, a "yyyy-mm-dd" day counted out in UTC.
struct PlainRecord {
    std::string title, originalTitle, plot, country, certification, genres;
    double rating = 0;
    long number = -1, episode = -1, tmdb = -1;
    long long day = 0;
};

long long plainDay(const char* text) {
    int y = 0, m = 0, d = 0;
    if (std::sscanf(text, "%4d-%2d-%2d", &y, &m, &d) != 3) return 0;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    return static_cast<long long>(timegm(&tm));
}

int parseAndRead(const Fixture& f) {
    pugi::xml_document document;
    document.load_buffer(f.text.data(), f.text.size(), pugi::parse_default | pugi::parse_ws_pcdata,
                         pugi::encoding_utf8);
    auto root = document.first_child();
    if (!root) return 0;
    PlainRecord r;
    r.title = root.child("title").text().get();
    r.originalTitle = root.child("originaltitle").text().get();
    r.plot = root.child("plot").text().get();
    if (r.plot.empty()) r.plot = root.child("outline").text().get();
    r.country = root.child("country").text().get();
    r.certification = root.child("mpaa").text().get();
    r.rating = root.child("rating").text().as_double();
    if (auto first = root.child("ratings").child("rating"))
        r.rating = first.child("value").text().as_double();
    r.number = root.child("seasonnumber").text().as_int(-1);
    if (r.number < 0) r.number = root.child("season").text().as_int(-1);
    r.episode = root.child("episode").text().as_int(-1);
    for (auto id : root.children("uniqueid"))
        if (std::string_view(id.attribute("type").value()) == "tmdb") {
            r.tmdb = id.text().as_int(-1);
            break;
        }
    for (auto genre : root.children("genre")) {
        if (!r.genres.empty()) r.genres += ",";
        r.genres += genre.text().get();
    }
    for (const char* name : {"releasedate", "aired", "premiered"})
        if (auto date = root.child(name)) r.day = plainDay(date.text().get());
    return r.title.empty() && r.number < 0 ? 0 : 1;
}

template <class F> double passMs(const std::vector<Fixture>& all, F&& each, int& sink) {
    auto start = Clock::now();
    for (const auto& f : all)
        sink += each(f);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main() {
    const auto all = fixtures();
    int records = 0, parsed = 0;
    std::vector<double> ours, peer, peerFields;
    for (int round = 0; round < kRounds; ++round) {
        int r = 0, p = 0, q = 0;
        ours.push_back(passMs(all, readOne, r));
        peer.push_back(passMs(all, parseOnly, p));
        peerFields.push_back(passMs(all, parseAndRead, q));
        records = r;
        parsed = p;
    }
    std::printf("%d of %d files gave a record (%d parsed by pugixml)\n", records, kFiles, parsed);
    std::printf("read %.2f ms, pugixml alone %.2f ms per %d files\n", bench::median(ours), bench::median(peer),
                kFiles);
    std::printf("pugixml parsing and reading the same fields %.2f ms\n", bench::median(peerFields));
    bench::summaryRow("nfo_read_5000_vs_pugixml", ours, peer, "ms");
    bench::summaryRow("nfo_read_5000_vs_pugixml_fields", ours, peerFields, "ms");
    return records > 0 ? 0 : 1;
}

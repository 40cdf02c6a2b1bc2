// File-name analysis against guessit (Debian's python3-guessit), in the same run.
//
// 100 000 names are generated with a fixed seed from the families of the analyser's table
// (scene movies and episodes, Chinese and Japanese names, bilingual names, fansub names, bare
// episodes in season folders). Lumora analyses all of them with a new analyser per name, as the
// scraper does, on one thread and on ten; guessit analyses a sample of the same list in one
// Python process (it manages a few dozen names a second, so the whole list would take an hour),
// timing only its loop. Figures: guessit's rate over Lumora's on one thread (aim at most 0.1),
// the ten-thread speed-up, and the cost of making an analyser over one analysis.
// Then how many of guessit's own corpus names (episodes, movies, various) the analyser reads
// right, per field, beside guessit's reading of them; a missing corpus fails the program.
//   LUMORA_NAME_BENCH_NAMES (default 100000), LUMORA_NAME_BENCH_GUESSIT (default 300 a run),
//   LUMORA_GUESSIT_CORPUS (the corpus folder), LUMORA_NAME_BENCH_MISSES=1 (list the misses)

#include "BenchSummary.h"
#include "NameCorpus.h"

#include "Corvane_iOS/Model/FileNameExtractedMediaInfo.h"
#include "ScrapperNameAnalyzer/ScrapperNameAnalyzer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Name {
    std::string name, path;
};

size_t envCount(const char* key, size_t fallback) {
    const char* v = std::getenv(key);
    return v && *v ? size_t(std::strtoull(v, nullptr, 10)) : fallback;
}

std::vector<Name> generate(size_t count) {
    std::mt19937 rng(72);
    auto pick = [&](const std::vector<std::string>& list) { return list[rng() % list.size()]; };
    const std::vector<std::string> words = {"The", "Dark", "Knight", "Matrix", "Heat", "Lost", "City", "Night",
                                            "Star", "Ocean", "River", "Ghost", "Red", "Blue", "Last", "House",
                                            "Dragon", "Storm", "King", "Queen", "Road", "Fire", "Winter", "Echo"};
    const std::vector<std::string> cjk = {"流浪地球", "庆余年", "繁花", "三体", "狂飙", "进击的巨人", "鬼灭之刃",
                                          "葬送的芙莉蓮", "進撃の巨人", "君の名は", "기생충", "夏日重现"};
    const std::vector<std::string> tags = {"BluRay.x264", "WEB-DL.DDP5.1.H.264", "HDTV.x265", "BDRip.AAC",
                                           "WEBRip.HEVC.10bit", "REMUX.TrueHD.Atmos"};
    const std::vector<std::string> groups = {"SubsPlease", "Erai-raws", "ANi", "Nekomoe kissaten", "Lilith-Raws"};
    const std::vector<std::string> res = {"720p", "1080p", "2160p", "1920x1080", "4K"};
    auto title = [&](int n, char sep) {
        std::string t;
        for (int i = 0; i < n; ++i) t += (i ? std::string(1, sep) : "") + pick(words);
        return t;
    };
    auto two = [&](unsigned v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    std::vector<Name> out;
    out.reserve(count);
    while (out.size() < count) {
        unsigned year = 1950 + rng() % 75, season = 1 + rng() % 9, episode = 1 + rng() % 24;
        switch (rng() % 8) {
        case 0: out.push_back({title(1 + rng() % 4, '.') + "." + std::to_string(year) + "." + pick(res) + "." + pick(tags) + "-GRP", ""}); break;
        case 1: out.push_back({title(1 + rng() % 3, '.') + ".S" + two(season) + "E" + two(episode) + "." + pick(res) + "." + pick(tags), ""}); break;
        case 2: out.push_back({pick(cjk) + ".第" + std::to_string(season) + "季.第" + two(episode) + "集." + pick(res), ""}); break;
        case 3: out.push_back({pick(cjk) + "." + title(2, '.') + "." + std::to_string(year) + "." + pick(res), ""}); break;
        case 4: out.push_back({"[" + pick(groups) + "] " + title(2, ' ') + " - " + two(episode) + " [" + pick(res) + "][ABCD1234]", ""}); break;
        case 5: out.push_back({"S" + two(season) + "E" + two(episode), "/media/TV Shows/" + title(2, ' ') + "/Season " + std::to_string(season)}); break;
        case 6: out.push_back({title(2, ' ') + " (" + std::to_string(year) + ")", "/media/Movies/" + title(2, ' ') + " (" + std::to_string(year) + ")"}); break;
        default: out.push_back({"[" + pick(groups) + "][" + title(2, ' ') + "][" + two(episode) + "][1080p][CHS]", ""}); break;
        }
    }
    return out;
}

// What the scraper does for one video: the record, with a new analyser of its own.
size_t analyseAll(const std::vector<Name>& names, size_t begin, size_t end) {
    size_t titled = 0;
    for (size_t i = begin; i < end; ++i) {
        auto info = FileNameExtractedMediaInfo::fromFileName(names[i].name, names[i].path);
        titled += info && info->title ? 1 : 0;
    }
    return titled;
}

double rateOnThreads(const std::vector<Name>& names, int threadCount) {
    std::atomic<size_t> titled{0};
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            size_t per = names.size() / size_t(threadCount);
            size_t begin = per * size_t(t), end = t + 1 == threadCount ? names.size() : begin + per;
            titled += analyseAll(names, begin, end);
        });
    for (auto& thread : threads) thread.join();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (titled.load() == 0) std::fprintf(stderr, "name_analysis: no title found at all\n");
    return double(names.size()) / seconds;
}

// guessit's names per second over the first `count` names, timed inside its process.
double guessitRate(const std::vector<Name>& names, size_t count) {
    auto dir = std::filesystem::temp_directory_path() / "lumora-name-bench";
    std::filesystem::create_directories(dir);
    auto list = dir / "names.txt";
    {
        std::ofstream out(list);
        for (size_t i = 0; i < count && i < names.size(); ++i)
            out << (names[i].path.empty() ? names[i].name : names[i].path + "/" + names[i].name) << "\n";
    }
    std::string script =
        "import sys, time\n"
        "from guessit import guessit\n"
        "names = open(sys.argv[1], encoding='utf-8').read().splitlines()\n"
        "guessit(names[0])\n"
        "t = time.perf_counter()\n"
        "for n in names: guessit(n)\n"
        "print(len(names) / (time.perf_counter() - t))\n";
    auto scriptPath = dir / "guessit_rate.py";
    std::ofstream(scriptPath) << script;
    std::string command = "/usr/bin/python3 " + scriptPath.string() + " " + list.string();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return NAN;
    double rate = NAN;
    if (std::fscanf(pipe, "%lf", &rate) != 1) rate = NAN;
    if (pclose(pipe) != 0) {
        std::fprintf(stderr, "name_analysis: guessit did not run (apt-get install python3-guessit)\n");
        return NAN;
    }
    return rate;
}

} // namespace

int main() {
    const auto names = generate(envCount("LUMORA_NAME_BENCH_NAMES", 100000));
    const size_t guessitNames = envCount("LUMORA_NAME_BENCH_GUESSIT", 300);
    std::vector<double> one, ten, peer, speedup, creation;
    // Warm the shared rules once: they are read a single time per process.
    ScrapperNameAnalyzer().analyze(names.front().name, names.front().path);
    for (int run = 0; run < 3; ++run) {
        double r1 = rateOnThreads(names, 1);
        double r10 = rateOnThreads(names, 10);
        double g = guessitRate(names, guessitNames);
        one.push_back(r1);
        ten.push_back(r10);
        peer.push_back(g);
        speedup.push_back(r10 / r1);

        constexpr int makes = 1000000;
        auto start = Clock::now();
        for (int i = 0; i < makes; ++i) {
            ScrapperNameAnalyzer analyzer;
            benchmark::DoNotOptimize(analyzer);
        }
        double makeSeconds = std::chrono::duration<double>(Clock::now() - start).count() / makes;
        creation.push_back(makeSeconds * r1);  // one analyser's making over one analysis
        std::printf("run %d: 1 thread %.0f names/s, 10 threads %.0f names/s, guessit %.1f names/s, making %.1f ns\n",
                    run, r1, r10, g, makeSeconds * 1e9);
    }
    bench::summaryRow("name_analysis_vs_guessit", one, peer, "names/s", bench::Better::higher);
    bench::summaryRow("name_analysis_10_threads_vs_guessit", ten, peer, "names/s", bench::Better::higher);
    bench::summaryValue("name_analysis_10_thread_speedup", speedup, "x");
    bench::summaryValue("name_analyzer_making_over_analysis", creation, "ratio");

    auto corpus = bench::scoreNameCorpus(bench::guessitCorpusFolder(), {"episodes.yml", "movies.yml", "various.yml"}, true);
    if (!corpus.error.empty()) {
        std::fprintf(stderr, "%s\n", corpus.error.c_str());
        return 1;
    }
    if (const char* v = std::getenv("LUMORA_NAME_BENCH_MISSES"); v && *v == '1')
        for (const auto& miss : corpus.misses) std::printf("miss\t%s\n", miss.c_str());
    for (const auto& [file, fields] : corpus.scores) {
        std::string stem = file.substr(0, file.find('.'));
        for (const auto& [field, score] : fields) {
            std::printf("%s %s: %d of %d (%.1f %%), guessit %.1f %%\n", file.c_str(), field.c_str(), score.right,
                        score.cases, score.percent(), score.peerPercent());
            bench::summaryValueBeside("name_analysis_accuracy_" + stem + "_" + field, score.percent(),
                                      score.peerPercent(), "%");
        }
    }
    return 0;
}

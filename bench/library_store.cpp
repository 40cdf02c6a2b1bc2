// The library store against the same SQL run by the sqlite3 command.
//
// A generated library of 50 000 media items (movies and 2 000 shows with
// seasons and episodes, credits, genres) is written through the store in one
// transaction, then a few typical reads run through LocalDBManager. The same
// statements run in `sqlite3` (statement time from its own timer, so process
// start-up is not counted, except for the open). The figure is the ratio
// store / sqlite3, printed at the end; the store's overhead should stay under 2x.

#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/PersonInfoEntity.h"
#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMovies = 30000, kShows = 2000, kSeasons = 2, kEpisodes = 5, kSources = 10;
constexpr int kItems = kMovies + kShows * kSeasons * kEpisodes;  // 50 000

struct Fixture {
    fs::path dir;
    std::string storePath, rawPath;
    std::vector<UUID> sources;
    UUID detailID;
    double storeInsertSeconds = 0, rawInsertSeconds = 0;
};
std::map<std::string, std::pair<double, double>> ratios;  // name -> (store, raw) seconds

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string quote(const std::string& s) { return "'" + s + "'"; }

// Runs `sql` in the sqlite3 command `repeat` times; the mean of its statement timer.
double sqliteCommand(const std::string& db, const std::string& sql, int repeat = 1) {
    auto script = fs::path(db).parent_path() / "script.sql";
    {
        std::ofstream out(script);
        out << ".timer on\n.output /dev/null\n";
        for (int i = 0; i < repeat; ++i) out << sql << "\n";
    }
    std::string cmd = "sqlite3 '" + db + "' < '" + script.string() + "' 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return -1;
    double total = 0;
    int runs = 0;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        double real = 0;
        if (sscanf(line, "Run Time: real %lf", &real) == 1) {
            total += real;
            ++runs;
        }
    }
    pclose(pipe);
    return runs ? total / runs : -1;
}

Fixture& fixture() {
    static Fixture f = [] {
        Fixture f;
        f.dir = fs::temp_directory_path() / ("lumora-bench-" + std::to_string(getpid()));
        fs::create_directories(f.dir);
        setenv("LUMORA_HOME", (f.dir / "home").c_str(), 1);
        f.storePath = (f.dir / "Corvane.sqlite").string();
        f.rawPath = (f.dir / "raw.sqlite").string();
        for (int i = 0; i < kSources; ++i) f.sources.push_back(UUID());

        // The metadata rows, then the items, all in one save.
        std::ostringstream raw;
        raw << "BEGIN;\n";
        LocalDBManager manager(std::make_unique<CoreDataStack>("Corvane", f.storePath));
        auto ctx = manager.managedContext();
        auto start = Clock::now();
        ctx->performAndWait([&] {
            std::vector<std::shared_ptr<GenresInfoEntity>> genres;
            for (int g = 0; g < 20; ++g) {
                auto genre = ctx->insertNew<GenresInfoEntity>();
                genre->setId(UUID());
                genre->setTmdbID(g);
                genre->setName("Genre " + std::to_string(g));
                genres.push_back(genre);
            }
            std::vector<std::shared_ptr<PersonInfoEntity>> people;
            for (int p = 0; p < 500; ++p) {
                auto person = ctx->insertNew<PersonInfoEntity>();
                person->setId(UUID());
                person->setTmdbID(p);
                people.push_back(person);
            }
            auto item = [&](int n, const std::string& name, const std::string& type) {
                auto row = ctx->insertNew<MediaItemEntity>();
                UUID id;
                if (n == kItems / 2) f.detailID = id;
                const UUID& source = f.sources[static_cast<size_t>(n % kSources)];
                std::string path = "/library/" + std::to_string(n % kSources) + "/" + name;
                row->setId(id);
                row->setFileSourceID(source);
                row->setPath(path);
                row->setRealPath(path);
                row->setFileName(name);
                row->setType(type);
                row->setIsEnable(true);
                row->setProgress(0.25);
                row->setCreateDate(Date(1.7e9 + n));
                raw << "INSERT INTO MediaItemEntity (id, fileSourceID, path, realPath, fileName, type, isEnable, "
                       "progress, createDate) VALUES ("
                    << quote(id.uuidString()) << "," << quote(source.uuidString()) << "," << quote(path) << ","
                    << quote(path) << "," << quote(name) << "," << quote(type) << ",1,0.25," << (1.7e9 + n)
                    << ");\n";
                return row;
            };
            int n = 0;
            for (int m = 0; m < kMovies; ++m) {
                auto movie = ctx->insertNew<MovieInfoEntity>();
                movie->setId(UUID());
                movie->setTmdbID(m);
                movie->setName("Movie " + std::to_string(m) + (m % 97 == 0 ? " Matrix" : ""));
                movie->addGenresObject(genres[static_cast<size_t>(m % 20)]);
                auto credit = ctx->insertNew<CreditInfoEntity>();
                credit->setTmdbCreditID("m" + std::to_string(m));
                credit->setPerson(people[static_cast<size_t>(m % 500)]);
                movie->addCreditsObject(credit);
                item(n++, "movie." + std::to_string(m) + (m % 97 == 0 ? ".the.matrix" : "") + ".mkv", "Movie")
                    ->setMovieInfo(movie);
            }
            for (int s = 0; s < kShows; ++s) {
                auto show = ctx->insertNew<TVInfoEntity>();
                show->setId(UUID());
                show->setTmdbID(s);
                show->addGenresObject(genres[static_cast<size_t>(s % 20)]);
                for (int season = 1; season <= kSeasons; ++season) {
                    auto seasonRow = ctx->insertNew<TVSeasonInfoEntity>();
                    seasonRow->setSeasonNumber(season);
                    show->addSeasonsObject(seasonRow);
                    for (int e = 1; e <= kEpisodes; ++e) {
                        auto episode = ctx->insertNew<TVEpisodeInfoEntity>();
                        episode->setEpisodeNumber(e);
                        seasonRow->addEpisodesObject(episode);
                        auto row = item(n++, "show." + std::to_string(s) + ".s" + std::to_string(season) + "e" +
                                                 std::to_string(e) + ".mkv",
                                        "TVEpisode");
                        row->setSeasonNumber(season);
                        row->setEpisodeNumber(e);
                        row->setTvInfo(show);
                    }
                }
            }
        });
        manager.coreDataStack().saveContext();
        f.storeInsertSeconds = seconds(start);
        raw << "COMMIT;\n";

        // The raw database gets the store's own schema and the items' INSERTs.
        std::string schemaCmd = "sqlite3 '" + f.storePath + "' .schema > '" + (f.dir / "schema.sql").string() + "'";
        if (std::system(schemaCmd.c_str()) != 0) std::fprintf(stderr, "sqlite3 .schema failed\n");
        std::string load = "sqlite3 '" + f.rawPath + "' < '" + (f.dir / "schema.sql").string() + "'";
        if (std::system(load.c_str()) != 0) std::fprintf(stderr, "sqlite3 schema load failed\n");
        // The store's figure covers the metadata rows and links too; the command
        // only the item rows (and its own start-up): the ratio errs against the store.
        {
            auto script = f.dir / "insert.sql";
            std::ofstream(script) << raw.str();
            auto t = Clock::now();
            std::string cmd = "sqlite3 '" + f.rawPath + "' < '" + script.string() + "'";
            if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "raw insert failed\n");
            f.rawInsertSeconds = seconds(t);
        }
        ratios["insert 50 000 items (one transaction)"] = {f.storeInsertSeconds, f.rawInsertSeconds};
        return f;
    }();
    return f;
}

struct ItemRecord {
    std::string path;
    std::optional<std::string> fileName;
    double progress = 0;
};

std::optional<ItemRecord> toRecord(NSManagedObject& row) {
    auto& item = static_cast<MediaItemEntity&>(row);
    auto path = item.path();
    if (!path) return std::nullopt;
    return ItemRecord{*path, item.fileName(), item.progress()};
}

void measure(benchmark::State& state, const std::string& name, const std::function<void(LocalDBManager&)>& read,
             const std::string& rawSQL) {
    auto& f = fixture();
    LocalDBManager manager(std::make_unique<CoreDataStack>("Corvane", f.storePath));
    read(manager);  // warm the statement cache and the page cache, as the raw runs do
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        read(manager);
        total += seconds(start);
        ++runs;
    }
    double raw = sqliteCommand(f.storePath, rawSQL, 5);
    ratios[name] = {total / double(runs), raw};
    state.counters["ratio"] = raw > 0 ? total / double(runs) / raw : 0;
}

void BM_Open(benchmark::State& state) {
    auto& f = fixture();
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        LocalDBManager manager(std::make_unique<CoreDataStack>("Corvane", f.storePath));
        benchmark::DoNotOptimize(manager.countRecords(MediaItemEntity::fetchRequest(), "count "));
        total += seconds(start);
        ++runs;
    }
    // The command's whole run: it opens the file and counts.
    auto start = Clock::now();
    std::string cmd = "sqlite3 '" + f.storePath + "' 'SELECT count(*) FROM MediaItemEntity' > /dev/null";
    for (int i = 0; i < 5; ++i)
        if (std::system(cmd.c_str()) != 0) break;
    ratios["open and count"] = {total / double(runs), seconds(start) / 5};
}

void BM_ItemsOfASource(benchmark::State& state) {
    auto source = fixture().sources[3];
    measure(
        state, "items of a source (5 000 rows)",
        [&](LocalDBManager& m) {
            auto r = MediaItemEntity::fetchRequest();
            r.predicate = LocalDBManager::visible({NSPredicate::equal("fileSourceID", source)});
            auto rows = m.fetchRecords<ItemRecord>(r, "Could not fetch MediaItems by file source id ", toRecord);
            benchmark::DoNotOptimize(rows);
        },
        "SELECT t.pk, t.* FROM MediaItemEntity t WHERE t.isEnable = 1 AND t.isPrivacy = 0 AND t.fileSourceID = " +
            quote(source.uuidString()) + " ORDER BY t.pk;");
}

void BM_OneDetailRow(benchmark::State& state) {
    auto id = fixture().detailID;
    measure(
        state, "one detail row by id, with its title",
        [&](LocalDBManager& m) {
            auto r = MediaItemEntity::fetchRequest();
            r.predicate = NSPredicate::equal("id", id);
            auto row = m.fetchFirstRecord<std::string>(r, "Could not fetch MediaItem by id ",
                                                       [](NSManagedObject& o) -> std::optional<std::string> {
                                                           auto& item = static_cast<MediaItemEntity&>(o);
                                                           auto movie = item.movieInfo();
                                                           auto tv = item.tvInfo();
                                                           return movie ? movie->name() : tv ? tv->name() : item.path();
                                                       });
            benchmark::DoNotOptimize(row);
        },
        "SELECT t.*, (SELECT name FROM MovieInfoEntity WHERE pk = t.movieInfo), (SELECT name FROM TVInfoEntity "
        "WHERE pk = t.tvInfo) FROM MediaItemEntity t WHERE t.id = " +
            quote(id.uuidString()) + " LIMIT 1;");
}

void BM_NameSearch(benchmark::State& state) {
    measure(
        state, "name search (CONTAINS)",
        [&](LocalDBManager& m) {
            auto r = MediaItemEntity::fetchRequest();
            r.predicate = LocalDBManager::visible({NSPredicate::compare("fileName", NSComparison::contains, "matrix")});
            auto rows = m.fetchRecords<ItemRecord>(r, "Could not search MediaItems ", toRecord);
            benchmark::DoNotOptimize(rows);
        },
        "SELECT t.pk, t.* FROM MediaItemEntity t WHERE t.isEnable = 1 AND t.isPrivacy = 0 AND "
        "instr(t.fileName, 'matrix') > 0 ORDER BY t.pk;");
}

void BM_NameSearchFolded(benchmark::State& state) {
    // [cd] has no sqlite3-command counterpart (the folding function is the store's own): no ratio.
    auto& f = fixture();
    LocalDBManager manager(std::make_unique<CoreDataStack>("Corvane", f.storePath));
    for (auto _ : state) {
        auto r = MediaItemEntity::fetchRequest();
        r.predicate = LocalDBManager::visible({NSPredicate::compare(
            "fileName", NSComparison::contains, "MATRIX", NSCaseInsensitive | NSDiacriticInsensitive)});
        benchmark::DoNotOptimize(manager.fetchRecords<ItemRecord>(r, "x ", toRecord));
    }
}

BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ItemsOfASource)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OneDetailRow)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_NameSearch)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_NameSearchFolded)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nstore / sqlite3 (same SQL):\n");
    for (const auto& [name, times] : ratios)
        std::printf("  %-40s store %9.3f ms  sqlite3 %9.3f ms  ratio %5.2f\n", name.c_str(), times.first * 1e3,
                    times.second * 1e3, times.second > 0 ? times.first / times.second : 0.0);
    std::error_code ec;
    fs::remove_all(fixture().dir, ec);
    return 0;
}

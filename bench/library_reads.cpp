// Two library reads against the same SQL run through the SQLite C API in this process.
//
// A generated library (movies, and shows with seasons and episodes, 20 000 files) is written
// through the store. Then the detail page of a show and of a movie (fetchDisplayMediaItemDetail)
// and the name search (searchMediaItems) run through LocalDBManager, and the statements that
// read the same rows run on a plain connection to the same file: prepared once, stepped and
// read column by column into nothing. The figure is the ratio store / SQLite for each, printed
// at the end; the store's overhead should stay under 2x.

#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/DisplayMediaItemDetail.h"
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One file per movie and per episode: 10000 + 500 * 4 * 5 = 20000 files, half of them movies.
constexpr int kMovies = 10000, kShows = 500, kSeasons = 4, kEpisodes = 5;

// What the benchmarks share. showID and showTile must name the same show, and movieID and
// movieTile the same movie, because the store is asked by tile and the raw SQL by id; the ratio
// means something only when both read the same rows.
struct Fixture {
    fs::path dir;
    std::string storePath;
    std::unique_ptr<LocalDBManager> manager;
    DisplayMediaItem showTile, movieTile;
    UUID showID, movieID;
};

// The function-local static builds the library on the first call and hands the same object to
// later callers. The benchmarks call this before their measured loop, so the build is not part of
// a figure. The inner f hides the static one until the lambda returns.
Fixture& fixture() {
    static Fixture f = [] {
        Fixture f;
        f.dir = fs::temp_directory_path() / "lumora-library-reads";
        // A folder left by an interrupted run would otherwise add its rows to the new ones and
        // change the amounts read.
        fs::remove_all(f.dir);
        fs::create_directories(f.dir);
        f.storePath = (f.dir / "Corvane.sqlite").string();
        f.manager = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>("Corvane", f.storePath));
        auto ctx = f.manager->managedContext();
        UUID source;
        UUID lastItem;
        // The code after this block reads lastItem and f.movieID, which the block fills through
        // references, so it depends on the block having ended by then.
        ctx->performAndWait([&] {
            // Makes one visible file with its technical row and returns it for the caller to
            // attach to a movie or show. It overwrites lastItem at each call, so after both loops
            // lastItem is the last episode of the last show.
            auto file = [&](const std::string& name, double age) {
                auto row = ctx->insertNew<MediaItemEntity>();
                lastItem = UUID();
                row->setId(lastItem);
                row->setFileName(name);
                row->setPath("/media/" + name);
                row->setRealPath("/media/" + name);
                row->setFileSourceID(source);
                row->setFileSourceProviderType(std::string("SMB"));
                row->setIsEnable(true);
                // A larger age gives an older file. Movie m has age m, so movie 0 is the newest;
                // the spread of dates gives the search's newest-first order real sorting to do.
                row->setFileCreateDate(Date(1.7e9 - age));
                auto info = ctx->insertNew<MediaInfoEntity>();
                info->setId(UUID());
                info->setName(name);
                // Ties the technical row to its file. The raw statements follow this link from the
                // other side, as MediaInfoEntity.mediaItem = MediaItemEntity.pk.
                row->setLocalInfo(info);
                return row;
            };
            for (int m = 0; m < kMovies; ++m) {
                auto movie = ctx->insertNew<MovieInfoEntity>();
                // Overwritten on each pass, so the benchmark reads the last movie, "Movie 9999".
                // f.showID below works the same way and ends on "Series 499".
                f.movieID = UUID();
                movie->setId(f.movieID);
                movie->setTmdbID(m + 1);
                movie->setName("Movie " + std::to_string(m));
                auto row = file("movie-" + std::to_string(m) + ".mkv", m);
                row->setType(std::string("Movie"));
                row->setMovieInfo(movie);
            }
            for (int s = 0; s < kShows; ++s) {
                auto show = ctx->insertNew<TVInfoEntity>();
                f.showID = UUID();
                show->setId(f.showID);
                // Show ids start at 100000, clear of the movies' 1 to 10000.
                show->setTmdbID(100000 + s);
                show->setName("Series " + std::to_string(s));
                for (int season = 1; season <= kSeasons; ++season) {
                    auto seasonRow = ctx->insertNew<TVSeasonInfoEntity>();
                    seasonRow->setId(UUID());
                    seasonRow->setSeasonNumber(season);
                    for (int e = 1; e <= kEpisodes; ++e) {
                        auto ep = ctx->insertNew<TVEpisodeInfoEntity>();
                        ep->setId(UUID());
                        ep->setEpisodeNumber(e);
                        ep->setName("Episode " + std::to_string(e));
                        seasonRow->addEpisodesObject(ep);
                        // The last file is series-499-s4e5.mkv with age 499 * 100 + 4 * 10 + 5 =
                        // 49945. Season and episode add at most 45, so ages never repeat between
                        // shows.
                        auto row = file("series-" + std::to_string(s) + "-s" + std::to_string(season) + "e" +
                                            std::to_string(e) + ".mkv",
                                        s * 100 + season * 10 + e);
                        row->setType(std::string("TV"));
                        row->setSeasonNumber(season);
                        row->setEpisodeNumber(e);
                        // Each episode file points at the show itself and carries its season and
                        // episode as plain numbers; it has no link to the episode row made above.
                        row->setTvInfo(show);
                    }
                    show->addSeasonsObject(seasonRow);
                }
            }
        });
        // The raw connection opens the file on its own and sees only saved rows, so a failed save
        // ends the program instead of giving figures for an empty library.
        if (!f.manager->coreDataStack().saveContext()) std::abort();
        // lastItem was made in the final pass of the show loop, the same pass that set f.showID,
        // so this tile belongs to that show.
        f.showTile = **f.manager->fetchDisplayMediaItem(lastItem, true, MediaType::TV);
        // Each movie was given exactly one file, so the front item is the movie's only one.
        auto movieFile = f.manager->fetchMediaItemsMovieID(f.movieID);
        f.movieTile = **f.manager->fetchDisplayMediaItem(movieFile->front().id, false, MediaType::TV);
        return f;
    }();
    return f;
}

// A plain connection that runs statements and reads every column of every row.
class RawReader {
public:
    // Read-only, so the reference cannot change the file the store is working on.
    explicit RawReader(const std::string& path) { sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr); }
    // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
    // statements.
    ~RawReader() {
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }
    // Rows read; the text of the first column of each row goes to `keys` when asked.
    size_t run(const std::string& sql, const std::vector<std::string>& params, std::vector<std::string>* keys = nullptr) {
        // A new SQL text inserts a null pointer, which the next line fills through the reference;
        // later calls with the same text find the prepared statement. The cache is keyed by the
        // exact text, so values belong in params and not in the string.
        sqlite3_stmt*& stmt = statements_[sql];
        if (!stmt && sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "prepare failed: %s\n%s\n", sqlite3_errmsg(db_), sql.c_str());
            std::abort();
        }
        // SQLite refuses new bindings on a statement that has been stepped and not reset. A reset
        // keeps the old bindings, so each call has to pass a value for each parameter of the
        // statement.
        sqlite3_reset(stmt);
        // SQLite numbers parameters from 1, hence i + 1. SQLITE_TRANSIENT makes it copy the text.
        for (size_t i = 0; i < params.size(); ++i)
            sqlite3_bind_text(stmt, int(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
        size_t rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++rows;
            int columns = sqlite3_column_count(stmt);
            // Asking for text makes SQLite convert numeric columns too, and DoNotOptimize keeps
            // the compiler from dropping a read whose result goes nowhere.
            for (int c = 0; c < columns; ++c) benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
            // The first column must not be NULL when keys are wanted, since a string is built
            // straight from the pointer. The two callers that pass keys select pk first for this.
            if (keys) keys->emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
        return rows;
    }

private:
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
};

// Filled by the benchmark functions and read by main after they have run. The map sorts by name,
// so the table is printed in alphabetical order and not in order of running; running a benchmark
// again replaces its entry.
std::map<std::string, std::pair<double, double>> timings; // name -> (store, raw) seconds per call

// Returns the mean wall-clock time of one call in seconds; repeat must be above zero. The first
// call's one-time costs, such as preparing statements, are spread over all the repeats.
template <class F>
double perCall(F body, int repeat) {
    auto start = Clock::now();
    for (int i = 0; i < repeat; ++i) body();
    return std::chrono::duration<double>(Clock::now() - start).count() / repeat;
}

// The rows a show's detail page reads: the tile's own file; the show with its credits and
// genres, its files' season numbers, its seasons with their credits and episodes (with theirs);
// its visible files in order; and the current season's files with their technical rows.
void rawShowDetail(RawReader& raw, const std::string& showID, const std::string& fileID) {
    raw.run("SELECT * FROM MediaItemEntity WHERE id = ?", {fileID});
    raw.run("SELECT * FROM TVInfoEntity WHERE id = ?", {showID});
    raw.run("SELECT c.*, p.* FROM CreditInfoEntity c JOIN TVInfoEntity t ON c.tv = t.pk LEFT JOIN PersonInfoEntity p "
            "ON c.person = p.pk WHERE t.id = ? ORDER BY c.tv_pos",
            {showID});
    raw.run("SELECT g.* FROM GenresInfoEntity_tvs j JOIN GenresInfoEntity g ON g.pk = j.a JOIN TVInfoEntity t ON "
            "t.pk = j.b WHERE t.id = ? ORDER BY j.a_pos",
            {showID});
    // The page needs just the season numbers here, so one column is read; whole file rows come in
    // the last two statements.
    raw.run("SELECT m.seasonNumber FROM MediaItemEntity m JOIN TVInfoEntity t ON m.tvInfo = t.pk WHERE t.id = ? "
            "ORDER BY m.tvInfo_pos",
            {showID});
    std::vector<std::string> seasons;
    // pk is selected once more in front of s.* so that column 0 is the key collected for the loop
    // below.
    raw.run("SELECT s.pk, s.* FROM TVSeasonInfoEntity s JOIN TVInfoEntity t ON s.tv = t.pk WHERE t.id = ? "
            "ORDER BY s.tv_pos",
            {showID}, &seasons);
    // Seasons and episodes are read key by key, not in one large join. With 4 seasons of 5
    // episodes this is 4 * (1 + 1 + 5) = 28 statement runs, and 36 for the whole page, from only
    // 11 prepared statements.
    for (const auto& season : seasons) {
        raw.run("SELECT c.* FROM CreditInfoEntity_tvSeason j JOIN CreditInfoEntity c ON c.pk = j.a WHERE j.b = ? "
                "ORDER BY j.a_pos",
                {season});
        std::vector<std::string> episodes;
        raw.run("SELECT pk, * FROM TVEpisodeInfoEntity WHERE season = ? ORDER BY season_pos", {season}, &episodes);
        for (const auto& episode : episodes)
            raw.run("SELECT c.* FROM CreditInfoEntity_tvEpisode j JOIN CreditInfoEntity c ON c.pk = j.a WHERE "
                    "j.b = ? ORDER BY j.a_pos",
                    {episode});
    }
    raw.run("SELECT m.* FROM MediaItemEntity m JOIN TVInfoEntity t ON m.tvInfo = t.pk WHERE t.id = ? AND "
            "m.isEnable = 1 AND m.isPrivacy = 0 ORDER BY m.seasonNumber, m.episodeNumber, m.fileName",
            {showID});
    // The season is fixed at 1 in the text, which gives five files for a show of this library.
    raw.run("SELECT m.*, i.* FROM MediaItemEntity m JOIN TVInfoEntity t ON m.tvInfo = t.pk LEFT JOIN "
            "MediaInfoEntity i ON i.mediaItem = m.pk WHERE t.id = ? AND m.seasonNumber = 1",
            {showID});
}

// The rows a movie's detail page reads: its visible files in order with their technical and
// side-file rows, and the movie with its collection, genres and credits.
void rawMovieDetail(RawReader& raw, const std::string& movieID) {
    // The left joins keep a file that lacks side rows. This library writes no Local* rows, so
    // those columns come back NULL but are still read.
    raw.run("SELECT m.*, i.*, lm.*, lt.*, le.*, ls.* FROM MediaItemEntity m JOIN MovieInfoEntity mv ON "
            "m.movieInfo = mv.pk LEFT JOIN MediaInfoEntity i ON i.mediaItem = m.pk LEFT JOIN LocalMovieInfoEntity lm "
            "ON m.localMovieInfo = lm.pk LEFT JOIN LocalTVInfoEntity lt ON m.localTVInfo = lt.pk LEFT JOIN "
            "LocalTVEpisodeInfoEntity le ON m.localTVEpisodeInfo = le.pk LEFT JOIN LocalTVSeasonInfoEntity ls ON "
            "m.localTVSeasonInfo = ls.pk WHERE mv.id = ? AND m.isEnable = 1 AND m.isPrivacy = 0 ORDER BY m.fileName",
            {movieID});
    raw.run("SELECT mv.*, c.* FROM MovieInfoEntity mv LEFT JOIN MovieCollectionInfoEntity c ON mv.collection = c.pk "
            "WHERE mv.id = ?",
            {movieID});
    // In the join table, a holds the genre's key and b the movie's; a_pos gives the order of the
    // genres within the movie.
    raw.run("SELECT g.* FROM GenresInfoEntity_movies j JOIN GenresInfoEntity g ON g.pk = j.a JOIN MovieInfoEntity mv "
            "ON mv.pk = j.b WHERE mv.id = ? ORDER BY j.a_pos",
            {movieID});
    raw.run("SELECT c.*, p.* FROM CreditInfoEntity c JOIN MovieInfoEntity mv ON c.movie = mv.pk LEFT JOIN "
            "PersonInfoEntity p ON c.person = p.pk WHERE mv.id = ? ORDER BY c.movie_pos",
            {movieID});
}

// The name search: six name conditions over visible files, newest first, then the people.
// instr(lower()) stands for the store's case- and diacritic-folded containment.
void rawSearch(RawReader& raw, const std::string& key) {
    // ?1 is numbered so that one bound value serves both places in a condition; two plain ? marks
    // would need two values. A NULL name makes instr return NULL, which counts as no match.
    const char* conditions[] = {
        "instr(lower(m.fileName), lower(?1))",
        "instr(lower(mv.name), lower(?1)) OR instr(lower(mv.originalName), lower(?1))",
        "instr(lower(lm.name), lower(?1)) OR instr(lower(lm.originalName), lower(?1))",
        "instr(lower(c.name), lower(?1))",
        "instr(lower(t.name), lower(?1)) OR instr(lower(t.originalName), lower(?1))",
        "instr(lower(lt.name), lower(?1)) OR instr(lower(lt.originalName), lower(?1))",
    };
    // Each condition runs as a statement of its own over all visible files. The parentheses
    // matter: AND binds tighter than OR, so without them the second half of an OR would let hidden
    // files through.
    for (const char* condition : conditions)
        raw.run(std::string("SELECT m.*, i.name, mv.name, t.name FROM MediaItemEntity m "
                            "LEFT JOIN MovieInfoEntity mv ON m.movieInfo = mv.pk "
                            "LEFT JOIN MovieCollectionInfoEntity c ON mv.collection = c.pk "
                            "LEFT JOIN TVInfoEntity t ON m.tvInfo = t.pk "
                            "LEFT JOIN MediaInfoEntity i ON i.mediaItem = m.pk "
                            "LEFT JOIN LocalMovieInfoEntity lm ON m.localMovieInfo = lm.pk "
                            "LEFT JOIN LocalTVInfoEntity lt ON m.localTVInfo = lt.pk "
                            "WHERE m.isEnable = 1 AND m.isPrivacy = 0 AND (") +
                    condition + ") ORDER BY m.fileCreateDate DESC",
                {key});
    raw.run("SELECT * FROM PersonInfoEntity WHERE instr(lower(name), lower(?)) ORDER BY name", {key});
}

void BM_ShowDetail(benchmark::State& state) {
    auto& f = fixture();
    // This loop gives the library's own report and also warms the store; the ratio comes from the
    // separate perCall runs below.
    for (auto _ : state) benchmark::DoNotOptimize(f.manager->fetchDisplayMediaItemDetail(f.showTile));
    RawReader raw(f.storePath);
    double store = perCall([&] { f.manager->fetchDisplayMediaItemDetail(f.showTile); }, 50);
    // Takes both ids from the fixture, as the show's rows are found by show id and the tile's own
    // file by file id.
    double sql = perCall([&] { rawShowDetail(raw, f.showID.uuidString(), f.showTile.mediaItemID.uuidString()); }, 50);
    timings["show detail page"] = {store, sql};
}

void BM_MovieDetail(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(f.manager->fetchDisplayMediaItemDetail(f.movieTile));
    RawReader raw(f.storePath);
    double store = perCall([&] { f.manager->fetchDisplayMediaItemDetail(f.movieTile); }, 200);
    double sql = perCall([&] { rawMovieDetail(raw, f.movieID.uuidString()); }, 200);
    timings["movie detail page"] = {store, sql};
}

// "series 49" matches Series 49 and Series 490 to 499, so 11 shows with 20 files each, 220 files.
// In the raw statements they are found through the show's name; the file names have a hyphen where
// the key has a space.
void BM_NameSearch(benchmark::State& state) {
    auto& f = fixture();
    auto search = [&] { f.manager->searchMediaItems("series 49", [](auto tiles, auto) { benchmark::DoNotOptimize(tiles); }); };
    for (auto _ : state) search();
    RawReader raw(f.storePath);
    double store = perCall(search, 5);
    double sql = perCall([&] { rawSearch(raw, "series 49"); }, 5);
    timings["name search"] = {store, sql};
}

// Fixed iteration counts stop the library from calling the function several times to find a count,
// which would repeat the perCall runs at the end of each body.
BENCHMARK(BM_ShowDetail)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MovieDetail)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_NameSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-20s %12s %12s %8s\n", "read", "store ms", "sqlite ms", "ratio");
    // Only benchmarks that ran have an entry, so a filter on the command line shortens the table.
    // Times are kept in seconds and printed in milliseconds.
    for (const auto& [name, t] : timings)
        std::printf("%-20s %12.3f %12.3f %7.2fx%s\n", name.c_str(), t.first * 1e3, t.second * 1e3, t.first / t.second,
                    t.first / t.second > 2 ? "  (over 2x)" : "");
    fs::remove_all(fixture().dir);
    return 0;
}

// The library store against the SQLite C API in the same process.
//
// A generated library of 50 000 media items (movies and 2 000 shows with seasons and
// episodes, credits, genres) is written through the store in one save. The C API writes the
// very rows that save left in the file (every table, read back first) into a fresh file with
// the store's schema: one prepared INSERT per table, one transaction. Then typical reads run
// through LocalDBManager and, on the same file, as the same SQL through prepared statements
// whose rows are read into the same records, only the columns a record holds, each by its type. The
// play-state write's C API side writes a page-for-page copy of that file. Each figure takes
// turns, store then C API or the reverse, over several runs; the summary's ratio is store / C
// API, the aim under 2x.

#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/PersonInfoEntity.h"
#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Sync/CloudPushChannel.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "bench/BenchRun.h"
#include "bench/BenchSummary.h"
#include "bench/SQLiteValue.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMovies = 30000, kShows = 2000, kSeasons = 2, kEpisodes = 5, kSources = 10;
constexpr int kItems = kMovies + kShows * kSeasons * kEpisodes; // 50 000
constexpr int kRuns = 3;

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- the C API side

using Value = SQLiteValue;
using Row = std::vector<Value>;

struct CloseDB {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using DB = std::unique_ptr<sqlite3, CloseDB>;
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

DB openDB(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    DB owned(db);
    // The store's connection settings.
    sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;",
                 nullptr, nullptr, nullptr);
    return owned;
}

Statement prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "library_store: prepare failed: %s\n", sqlite3_errmsg(db));
    return Statement(s);
}

void bindValue(sqlite3_stmt* s, int index, const Value& v) {
    if (auto i = std::get_if<int64_t>(&v))
        sqlite3_bind_int64(s, index, *i);
    else if (auto d = std::get_if<double>(&v))
        sqlite3_bind_double(s, index, *d);
    else if (auto t = std::get_if<std::string>(&v))
        sqlite3_bind_text(s, index, t->data(), static_cast<int>(t->size()), SQLITE_STATIC);
    else
        sqlite3_bind_null(s, index);
}

// Every row of every table of a store file, with the statements that make its schema.
struct Dump {
    std::vector<std::string> schema;
    std::vector<std::pair<std::string, std::vector<Row>>> tables; // in the file's order
    size_t rows = 0;
};

Dump dumpStore(const std::string& path) {
    Dump dump;
    DB db = openDB(path);
    std::vector<std::string> names;
    Statement master =
        prepare(db.get(), "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND name "
                          "NOT LIKE 'sqlite_%' ORDER BY type = 'table' DESC, rowid");
    while (sqlite3_step(master.get()) == SQLITE_ROW) {
        dump.schema.push_back(reinterpret_cast<const char*>(sqlite3_column_text(master.get(), 2)));
        if (std::string(reinterpret_cast<const char*>(sqlite3_column_text(master.get(), 0))) == "table")
            names.push_back(reinterpret_cast<const char*>(sqlite3_column_text(master.get(), 1)));
    }
    for (const auto& name : names) {
        Statement all = prepare(db.get(), "SELECT * FROM \"" + name + "\"");
        std::vector<Row> rows;
        int columns = sqlite3_column_count(all.get());
        while (sqlite3_step(all.get()) == SQLITE_ROW) {
            Row row;
            for (int i = 0; i < columns; ++i)
                row.push_back(columnValue(all.get(), i));
            rows.push_back(std::move(row));
        }
        dump.rows += rows.size();
        dump.tables.emplace_back(name, std::move(rows));
    }
    return dump;
}

// The dump's rows into a new file with the same schema: one prepared INSERT per table, one
// transaction. Seconds for the inserts and the commit.
double insertDump(const Dump& dump, const std::string& path) {
    fs::remove(path);
    DB db = openDB(path);
    for (const auto& sql : dump.schema)
        sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr);
    auto start = Clock::now();
    sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr);
    // The tables go in the file's order, not the links' order: keys are checked at the commit.
    sqlite3_exec(db.get(), "PRAGMA defer_foreign_keys = ON", nullptr, nullptr, nullptr);
    for (const auto& [name, rows] : dump.tables) {
        if (rows.empty()) continue;
        std::string marks;
        for (size_t i = 0; i < rows.front().size(); ++i)
            marks += i ? ", ?" : "?";
        Statement insert = prepare(db.get(), "INSERT INTO \"" + name + "\" VALUES (" + marks + ")");
        for (const auto& row : rows) {
            for (size_t i = 0; i < row.size(); ++i)
                bindValue(insert.get(), static_cast<int>(i + 1), row[i]);
            if (sqlite3_step(insert.get()) != SQLITE_DONE)
                std::fprintf(stderr, "library_store: insert into %s failed: %s\n", name.c_str(),
                             sqlite3_errmsg(db.get()));
            sqlite3_reset(insert.get());
        }
    }
    if (sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "library_store: commit failed: %s\n", sqlite3_errmsg(db.get()));
    return seconds(start);
}

// ---- the store side

struct Library {
    fs::path dir;
    std::string storePath;
    std::vector<UUID> sources;
    UUID detailID;
    Dump dump;
    std::vector<double> storeInsert, rawInsert;
};

// Writes the generated library through the store into `path`, in one save; seconds. The
// first run's file is the one the reads use: its middle item is the detail row.
double insertThroughStore(const std::string& path, Library& library, bool first) {
    fs::remove(path);
    LocalDBManager manager(std::make_unique<CoreDataStack>("Corvane", path));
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
            if (n == kItems / 2 && first) library.detailID = id;
            std::string path = "/library/" + std::to_string(n % kSources) + "/" + name;
            row->setId(id);
            row->setFileSourceID(library.sources[static_cast<size_t>(n % kSources)]);
            row->setPath(path);
            row->setRealPath(path);
            row->setFileName(name);
            row->setType(type);
            row->setIsEnable(true);
            row->setProgress(0.25);
            row->setCreateDate(Date(1.7e9 + n));
            return row;
        };
        int n = 0;
        for (int m = 0; m < kMovies; ++m) {
            auto movie = ctx->insertNew<MovieInfoEntity>();
            movie->setId(UUID());
            movie->setTmdbID(m);
            movie->setName("Movie " + std::to_string(m) + (m % 97 == 0 ? " Matrix" : ""));
            if (m % 10 == 0)
                movie->setBackdropImage(URL::string("https://image.example/" + std::to_string(m) + ".jpg"));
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
                    auto row = item(n++,
                                    "show." + std::to_string(s) + ".s" + std::to_string(season) + "e" +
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
    return seconds(start);
}

Library& library() {
    static Library* made = [] {
        auto* l = new Library;
        l->dir = fs::temp_directory_path() / ("lumora-bench-" + std::to_string(getpid()));
        fs::create_directories(l->dir);
        setenv("LUMORA_HOME", (l->dir / "home").c_str(), 1);
        // The play-state writes push to the cloud: to the run's own store, never the user's.
        setenv("LUMORA_CLOUD", (l->dir / "cloud").c_str(), 1);
        l->storePath = (l->dir / "Corvane.sqlite").string();
        for (int i = 0; i < kSources; ++i)
            l->sources.push_back(UUID());
        return l;
    }();
    return *made;
}

// Store and C API in turns; the first run's store file is the one the reads use.
void BM_Insert(benchmark::State& state) {
    Library& l = library();
    int run = 0;
    for (auto _ : state) {
        std::string store =
            run == 0 ? l.storePath : (l.dir / ("store-" + std::to_string(run) + ".sqlite")).string();
        std::string raw = (l.dir / ("raw-" + std::to_string(run) + ".sqlite")).string();
        if (run % 2 == 0) {
            l.storeInsert.push_back(insertThroughStore(store, l, run == 0));
            if (run == 0) l.dump = dumpStore(l.storePath);
            l.rawInsert.push_back(insertDump(l.dump, raw));
        } else {
            l.rawInsert.push_back(insertDump(l.dump, raw));
            l.storeInsert.push_back(insertThroughStore(store, l, false));
        }
        state.SetIterationTime(l.storeInsert.back());
        ++run;
    }
    state.counters["rows"] = static_cast<double>(l.dump.rows);
    state.counters["store_s"] = bench::median(l.storeInsert);
    state.counters["capi_s"] = bench::median(l.rawInsert);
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

// The C API's reading of "SELECT t.pk, t.* ...": only the record's columns are read out, as a
// user of the C API would.
std::vector<ItemRecord> rawItems(sqlite3_stmt* s, int pathColumn, int fileNameColumn, int progressColumn) {
    std::vector<ItemRecord> out;
    auto text = [s](int column) {
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, column)),
                           static_cast<size_t>(sqlite3_column_bytes(s, column)));
    };
    while (sqlite3_step(s) == SQLITE_ROW) {
        if (sqlite3_column_type(s, pathColumn) != SQLITE_TEXT) continue;
        ItemRecord record{text(pathColumn), std::nullopt, 0};
        if (sqlite3_column_type(s, fileNameColumn) == SQLITE_TEXT) record.fileName = text(fileNameColumn);
        if (sqlite3_column_type(s, progressColumn) != SQLITE_NULL)
            record.progress = sqlite3_column_double(s, progressColumn);
        out.push_back(std::move(record));
    }
    sqlite3_reset(s);
    return out;
}

int columnIndex(sqlite3_stmt* s, const std::string& name) {
    for (int i = 0; i < sqlite3_column_count(s); ++i)
        if (name == sqlite3_column_name(s, i)) return i;
    return -1;
}

// What a tile shows of a file's row and of its film or show, as a user of the C API reads it for
// a home row: the columns the tile is built from, each by its type, and no others.
struct TileRecord {
    std::string id;
    std::optional<std::string> cloudDriveFileID, contentHash, path, realPath, fileName, fileSourceID,
        tmdbSearchTitle, scrapperInfoType, titleID, title, backdropImage;
    int64_t type = 0, seasonNumber = -1, episodeNumber = -1, relatedTmdbTVID = -1;
    std::optional<int64_t> tmdbSearchYear;
    bool isScrapedFailed = false;
    double progress = 0;
    std::optional<double> createDate, updateDate, fileCreateDate, fileUpdateDate;
};

// The tile's columns in a statement of "SELECT t.pk, t.*, <film or show: id, name, backdropImage>...".
struct TileColumns {
    int id, cloudDriveFileID, contentHash, path, realPath, fileName, fileSourceID, tmdbSearchTitle,
        scrapperInfoType, type, seasonNumber, episodeNumber, relatedTmdbTVID, tmdbSearchYear, isScrapedFailed,
        progress, createDate, updateDate, fileCreateDate, fileUpdateDate;
    // The first of the (id, name, backdropImage) triples after the file's columns; `titles` of them.
    int firstTitle, titles;
};

int columnIndex(sqlite3_stmt* s, const std::string& name);

TileColumns tileColumns(sqlite3_stmt* s, int titles) {
    auto at = [s](const char* name) {
        int column = columnIndex(s, name);
        if (column < 0) {
            std::fprintf(stderr, "library_store: no column %s in the tile statement\n", name);
            std::abort();
        }
        return column;
    };
    return {at("id"), at("cloudDriveFileID"), at("contentHash"), at("path"), at("realPath"), at("fileName"),
            at("fileSourceID"), at("tmdbSearchTitle"), at("scrapperInfoType"), at("type"), at("seasonNumber"),
            at("episodeNumber"), at("relatedTmdbTVID"), at("tmdbSearchYear"), at("isScrapedFailed"), at("progress"),
            at("createDate"), at("updateDate"), at("fileCreateDate"), at("fileUpdateDate"),
            sqlite3_column_count(s) - 3 * titles, titles};
}

TileRecord readTile(sqlite3_stmt* s, const TileColumns& c) {
    auto text = [s](int column) -> std::optional<std::string> {
        if (sqlite3_column_type(s, column) == SQLITE_NULL) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, column)),
                           static_cast<size_t>(sqlite3_column_bytes(s, column)));
    };
    auto real = [s](int column) -> std::optional<double> {
        if (sqlite3_column_type(s, column) == SQLITE_NULL) return std::nullopt;
        return sqlite3_column_double(s, column);
    };
    auto integer = [s](int column, int64_t absent) {
        return sqlite3_column_type(s, column) == SQLITE_NULL ? absent : sqlite3_column_int64(s, column);
    };
    TileRecord tile;
    tile.id = text(c.id).value_or("");
    tile.cloudDriveFileID = text(c.cloudDriveFileID);
    tile.contentHash = text(c.contentHash);
    tile.path = text(c.path);
    tile.realPath = text(c.realPath);
    tile.fileName = text(c.fileName);
    tile.fileSourceID = text(c.fileSourceID);
    tile.tmdbSearchTitle = text(c.tmdbSearchTitle);
    tile.scrapperInfoType = text(c.scrapperInfoType);
    tile.type = integer(c.type, 0);
    tile.seasonNumber = integer(c.seasonNumber, -1);
    tile.episodeNumber = integer(c.episodeNumber, -1);
    tile.relatedTmdbTVID = integer(c.relatedTmdbTVID, -1);
    if (sqlite3_column_type(s, c.tmdbSearchYear) != SQLITE_NULL)
        tile.tmdbSearchYear = sqlite3_column_int64(s, c.tmdbSearchYear);
    tile.isScrapedFailed = integer(c.isScrapedFailed, 0) != 0;
    tile.progress = real(c.progress).value_or(0);
    tile.createDate = real(c.createDate);
    tile.updateDate = real(c.updateDate);
    tile.fileCreateDate = real(c.fileCreateDate);
    tile.fileUpdateDate = real(c.fileUpdateDate);
    // The film's triple when the file has one, else the show's.
    for (int k = 0; k < c.titles; ++k) {
        int first = c.firstTitle + 3 * k;
        if (sqlite3_column_type(s, first) == SQLITE_NULL) continue;
        tile.titleID = text(first);
        tile.title = text(first + 1);
        tile.backdropImage = text(first + 2);
        break;
    }
    return tile;
}

struct Comparison {
    std::string label;
    std::vector<double> store, raw;
    std::vector<double> settle; // seconds of each untimed settle
    size_t storeRows = 0, rawRows = 0;
};
std::map<std::string, Comparison> comparisons; // summary figure -> runs

// One run per iteration: `repeat` calls of each side, in turns, the mean per call. Both sides
// must find the same number of rows. `settle`, when given, runs after each store call outside
// the timed part: work the call handed to another queue ends before either side is timed again.
void compare(benchmark::State& state, const std::string& figure, const std::string& label, int repeat,
             const std::function<size_t(LocalDBManager&)>& store, const std::function<size_t()>& raw,
             const std::function<void()>& settle = {}) {
    Library& l = library();
    if (l.storeInsert.empty()) return state.SkipWithError("no library (run BM_Insert first)");
    LocalDBManager manager(std::make_unique<CoreDataStack>("Corvane", l.storePath));
    SyncCloudPushes::installOn(manager);
    Comparison& c = comparisons[figure];
    c.label = label;
    // Both warm their statements and the page cache first.
    c.storeRows = store(manager);
    if (settle) settle();
    c.rawRows = raw();
    int run = 0;
    for (auto _ : state) {
        auto timeStore = [&] {
            if (!settle) {
                auto start = Clock::now();
                for (int i = 0; i < repeat; ++i)
                    benchmark::DoNotOptimize(store(manager));
                c.store.push_back(seconds(start) / repeat);
                return;
            }
            double timed = 0;
            for (int i = 0; i < repeat; ++i) {
                auto start = Clock::now();
                benchmark::DoNotOptimize(store(manager));
                timed += seconds(start);
                auto settling = Clock::now();
                settle();
                c.settle.push_back(seconds(settling));
            }
            c.store.push_back(timed / repeat);
        };
        auto timeRaw = [&] {
            auto start = Clock::now();
            for (int i = 0; i < repeat; ++i)
                benchmark::DoNotOptimize(raw());
            c.raw.push_back(seconds(start) / repeat);
        };
        if (run++ % 2)
            timeRaw(), timeStore();
        else
            timeStore(), timeRaw();
        state.SetIterationTime(c.store.back());
    }
    if (c.storeRows != c.rawRows) state.SkipWithError("the store and the C API found different rows");
    state.counters["rows"] = static_cast<double>(c.storeRows);
    state.counters["ratio"] = bench::median(c.store) / bench::median(c.raw);
    if (!c.settle.empty()) state.counters["settle_ms"] = bench::median(c.settle) * 1e3;
}

sqlite3* readerDB() {
    static DB db = openDB(library().storePath);
    return db.get();
}

// A page-for-page copy of the store's file for the C API's writes. Two connections writing one
// file in turns each drop the pages they cached whenever the other has written, a cost no app
// with one connection pays; each side writes its own file instead.
sqlite3* writerDB() {
    static DB db = [] {
        std::string path = (library().dir / "capi-writes.sqlite").string();
        DB copy = openDB(path);
        sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", readerDB(), "main");
        if (!backup || sqlite3_backup_step(backup, -1) != SQLITE_DONE)
            std::fprintf(stderr, "library_store: copy for the C API's writes failed: %s\n",
                         sqlite3_errmsg(copy.get()));
        sqlite3_backup_finish(backup);
        return copy;
    }();
    return db.get();
}

const std::string kItemColumns = "SELECT t.pk, t.* FROM MediaItemEntity t";

void BM_ItemsOfASource(benchmark::State& state) {
    const UUID source = library().sources[3];
    static Statement s =
        prepare(readerDB(), kItemColumns + " WHERE t.isEnable = ? AND t.isPrivacy = ? AND t.fileSourceID = ? "
                                           "ORDER BY t.pk");
    compare(
        state, "store_items_of_source", "items of a source (5 000 rows)", 10,
        [&](LocalDBManager& m) {
            auto r = MediaItemEntity::fetchRequest();
            r.predicate = LocalDBManager::visible({NSPredicate::equal("fileSourceID", source)});
            return m.fetchRecords<ItemRecord>(r, "Could not fetch MediaItems by file source id ", toRecord)
                ->size();
        },
        [&] {
            std::string id = source.uuidString();
            sqlite3_bind_int64(s.get(), 1, 1);
            sqlite3_bind_int64(s.get(), 2, 0);
            sqlite3_bind_text(s.get(), 3, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
            return rawItems(s.get(), columnIndex(s.get(), "path"), columnIndex(s.get(), "fileName"),
                            columnIndex(s.get(), "progress"))
                .size();
        });
}

void BM_OneDetailRow(benchmark::State& state) {
    const UUID id = library().detailID;
    static Statement s =
        prepare(readerDB(), "SELECT t.pk, t.*, (SELECT name FROM MovieInfoEntity WHERE pk = t.movieInfo), "
                            "(SELECT name FROM TVInfoEntity WHERE pk = t.tvInfo) FROM MediaItemEntity t "
                            "WHERE t.id = ? LIMIT 1");
    compare(
        state, "store_detail_row", "one detail row by id, with its title", 2000,
        [&](LocalDBManager& m) {
            auto r = MediaItemEntity::fetchRequest();
            r.predicate = NSPredicate::equal("id", id);
            auto row = m.fetchFirstRecord<std::string>(
                r, "Could not fetch MediaItem by id ", [](NSManagedObject& o) -> std::optional<std::string> {
                    auto& item = static_cast<MediaItemEntity&>(o);
                    auto movie = item.movieInfo();
                    auto tv = item.tvInfo();
                    return movie ? movie->name() : tv ? tv->name() : item.path();
                });
            return size_t(row && *row ? 1 : 0);
        },
        [&] {
            std::string text = id.uuidString();
            sqlite3_bind_text(s.get(), 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
            // The title as the store picks it: the movie's name, else the show's, else the path.
            static const int path = columnIndex(s.get(), "path");
            const int movie = sqlite3_column_count(s.get()) - 2, show = movie + 1;
            size_t found = 0;
            while (sqlite3_step(s.get()) == SQLITE_ROW) {
                int column = sqlite3_column_type(s.get(), movie) == SQLITE_TEXT  ? movie
                             : sqlite3_column_type(s.get(), show) == SQLITE_TEXT ? show
                                                                                 : path;
                const unsigned char* title = sqlite3_column_text(s.get(), column);
                std::string name(title ? reinterpret_cast<const char*>(title) : "",
                                 static_cast<size_t>(sqlite3_column_bytes(s.get(), column)));
                benchmark::DoNotOptimize(name);
                found += !name.empty();
            }
            sqlite3_reset(s.get());
            return found;
        });
}

void BM_AllItems(benchmark::State& state) {
    static Statement s = prepare(readerDB(), kItemColumns + " ORDER BY t.pk");
    compare(
        state, "store_all_items", "all 50 000 items", 2,
        [&](LocalDBManager& m) {
            return m
                .fetchRecords<ItemRecord>(MediaItemEntity::fetchRequest(), "Could not fetch MediaItems ",
                                          toRecord)
                ->size();
        },
        [&] {
            return rawItems(s.get(), columnIndex(s.get(), "path"), columnIndex(s.get(), "fileName"),
                            columnIndex(s.get(), "progress"))
                .size();
        });
}

void BM_NameSearch(benchmark::State& state) {
    static Statement s = prepare(readerDB(), kItemColumns + " WHERE t.isEnable = ? AND t.isPrivacy = ? AND "
                                                            "instr(t.fileName, 'matrix') > 0 ORDER BY t.pk");
    compare(
        state, "name_search", "name search (CONTAINS)", 10,
        [&](LocalDBManager& m) {
            auto r = MediaItemEntity::fetchRequest();
            r.predicate =
                LocalDBManager::visible({NSPredicate::compare("fileName", NSComparison::contains, "matrix")});
            return m.fetchRecords<ItemRecord>(r, "Could not search MediaItems ", toRecord)->size();
        },
        [&] {
            sqlite3_bind_int64(s.get(), 1, 1);
            sqlite3_bind_int64(s.get(), 2, 0);
            return rawItems(s.get(), columnIndex(s.get(), "path"), columnIndex(s.get(), "fileName"),
                            columnIndex(s.get(), "progress"))
                .size();
        });
}

void BM_NameSearchFolded(benchmark::State& state) {
    // [cd] folds with the store's own SQL function: no C API counterpart, no ratio.
    LocalDBManager manager(std::make_unique<CoreDataStack>("Corvane", library().storePath));
    for (auto _ : state) {
        auto r = MediaItemEntity::fetchRequest();
        r.predicate = LocalDBManager::visible({NSPredicate::compare(
            "fileName", NSComparison::contains, "MATRIX", NSCaseInsensitive | NSDiacriticInsensitive)});
        benchmark::DoNotOptimize(manager.fetchRecords<ItemRecord>(r, "x ", toRecord));
    }
}

// ---- home rows, a genre group, a play-state batch

void BM_HomeRow(benchmark::State& state) {
    // Recently added: visible files of a source, newest first, one per title, the first 15. Both
    // sides pick the titles from ids first, in pages that grow until 15 are found (several files
    // share a title, so no single LIMIT fits), and then read the 15 tiles' rows.
    static Statement ids = prepare(
        readerDB(),
        "SELECT t.id, (SELECT m.id FROM MovieInfoEntity m WHERE m.pk = t.movieInfo), (SELECT c.id FROM "
        "MovieInfoEntity m JOIN MovieCollectionInfoEntity c ON c.pk = m.collection WHERE m.pk = "
        "t.movieInfo), (SELECT v.id FROM TVInfoEntity v WHERE v.pk = t.tvInfo) FROM MediaItemEntity t "
        "WHERE t.isEnable = 1 AND t.isPrivacy = 0 AND t.fileSourceID IS NOT NULL ORDER BY "
        "t.fileCreateDate DESC, t.pk LIMIT ? OFFSET ?");
    static Statement rows = prepare(
        readerDB(),
        "SELECT t.pk, t.*, m.id, m.name, m.backdropImage, v.id, v.name, v.backdropImage FROM "
        "MediaItemEntity t LEFT JOIN MovieInfoEntity m ON m.pk = t.movieInfo LEFT JOIN TVInfoEntity v "
        "ON v.pk = t.tvInfo WHERE t.id IN (SELECT value FROM json_each(?))");
    compare(
        state, "store_home_row", "home row: recently added, 15 tiles", 3,
        [&](LocalDBManager& m) {
            return m
                .fetchRecentlyAddedDisplayItems(15, false, MediaSortType::dateAdded,
                                                MediaSortOrderType::descending)
                .size();
        },
        [&] {
            std::set<std::string> titles;
            std::string list = "[";
            size_t picked = 0;
            auto text = [&](int column) { return reinterpret_cast<const char*>(sqlite3_column_text(ids.get(), column)); };
            for (int64_t limit = 64, offset = 0; picked < 15; offset += limit, limit *= 2) {
                sqlite3_bind_int64(ids.get(), 1, limit);
                sqlite3_bind_int64(ids.get(), 2, offset);
                int64_t stepped = 0;
                while (picked < 15 && sqlite3_step(ids.get()) == SQLITE_ROW) {
                    ++stepped;
                    // A collection's key first, then the movie's, then the show's.
                    const char* title = text(2) ? text(2) : text(1) ? text(1) : text(3);
                    if (title && !titles.emplace(title).second) continue;
                    list.append(picked++ ? ",\"" : "\"").append(text(0)).append("\"");
                }
                sqlite3_reset(ids.get());
                if (picked < 15 && stepped < limit) break;
            }
            list += "]";
            sqlite3_bind_text(rows.get(), 1, list.data(), static_cast<int>(list.size()), SQLITE_STATIC);
            static const TileColumns columns = tileColumns(rows.get(), 2);
            std::vector<TileRecord> tiles;
            while (sqlite3_step(rows.get()) == SQLITE_ROW) tiles.push_back(readTile(rows.get(), columns));
            benchmark::DoNotOptimize(tiles);
            sqlite3_reset(rows.get());
            return tiles.size();
        });
}

void BM_GenreGroup(benchmark::State& state) {
    // A genre's title count and its cover: the newest file with a backdrop.
    const std::string genre = "Genre 3";
    static Statement count = prepare(
        readerDB(),
        "SELECT COUNT(*) FROM (SELECT DISTINCT t.tvInfo, t.movieInfo FROM MediaItemEntity t WHERE "
        "t.isEnable = 1 AND t.isPrivacy = 0 AND t.fileSourceID IS NOT NULL AND (t.movieInfo IN (SELECT "
        "j.b FROM GenresInfoEntity_movies j JOIN GenresInfoEntity g ON g.pk = j.a WHERE g.name = ?1) OR "
        "t.tvInfo IN (SELECT j.b FROM GenresInfoEntity_tvs j JOIN GenresInfoEntity g ON g.pk = j.a WHERE "
        "g.name = ?1)))");
    static Statement cover = prepare(
        readerDB(),
        "SELECT t.pk, t.*, m.id, m.name, m.backdropImage FROM MediaItemEntity t LEFT JOIN MovieInfoEntity "
        "m ON m.pk = t.movieInfo LEFT JOIN TVInfoEntity v ON v.pk = t.tvInfo WHERE t.isEnable = 1 AND "
        "t.isPrivacy = 0 AND t.fileSourceID IS NOT NULL AND (t.movieInfo IN (SELECT j.b FROM "
        "GenresInfoEntity_movies j JOIN GenresInfoEntity g ON g.pk = j.a WHERE g.name = ?1) OR t.tvInfo "
        "IN (SELECT j.b FROM GenresInfoEntity_tvs j JOIN GenresInfoEntity g ON g.pk = j.a WHERE g.name = "
        "?1)) AND (m.backdropImage IS NOT NULL OR v.backdropImage IS NOT NULL) ORDER BY t.fileCreateDate "
        "DESC LIMIT 1");
    compare(
        state, "store_genre_group", "genre group: title count and cover", 5,
        [&](LocalDBManager& m) {
            return size_t(m.countTitlesGenre(genre)) + (m.fetchCoverItemGenre(genre) ? 1 : 0);
        },
        [&] {
            size_t found = 0;
            sqlite3_bind_text(count.get(), 1, genre.data(), static_cast<int>(genre.size()), SQLITE_STATIC);
            if (sqlite3_step(count.get()) == SQLITE_ROW)
                found += size_t(sqlite3_column_int64(count.get(), 0));
            sqlite3_reset(count.get());
            sqlite3_bind_text(cover.get(), 1, genre.data(), static_cast<int>(genre.size()), SQLITE_STATIC);
            static const TileColumns columns = tileColumns(cover.get(), 1);
            while (sqlite3_step(cover.get()) == SQLITE_ROW) {
                TileRecord tile = readTile(cover.get(), columns);
                benchmark::DoNotOptimize(tile);
                ++found;
            }
            sqlite3_reset(cover.get());
            return found;
        });
}

void BM_PlayStateBatch(benchmark::State& state) {
    // 500 items marked at one progress in one batch (not finished: no next-episode step). Like
    // every play-state write of the app, the store's queues a cloud push of the items; sync is
    // on, as a user's default has it, against the run's own cloud store. The caller waits for the
    // batch and the queueing, and that is what is timed: the push reads the items and sends them
    // later on the push queue, which sync_push times against the cloud layer. Here each push
    // ends, untimed (settle_ms), before either side runs again, so that neither is timed while
    // it holds the store's context or a core.
    static std::vector<UUID> ids = [] {
        std::vector<UUID> out;
        Statement s = prepare(readerDB(), "SELECT id FROM MediaItemEntity ORDER BY pk LIMIT 500");
        while (sqlite3_step(s.get()) == SQLITE_ROW)
            out.push_back(*UUID::fromString(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0))));
        return out;
    }();
    static Statement update =
        prepare(writerDB(), "UPDATE MediaItemEntity SET updateDate = ?, progress = ?, watched = "
                            "? WHERE id IN (SELECT value FROM json_each(?))");
    compare(
        state, "store_play_state_500", "play state of 500 items (one batch)", 5,
        [&](LocalDBManager& m) { return m.updateMediaItemsProgress(ids, 0.5) ? ids.size() : 0; },
        [&] {
            std::string list = "[";
            for (size_t i = 0; i < ids.size(); ++i)
                list += (i ? ",\"" : "\"") + ids[i].uuidString() + "\"";
            list += "]";
            sqlite3_bind_double(update.get(), 1, Date::now().timeIntervalSince1970());
            sqlite3_bind_double(update.get(), 2, 0.5);
            sqlite3_bind_int64(update.get(), 3, 0);
            sqlite3_bind_text(update.get(), 4, list.data(), static_cast<int>(list.size()), SQLITE_STATIC);
            bool done = sqlite3_step(update.get()) == SQLITE_DONE;
            size_t changed = done ? size_t(sqlite3_changes(writerDB())) : 0;
            sqlite3_reset(update.get());
            return changed;
        },
        [] { CloudPushChannel::shared().waitUntilIdle(); });
}

BENCHMARK(BM_Insert)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemsOfASource)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneDetailRow)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllItems)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameSearch)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeRow)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenreGroup)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayStateBatch)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameSearchFolded)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (!bench::runBenchmarks(argc, argv)) return 1;
    Library& l = library();
    std::printf("\nstore / SQLite C API in process (medians of %d runs in turns):\n", kRuns);
    if (!l.storeInsert.empty()) {
        std::printf("  %-40s store %9.3f ms  C API %9.3f ms  (%zu rows)\n", "insert 50 000 items (one save)",
                    bench::median(l.storeInsert) * 1e3, bench::median(l.rawInsert) * 1e3, l.dump.rows);
        bench::summaryRow("store_insert_50k", l.storeInsert, l.rawInsert, "s");
    }
    for (const auto& [figure, c] : comparisons) {
        std::printf("  %-40s store %9.3f ms  C API %9.3f ms  (%zu rows)\n", c.label.c_str(),
                    bench::median(c.store) * 1e3, bench::median(c.raw) * 1e3, c.storeRows);
        if (figure.rfind("store_", 0) == 0) {
            bool micro = figure == "store_detail_row";
            std::vector<double> store = c.store, raw = c.raw;
            for (auto* v : {&store, &raw})
                for (double& x : *v)
                    x *= micro ? 1e6 : 1e3;
            bench::summaryRow(figure, store, raw, micro ? "us" : "ms");
        }
    }
    std::error_code ec;
    fs::remove_all(l.dir, ec);
    return 0;
}

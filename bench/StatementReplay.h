#pragma once
// The store's statements recorded as its connection steps them, with their bound values
// (SQLite's statement trace), and replayed in the same order on a plain connection to the same
// file: the C API side of the home screen benchmarks. Include it in one source of a program
// only: it stands its own sqlite3_open_v2 before SQLite's (the program needs ENABLE_EXPORTS).
//
// The replay reads of each row what a C API user building the app's records would: the
// columns of the tables the records are made from that the records hold, each by its stored
// type, and every column that is no table's (keys, counts, computed values).

#include "Platform/CoreData/TextFolding.h"

#include <dlfcn.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace bench {

inline std::mutex recordedMutex;
inline std::vector<std::string> recorded;
inline std::atomic<bool> recording{false};
inline size_t skippedWrites = 0;
// The store file whose statements are recorded: other connections open while recording (the
// cloud store a save's push reads) are not the store's and are left out. Set before recording.
inline std::string recordedStoreFile;

// Recording is untimed: the path is compared for each statement rather than kept per
// connection, whose handle a later connection may reuse.
inline bool isRecordedStore(sqlite3* db) {
    if (recordedStoreFile.empty()) return true;
    const char* file = sqlite3_db_filename(db, "main");
    if (!file || !*file) return false;
    std::error_code ec;
    return std::filesystem::weakly_canonical(file, ec) == std::filesystem::weakly_canonical(recordedStoreFile, ec);
}

inline int traceStatement(unsigned type, void*, void* statement, void*) {
    if (type != SQLITE_TRACE_STMT || !recording.load()) return 0;
    auto* stmt = static_cast<sqlite3_stmt*>(statement);
    if (!isRecordedStore(sqlite3_db_handle(stmt))) return 0;
    char* expanded = sqlite3_expanded_sql(stmt);
    if (!expanded) return 0;
    std::string sql(expanded);
    sqlite3_free(expanded);
    std::lock_guard lock(recordedMutex);
    if (sqlite3_stmt_readonly(stmt))
        recorded.push_back(std::move(sql));
    else
        ++skippedWrites;
    return 0;
}

// The statements recorded so far, the record emptied.
inline std::vector<std::string> takeRecorded() {
    std::lock_guard lock(recordedMutex);
    return std::exchange(recorded, {});
}

} // namespace bench

// Every connection this process opens gets the statement trace (only the store's is open while
// recording): the store's own SQL, with its bound values, is what the C API side replays.
extern "C" int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs) {
    using Open = int (*)(const char*, sqlite3**, int, const char*);
    static Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "sqlite3_open_v2"));
    int rc = real(filename, db, flags, vfs);
    if (rc == SQLITE_OK && *db) sqlite3_trace_v2(*db, SQLITE_TRACE_STMT, bench::traceStatement, nullptr);
    return rc;
}

namespace bench {

// Per table, the columns the app's records hold of its rows (their keys included). A table
// not named is read whole.
using RecordColumns = std::map<std::string, std::set<std::string>>;

// What the home screen's tiles are built from: a file's own fields, its title records' (movie,
// show, collection, side-file records), the season and episode a file of a show shows, genres,
// the media info and the side-file pictures.
inline const RecordColumns& tileRecordColumns() {
    static const RecordColumns columns = [] {
        const std::set<std::string> title{"pk",          "id",           "tmdbID",        "name",
                                          "overview",    "posterImage",  "backdropImage", "logoImage",
                                          "releaseDate", "voteAverage",  "certification", "originalCountry"};
        RecordColumns c;
        c["MediaItemEntity"] = {"pk",          "id",          "cloudDriveFileID", "contentHash",     "path",
                                "realPath",    "fileName",    "fileSourceID",     "tmdbSearchTitle", "scrapperInfoType",
                                "type",        "seasonNumber", "episodeNumber",   "relatedTmdbTVID", "tmdbSearchYear",
                                "isScrapedFailed", "progress", "watched",         "createDate",      "updateDate",
                                "fileCreateDate", "fileUpdateDate", "movieInfo",  "tvInfo",          "localMovieInfo",
                                "localTVInfo", "localTVSeasonInfo", "localTVEpisodeInfo"};
        c["MovieInfoEntity"] = title;
        c["MovieInfoEntity"].insert("collection");
        c["TVInfoEntity"] = title;
        c["MovieCollectionInfoEntity"] = {"pk", "id", "tmdbID", "name", "overview", "posterImage", "backdropImage"};
        c["LocalMovieInfoEntity"] = title;
        c["LocalMovieInfoEntity"].insert("genres");
        c["LocalTVInfoEntity"] = title;
        c["LocalTVInfoEntity"].insert("genres");
        c["TVSeasonInfoEntity"] = {"pk", "seasonNumber", "posterImage", "voteAverage", "releaseDate", "overview", "tv"};
        c["TVEpisodeInfoEntity"] = {"pk",          "episodeNumber", "name", "voteAverage",
                                    "releaseDate", "overview",      "season"};
        c["GenresInfoEntity"] = {"pk", "name"};
        c["MediaInfoEntity"] = {"pk", "name", "resolution", "duration", "mediaItem"};
        c["LocalScrapperFileInfoEntity"] = {"pk",          "id",           "localPath",         "imageType",
                                            "localTVInfo", "localTVSeasonInfo", "localTVEpisodeInfo"};
        return c;
    }();
    return columns;
}

class Replay {
public:
    // `record`: the columns to read (see RecordColumns); empty reads every column.
    Replay(const std::string& path, const std::vector<std::string>& statements, const RecordColumns& record = {}) {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        // The trace is for the store's connection only.
        sqlite3_trace_v2(db_, 0, nullptr, nullptr);
        // The store's folding function, which its case-insensitive conditions call.
        registerTextFolding(db_);
        for (const auto& sql : statements) {
            auto& stmt = prepared_[sql];
            if (!stmt && sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
                             SQLITE_OK) {
                std::fprintf(stderr, "bench: prepare failed: %s\n%s\n", sqlite3_errmsg(db_), sql.c_str());
                std::abort();
            }
            order_.push_back(stmt);
            if (!read_.count(stmt)) read_[stmt] = columnsToRead(stmt, record);
        }
    }
    ~Replay() {
        for (auto& [sql, stmt] : prepared_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }
    // Rows read.
    size_t run() {
        size_t rows = 0;
        std::vector<std::string> texts;
        for (auto* stmt : order_) {
            sqlite3_reset(stmt);
            const auto& columns = read_.at(stmt);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                // A record holds its own copy of each text.
                texts.clear();
                for (int c : columns) {
                    switch (sqlite3_column_type(stmt, c)) {
                    case SQLITE_INTEGER: numbers_ += double(sqlite3_column_int64(stmt, c)); break;
                    case SQLITE_FLOAT: numbers_ += sqlite3_column_double(stmt, c); break;
                    case SQLITE_TEXT:
                    case SQLITE_BLOB: {
                        auto bytes = static_cast<const char*>(sqlite3_column_blob(stmt, c));
                        texts.emplace_back(bytes ? bytes : "", size_t(sqlite3_column_bytes(stmt, c)));
                        break;
                    }
                    default: break;
                    }
                }
                textBytes_ += texts.empty() ? 0 : texts.back().size();
                ++rows;
            }
        }
        return rows;
    }
    // Of all runs: the sum of the numbers read and the size of each row's last text, which keeps
    // the reads from being left out.
    double numbersRead() const { return numbers_ + double(textBytes_); }
    size_t statements() const { return order_.size(); }

private:
    static std::vector<int> columnsToRead(sqlite3_stmt* stmt, const RecordColumns& record) {
        std::vector<int> out;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const char* table = sqlite3_column_table_name(stmt, c);
            const char* column = sqlite3_column_origin_name(stmt, c);
            auto held = table ? record.find(table) : record.end();
            if (held == record.end() || (column && held->second.count(column))) out.push_back(c);
        }
        return out;
    }

    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> prepared_;
    std::vector<sqlite3_stmt*> order_;
    std::map<sqlite3_stmt*, std::vector<int>> read_;
    double numbers_ = 0;
    size_t textBytes_ = 0;
};

} // namespace bench

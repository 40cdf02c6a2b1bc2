#include "Corvane_iOS/Database/JoinedTileRows.h"

#include "Corvane_iOS/Database/ColumnSnapshot.h"
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Platform/CoreData/ContextSelect.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace EntityRows {

CORVANE_COLUMN_SNAPSHOT(MediaItemRow, CORVANE_MEDIA_ITEM_FIELDS)
CORVANE_COLUMN_SNAPSHOT(MediaInfoRow, CORVANE_MEDIA_INFO_FIELDS)
CORVANE_COLUMN_SNAPSHOT(LocalMovieInfoRow, CORVANE_LOCAL_MOVIE_INFO_FIELDS)
CORVANE_COLUMN_SNAPSHOT(LocalTVInfoRow, CORVANE_LOCAL_TV_INFO_FIELDS)
CORVANE_COLUMN_SNAPSHOT(LocalTVEpisodeInfoRow, CORVANE_LOCAL_TV_EPISODE_INFO_FIELDS)
CORVANE_COLUMN_SNAPSHOT(LocalTVSeasonInfoRow, CORVANE_LOCAL_TV_SEASON_INFO_FIELDS)
CORVANE_COLUMN_SNAPSHOT(MovieInfoRow, CORVANE_MOVIE_INFO_FIELDS)
CORVANE_COLUMN_SNAPSHOT(MovieCollectionInfoRow, CORVANE_MOVIE_COLLECTION_INFO_FIELDS)
CORVANE_COLUMN_SNAPSHOT(GenresInfoRow, CORVANE_GENRES_INFO_FIELDS)

namespace {

NSError modelError(const std::string& what) {
    return NSError("LocalDBManager", 1, {{NSLocalizedDescriptionKey, "The store's model has no " + what}});
}

using Storage = NSRelationshipDescription::Storage;

// The SELECT list and joins of one statement, with the position of every column added.
class Select {
public:
    int add(const std::string& expression) {
        columns_ += (columns_.empty() ? "" : ", ") + expression;
        return count_++;
    }
    template <class Row> int addRow(const std::string& alias) {
        const int first = count_;
        for (const auto& name : Snapshot<Row>::columnNames()) add(alias + "." + quoted(name));
        return first;
    }
    // Joins the target of the to-one `r` of the rows under `from` as `alias`; the position of a
    // column that is not NULL exactly when the relationship is set. A one-to-one kept on the
    // other side takes that side's first row, as the row object's read does.
    Result<int> joinToOne(const NSRelationshipDescription& r, const std::string& from, const std::string& alias) {
        if (r.toMany || !r.destination) return modelError("to-one " + r.name);
        const std::string table = quoted(r.destination->name);
        if (r.storage == Storage::foreignKey) {
            joins_ += " LEFT JOIN " + table + " " + alias + " ON " + alias + ".pk = " + from + "." + quoted(r.name);
            return add(from + "." + quoted(r.name));
        }
        if (r.storage != Storage::inverseForeignKey || !r.inverse) return modelError("stored to-one " + r.name);
        const auto& inv = *r.inverse;
        joins_ += " LEFT JOIN " + table + " " + alias + " ON " + alias + ".pk = (SELECT pk FROM " + table + " WHERE " +
                  quoted(inv.name) + " = " + from + ".pk ORDER BY " +
                  (inv.positionColumn >= 0 ? quoted(inv.name + "_pos") + ", " : std::string()) + "pk LIMIT 1)";
        return add(alias + ".pk");
    }
    // True when the to-many `r` of the row under `from` has a member.
    Result<int> hasMembers(const NSRelationshipDescription& r, const std::string& from) {
        if (r.storage == Storage::joinTable)
            return add("EXISTS (SELECT 1 FROM " + quoted(r.joinTable) + " WHERE " + (r.joinSideA ? "a" : "b") +
                       " = " + from + ".pk)");
        if (r.storage == Storage::inverseForeignKey && r.inverse)
            return add("EXISTS (SELECT 1 FROM " + quoted(r.destination->name) + " WHERE " + quoted(r.inverse->name) +
                       " = " + from + ".pk)");
        return modelError("stored to-many " + r.name);
    }
    // The rows of `table` whose keys the JSON array bound first lists, in the array's order:
    // the array is the outer loop, so no sorter has to hold the wide rows.
    std::string sqlByKeys(const std::string& table, const std::string& alias) const {
        return "SELECT " + columns_ + " FROM json_each(?) k CROSS JOIN " + quoted(table) + " " + alias + joins_ +
               " WHERE " + alias + ".pk = k.value";
    }

private:
    std::string columns_, joins_;
    int count_ = 0;
};

const NSRelationshipDescription* relationship(const NSManagedObjectContext& context, const char* entity,
                                              const char* name) {
    const auto* e = context.model().entity(entity);
    return e ? e->relationship(name) : nullptr;
}

// Runs `each(sourceKey, statement)` for every member of the to-many `r` of the rows whose keys
// `sources` (a SELECT of one column, with `params`) gives, each source's members in the
// relationship's order; the member's row key is column 1 and `memberColumns` (under the alias
// "m") follow it.
Status forEachMember(NSManagedObjectContext& context, const NSRelationshipDescription& r, const std::string& sources,
                     const std::vector<SQLValue>& params, const std::vector<std::string>& memberColumns,
                     const std::function<void(int64_t, const SQLiteStatement&)>& each) {
    std::string columns = "m.pk";
    for (const auto& c : memberColumns) columns += ", m." + quoted(c);
    const std::string table = quoted(r.destination->name);
    std::string sql;
    // The orders of the relationship's own read (positions drawn from one counter, then rows).
    if (r.storage == Storage::joinTable) {
        const std::string mine = r.joinSideA ? "a" : "b", theirs = r.joinSideA ? "b" : "a";
        sql = "SELECT j." + mine + ", " + columns + " FROM " + quoted(r.joinTable) + " j JOIN " + table +
              " m ON m.pk = j." + theirs + " WHERE j." + mine + " IN (" + sources + ") ORDER BY j." + mine + "_pos, j." +
              theirs;
    } else if (r.storage == Storage::inverseForeignKey && r.inverse) {
        const auto& inv = *r.inverse;
        sql = "SELECT m." + quoted(inv.name) + ", " + columns + " FROM " + table + " m WHERE m." + quoted(inv.name) +
              " IN (" + sources + ") ORDER BY " +
              (inv.positionColumn >= 0 ? "m." + quoted(inv.name + "_pos") + ", " : std::string()) + "m.pk";
    } else {
        return modelError("stored to-many " + r.name);
    }
    return selectEach(context, sql, params, [&](SQLiteStatement& s) {
        each(sqlInteger(s.column(0)), s);
        return true;
    });
}

} // namespace

Status forEachJoinedTileRow(LocalDBManager& store, NSManagedObjectContext& context, const NSPredicate& files,
                            const std::function<void(size_t, const MediaItemRow&)>& each) {
    const auto* items = context.model().entity(MediaItemEntity::entityName);
    if (!items) return modelError(MediaItemEntity::entityName);
    auto where = files.compile(*items, "t");
    if (!where) return where.error();
    auto toOne = [&](const char* name) { return items->relationship(name); };
    const auto *localInfo = toOne("localInfo"), *localMovie = toOne("localMovieInfo"), *localShow = toOne("localTVInfo"),
               *localEpisode = toOne("localTVEpisodeInfo"), *localSeason = toOne("localTVSeasonInfo"),
               *movie = toOne("movieInfo"), *show = toOne("tvInfo"), *images = toOne("localImagesList");
    const auto* collection = relationship(context, "MovieInfoEntity", "collection");
    const auto* genres = relationship(context, "MovieInfoEntity", "genres");
    const auto* members = relationship(context, "MovieCollectionInfoEntity", "movies");
    if (!localInfo || !localMovie || !localShow || !localEpisode || !localSeason || !movie || !show || !images ||
        !collection || !genres || !members || !images->toMany || movie->storage != Storage::foreignKey ||
        collection->storage != Storage::foreignKey)
        return modelError("tile relationships");

    Select select;
    const int pk = select.add("t.pk");
    const int keyPlace = select.add("k.key");
    const int item = select.addRow<MediaItemRow>("t");
    // Files whose snapshots need more than this statement gives are read as row objects.
    const int withShow = select.add("t." + quoted(show->name) + " IS NOT NULL");
    const auto withImages = select.hasMembers(*images, "t");
    if (!withImages) return withImages.error();
    struct Joined {
        int present = 0, first = 0;
    };
    auto join = [&]<class Row>(const NSRelationshipDescription& r, const std::string& from, const std::string& alias,
                               Row*) -> Result<Joined> {
        auto present = select.joinToOne(r, from, alias);
        if (!present) return present.error();
        return Joined{*present, select.addRow<Row>(alias)};
    };
    auto info = join(*localInfo, "t", "r_info", (MediaInfoRow*)nullptr);
    auto lMovie = join(*localMovie, "t", "r_lmovie", (LocalMovieInfoRow*)nullptr);
    auto lShow = join(*localShow, "t", "r_lshow", (LocalTVInfoRow*)nullptr);
    auto lEpisode = join(*localEpisode, "t", "r_lepisode", (LocalTVEpisodeInfoRow*)nullptr);
    auto lSeason = join(*localSeason, "t", "r_lseason", (LocalTVSeasonInfoRow*)nullptr);
    auto mv = join(*movie, "t", "r_movie", (MovieInfoRow*)nullptr);
    if (!info || !lMovie || !lShow || !lEpisode || !lSeason || !mv) return modelError("tile columns");
    const int moviePk = select.add("r_movie.pk");
    auto coll = join(*collection, "r_movie", "r_collection", (MovieCollectionInfoRow*)nullptr);
    if (!coll) return coll.error();
    const int collectionPk = select.add("r_collection.pk");
    const auto order = sqlExpressionForKeyPath(*items, "t", "fileCreateDate");
    if (!order) return order.error();
    // The selection's condition may be costly (a substring match): it runs once, for the keys of
    // the files, their movies and their collections, in the list's order; the other statements
    // read those keys.
    const std::string selectKeys = "SELECT t.pk, t." + quoted(movie->name) + ", r_movie." + quoted(collection->name) +
                                   " FROM " + quoted(items->name) + " t LEFT JOIN " +
                                   quoted(movie->destination->name) + " r_movie ON r_movie.pk = t." +
                                   quoted(movie->name) + " WHERE " + where->sql + " ORDER BY " + *order +
                                   " DESC, t.pk";
    const std::string sql = select.sqlByKeys(items->name, "t");
    auto jsonOf = [](const std::vector<int64_t>& keys) {
        std::string json = "[";
        for (int64_t key : keys) json += (json.size() > 1 ? "," : "") + std::to_string(key);
        return SQLValue(json + "]");
    };
    const std::string inKeys = "SELECT value FROM json_each(?)";

    // The lists first, for the movies and collections of the selected files: a snapshot is
    // handed on as soon as its row is read, so that a long list never holds them all.
    std::unordered_map<int64_t, std::vector<GenresInfoRow>> genresOf;
    struct Members {
        int64_t count = 0;
        std::vector<CollectionMovieImagesRow> images;
    };
    std::unordered_map<int64_t, Members> membersOf;
    std::vector<std::pair<size_t, int64_t>> objectRows;  // place and row key of the files read as objects
    Status status;
    context.readTogether([&] {
        std::vector<int64_t> fileKeys, movieKeys, collectionKeys;
        std::unordered_set<int64_t> seenMovies, seenCollections;
        status = selectEach(context, selectKeys, where->params, [&](SQLiteStatement& s) {
            fileKeys.push_back(sqlInteger(s.column(0)));
            if (SQLValue key = s.column(1); !isNull(key) && seenMovies.insert(sqlInteger(key)).second)
                movieKeys.push_back(sqlInteger(key));
            if (SQLValue key = s.column(2); !isNull(key) && seenCollections.insert(sqlInteger(key)).second)
                collectionKeys.push_back(sqlInteger(key));
            return true;
        });
        if (status || fileKeys.empty()) return;
        status = forEachMember(context, *genres, inKeys, {jsonOf(movieKeys)}, Snapshot<GenresInfoRow>::columnNames(),
                               [&](int64_t moviePkValue, const SQLiteStatement& s) {
                                   Snapshot<GenresInfoRow>::read(genresOf[moviePkValue].emplace_back(), s, 2);
                               });
        if (status) return;
        status = forEachMember(context, *members, inKeys, {jsonOf(collectionKeys)}, {"posterImage", "backdropImage"},
                               [&](int64_t collectionPkValue, const SQLiteStatement& s) {
                                   auto& held = membersOf[collectionPkValue];
                                   ++held.count;
                                   held.images.push_back({sqlURL(s.column(2)), sqlURL(s.column(3))});
                               });
        if (status) return;
        MediaItemRow row;
        status = selectEach(context, sql, {jsonOf(fileKeys)}, [&](SQLiteStatement& s) {
            const auto at = static_cast<size_t>(sqlInteger(s.column(keyPlace)));
            if (sqlBool(s.column(withShow)) || sqlBool(s.column(*withImages))) {
                objectRows.emplace_back(at, sqlInteger(s.column(pk)));
                return true;
            }
            row = MediaItemRow{};
            Snapshot<MediaItemRow>::read(row, s, item);
            auto take = [&]<class Row>(std::optional<Row>& into, const Joined& joined) {
                if (isNull(s.column(joined.present))) return;
                Snapshot<Row>::read(into.emplace(), s, joined.first);
            };
            take(row.localInfo, *info);
            take(row.localMovieInfo, *lMovie);
            take(row.localTVInfo, *lShow);
            take(row.localTVEpisodeInfo, *lEpisode);
            take(row.localTVSeasonInfo, *lSeason);
            take(row.movieInfo, *mv);
            if (row.movieInfo) {
                // Tiles show no credits; every movie lists its genres, if only none.
                auto found = genresOf.find(sqlInteger(s.column(moviePk)));
                row.movieInfo->genres = found == genresOf.end() ? std::vector<GenresInfoRow>{} : found->second;
                take(row.movieInfo->collection, *coll);
                if (auto& c = row.movieInfo->collection) {
                    auto held = membersOf.find(sqlInteger(s.column(collectionPk)));
                    c->moviesCount = held == membersOf.end() ? 0 : held->second.count;
                    if (held != membersOf.end()) c->movieImages = held->second.images;
                }
            }
            each(at, row);
            return true;
        });
        if (status || objectRows.empty()) return;
        std::vector<int64_t> objectKeys;
        for (const auto& [at, key] : objectRows) objectKeys.push_back(key);
        auto request = MediaItemEntity::fetchRequest();
        request.predicate = NSPredicate::sql("{self}.pk IN (SELECT value FROM json_each(?))", {jsonOf(objectKeys)});
        auto found = store.fetchEntities<MediaItemEntity>(request, "Could not fetch the media items of tiles ");
        if (!found) {
            status = found.error();
            return;
        }
        prefetchTiles(context, *found);
        std::unordered_map<int64_t, const MediaItemEntity*> byKey;
        for (const auto& entity : *found) byKey[entity->objectID().pk] = entity.get();
        for (const auto& [at, key] : objectRows)
            if (auto entity = byKey.find(key); entity != byKey.end()) each(at, tile(*entity->second));
    });
    return status;
}

FileTitle fileTitle(const MediaItemRow& row) {
    if (const auto& movie = row.movieInfo; movie && movie->id) {
        if (movie->collection && movie->collection->id) return {'c', *movie->collection->id};
        return {'m', *movie->id};
    }
    if (row.tvInfo && row.tvInfo->id) return {'s', *row.tvInfo->id};
    return {};
}

bool FirstFilePerTitle::keep(const FileTitle& title) {
    switch (title.kind) {
    case 'c': return collections_.insert(title.id).second;
    case 'm': return movies_.insert(title.id).second;
    case 's': return shows_.insert(title.id).second;
    }
    return true;
}

} // namespace EntityRows

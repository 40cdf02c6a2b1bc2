// Scraped metadata rows are stored once per TMDB key and shared by every title that names them:
// these find the stored row or insert one, inside the caller's block, and save nothing.

#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MovieCollectionInfoEntity.h"
#include "Corvane_iOS/Database/PersonInfoEntity.h"
#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"

#include <map>

namespace {

// A missing list and an empty one are treated alike: neither gives rows to look up.
template <class Record> bool hasItems(const std::optional<std::vector<Record>>& list) {
    return list && !list->empty();
}

// Rows by key: the stored ones first met, then the ones this call inserts, so that a key listed
// twice gives one row.
template <class Entity, class Key>
std::map<Key, std::shared_ptr<Entity>> byKey(const std::vector<std::shared_ptr<Entity>>& rows,
                                             Key (Entity::*key)() const) {
    // emplace leaves a key that is already present alone, so if two stored rows share a key, the
    // earlier one in the fetched list is used.
    std::map<Key, std::shared_ptr<Entity>> found;
    for (const auto& row : rows)
        found.emplace(((*row).*key)(), row);
    return found;
}

// A credit without a TMDB credit id is the same credit as one of its title's own when it names
// the same person in the same job and part.
bool sameUnkeyedCredit(const CreditInfoEntity& row, const MediaItemCreditInfo& credit) {
    // A row that has a TMDB credit id is matched by that id alone, never by its name.
    if (row.tmdbCreditID()) return false;
    auto person = row.person();
    // No person becomes an empty optional, so two credits without a person agree, while one with a
    // person and one without do not.
    std::optional<int64_t> rowPerson = person ? std::optional<int64_t>(person->tmdbID()) : std::nullopt;
    std::optional<int64_t> creditPerson =
        credit.personInfo ? std::optional<int64_t>(credit.personInfo->tmdbID) : std::nullopt;
    // The credit's job is always a value here, so a stored row without a job matches no credit.
    return row.name() == credit.name && row.characterName() == credit.characterName &&
           row.job() == std::optional<std::string>(rawValue(credit.job)) && rowPerson == creditPerson;
}

} // namespace

// The result has one row per given season, in the given order, so a season listed twice yields the
// same row twice. Stored rows are left untouched unless updateExisting is set; new ones are always
// filled and linked. A failed look-up at any level ends the call with its error, and rows already
// inserted or changed by then stay so in the context.
LocalDBManager::UpsertedRows<TVSeasonInfoEntity>
LocalDBManager::fetchOrInsertSeasonEntities(const std::vector<MediaItemTVSeasonInfo>& seasons,
                                            bool updateExisting) {
    std::vector<std::shared_ptr<TVSeasonInfoEntity>> out;
    if (seasons.empty()) return out;
    std::vector<int64_t> keys;
    for (const auto& s : seasons)
        keys.push_back(s.tmdbID);
    auto stored = fetchTVSeasonInfoEntities(keys);
    if (!stored) return stored.error();
    auto rows = byKey(*stored, &TVSeasonInfoEntity::tmdbID);
    for (const auto& season : seasons) {
        // The reference matters: an unknown key creates a null entry, and assigning to row below
        // fills the map itself. For the keys 7, 7 with nothing stored, the first pass inserts a
        // row and the second finds it.
        auto& row = rows[season.tmdbID];
        // Taken before row is assigned, since afterwards a new row can no longer be told from a
        // stored one.
        const bool inserted = !row;
        if (inserted) {
            row = managedContext_->insertNew<TVSeasonInfoEntity>();
            row->fill(season);
        } else if (updateExisting) {
            row->update(season);
        }
        if (inserted || updateExisting) {
            // When updating, the links are set even from empty lists, so the season ends up with
            // just the credits and episodes the record names. Otherwise only a list with entries
            // is set on a new row.
            const bool replace = updateExisting;
            std::vector<std::shared_ptr<CreditInfoEntity>> credits;
            if (hasItems(season.creditInfoList)) {
                // The season's present credits are passed along because credits without a key can
                // be matched only against them. They must therefore be read before setCredits
                // replaces them.
                auto list =
                    fetchOrInsertCreditEntities(*season.creditInfoList, updateExisting, row->credits());
                if (!list) return list.error();
                credits = std::move(*list);
            }
            std::vector<std::shared_ptr<TVEpisodeInfoEntity>> episodes;
            if (hasItems(season.episodeInfoList)) {
                // Episodes bring in their own credits and persons through the same call, under the
                // same updateExisting rule.
                auto list = fetchOrInsertEpisodeEntities(*season.episodeInfoList, updateExisting);
                if (!list) return list.error();
                episodes = std::move(*list);
            }
            if (replace || !credits.empty()) row->setCredits(credits);
            if (replace || !episodes.empty()) row->setEpisodes(episodes);
        }
        out.push_back(row);
    }
    return out;
}

// Works as the season look-up does, one level down: one fetch for all keys, then one row per given
// episode in the given order, with repeated keys sharing a row.
LocalDBManager::UpsertedRows<TVEpisodeInfoEntity>
LocalDBManager::fetchOrInsertEpisodeEntities(const std::vector<MediaItemTVEpisodeInfo>& episodes,
                                             bool updateExisting) {
    std::vector<std::shared_ptr<TVEpisodeInfoEntity>> out;
    if (episodes.empty()) return out;
    std::vector<int64_t> keys;
    for (const auto& e : episodes)
        keys.push_back(e.tmdbID);
    auto stored = fetchTVEpisodeInfoEntities(keys);
    if (!stored) return stored.error();
    auto rows = byKey(*stored, &TVEpisodeInfoEntity::tmdbID);
    for (const auto& episode : episodes) {
        auto& row = rows[episode.tmdbID];
        const bool inserted = !row;
        if (inserted) {
            row = managedContext_->insertNew<TVEpisodeInfoEntity>();
            row->fill(episode);
        } else if (updateExisting) {
            row->update(episode);
        }
        if (inserted || updateExisting) {
            std::vector<std::shared_ptr<CreditInfoEntity>> credits;
            if (hasItems(episode.creditInfoList)) {
                auto list =
                    fetchOrInsertCreditEntities(*episode.creditInfoList, updateExisting, row->credits());
                if (!list) return list.error();
                credits = std::move(*list);
            }
            // An update sets the credits even when the record has none, which empties the
            // episode's list. Without updateExisting, this is reached only for a new row, and an
            // empty list is not set.
            if (updateExisting || !credits.empty()) row->setCredits(credits);
        }
        out.push_back(row);
    }
    return out;
}

// The look-up has three outcomes: an error, which is passed on; a null pointer, meaning none is
// stored and a row is inserted; or the stored row, which is changed only when updateExisting is
// set.
Result<std::shared_ptr<MovieCollectionInfoEntity>>
LocalDBManager::fetchOrInsertMovieCollectionEntity(const MediaItemMovieCollectionInfo& collection,
                                                   bool updateExisting) {
    auto found = fetchMovieCollectionInfoEntity(collection.tmdbID);
    if (!found) return found.error();
    if (auto row = *found) {
        if (updateExisting) row->update(collection);
        return row;
    }
    auto row = managedContext_->insertNew<MovieCollectionInfoEntity>();
    row->fill(collection);
    return row;
}

// Genres have no nested rows, so each is settled in a single step. The returned list matches the
// given one in length and order, repeats included.
LocalDBManager::UpsertedRows<GenresInfoEntity>
LocalDBManager::fetchOrInsertGenreEntities(const std::vector<MediaItemGenresInfo>& genres,
                                           bool updateExisting) {
    std::vector<std::shared_ptr<GenresInfoEntity>> out;
    if (genres.empty()) return out;
    std::vector<int64_t> keys;
    for (const auto& g : genres)
        keys.push_back(g.tmdbID);
    auto stored = fetchGenresInfoEntities(keys);
    if (!stored) return stored.error();
    auto rows = byKey(*stored, &GenresInfoEntity::tmdbID);
    for (const auto& genre : genres) {
        // A reference into the map, so a row inserted for a new key is found again if the same
        // genre comes later in the list.
        auto& row = rows[genre.tmdbID];
        if (!row) {
            row = managedContext_->insertNew<GenresInfoEntity>();
            row->fill(genre);
        } else if (updateExisting) {
            // A record without a name or date says nothing about them: the stored ones stay.
            if (genre.updateDate) row->setUpdateDate(genre.updateDate);
            if (genre.name) row->setName(genre.name);
        }
        out.push_back(row);
    }
    return out;
}

// Credits with a TMDB id are looked up in the whole store, those without one only among
// ownCredits. Each given credit yields one entry, in order. The caller links the rows to its
// title, as nothing here does so.
LocalDBManager::UpsertedRows<CreditInfoEntity> LocalDBManager::fetchOrInsertCreditEntities(
    const std::vector<MediaItemCreditInfo>& credits, bool updateExisting,
    const std::vector<std::shared_ptr<CreditInfoEntity>>& ownCredits) {
    std::vector<std::shared_ptr<CreditInfoEntity>> out;
    if (credits.empty()) return out;
    std::vector<std::string> keys;
    for (const auto& c : credits)
        if (c.tmdbCreditID) keys.push_back(*c.tmdbCreditID);
    std::map<std::string, std::shared_ptr<CreditInfoEntity>> rows;
    // When no credit has a key, the store is not queried at all and every match must come from
    // ownCredits.
    if (!keys.empty()) {
        auto stored = fetchCreditInfoEntities(keys);
        if (!stored) return stored.error();
        for (const auto& row : *stored)
            if (auto key = row->tmdbCreditID()) rows.emplace(*key, row);
    }
    // Credits without a key are looked for only among the title's own, which no other title
    // shares: matching them library-wide would move one title's credit to another.
    std::vector<std::shared_ptr<CreditInfoEntity>> unkeyed;
    for (const auto& row : ownCredits)
        if (!row->tmdbCreditID()) unkeyed.push_back(row);

    for (const auto& credit : credits) {
        std::shared_ptr<CreditInfoEntity> row;
        if (credit.tmdbCreditID) {
            // This is a copy of the pointer, not a reference as in the other look-ups, because a
            // credit without a key has no map entry. A new row must therefore be put into the map
            // by hand below.
            row = rows[*credit.tmdbCreditID];
        } else {
            for (auto it = unkeyed.begin(); it != unkeyed.end(); ++it)
                if (sameUnkeyedCredit(**it, credit)) {
                    row = *it;
                    // Erasing invalidates the iterator, so the loop has to end right after it. If
                    // a title has one stored unkeyed credit and the list names it twice, the first
                    // record takes the stored row and the second inserts a new one.
                    unkeyed.erase(it); // one stored credit answers one record
                    break;
                }
        }
        const bool inserted = !row;
        if (inserted) {
            row = managedContext_->insertNew<CreditInfoEntity>();
            row->fill(credit);
            // Lets a later credit with the same id reuse this row. Rows inserted without an id are
            // not remembered, so equal unkeyed records do not merge with each other.
            if (credit.tmdbCreditID) rows[*credit.tmdbCreditID] = row;
        } else if (updateExisting) {
            row->update(credit);
        }
        // A credit that names no person leaves the row's link to its person as it is. A stored row
        // is relinked only when updateExisting is set.
        if ((inserted || updateExisting) && credit.personInfo) {
            auto person = fetchOrInsertPersonEntity(*credit.personInfo, updateExisting);
            if (!person) return person.error();
            row->setPerson(*person);
        }
        out.push_back(row);
    }
    return out;
}

// Looks up one person per call rather than a batch, so a person with several credits in a list is
// found again each time. With updateExisting set, each of those credits updates the row anew, and
// the last one is applied last.
Result<std::shared_ptr<PersonInfoEntity>>
LocalDBManager::fetchOrInsertPersonEntity(const MediaItemPersonInfo& person, bool updateExisting) {
    auto found = fetchPersonInfoEntity(person.tmdbID);
    if (!found) return found.error();
    if (auto row = *found) {
        if (updateExisting) row->update(person);
        return row;
    }
    // Inserted rows are in the context, so a later look-up of this call finds this one.
    auto row = managedContext_->insertNew<PersonInfoEntity>();
    row->fill(person);
    return row;
}

/*
 * Builds the genre, person and credit records of scraped metadata, either from a TMDB answer or
 * from a snapshot of a stored row, and converts them to and from JSON. The TMDB builders stamp the
 * record with the current time and keep the TMDB number apart from the record's own id. The row
 * builders carry over the stored id and dates, and return nothing for a row without id. A credit
 * builds its person through the person builder of the same origin, so a change there also reaches
 * the credits.
 */
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"

#include "Corvane_iOS/Model/ModelCoding.h"
#include "Corvane_iOS/Model/ModelSupport.h"

using ModelCoding::get;
using ModelCoding::put;

// The two dates come from separate clock readings and may differ slightly, so their equality is no
// sign of an untouched record. id does not derive from genre.id; match genres of TMDB by tmdbID.
MediaItemGenresInfo MediaItemGenresInfo::fromTmdbGenre(const TMDBGenres& genre) {
    MediaItemGenresInfo info;
    info.id = UUID();
    info.createDate = Date::now();
    info.updateDate = Date::now();
    info.name = genre.name;
    info.tmdbID = genre.id;
    return info;
}

// The check has to stay ahead of the dereference of row.id.
std::optional<MediaItemGenresInfo> MediaItemGenresInfo::fromEntity(const GenresInfoRow& row) {
    if (!row.id) return std::nullopt;
    MediaItemGenresInfo info;
    info.id = *row.id;
    info.createDate = row.createDate;
    info.updateDate = row.updateDate;
    info.name = row.name;
    info.tmdbID = row.tmdbID;
    return info;
}

// TMDB sends the person's facts inside the credit, so they are picked from there. personId is not
// checked here: the credit builder below calls this only for 1 or more.
MediaItemPersonInfo MediaItemPersonInfo::fromTmdbCredit(const TMDBCredit& credit) {
    MediaItemPersonInfo person;
    person.id = UUID();
    person.createDate = Date::now();
    person.updateDate = Date::now();
    person.name = credit.name;
    // TMDB gives a path and the record holds a URL; fromEntity copies the stored picture without
    // this step.
    person.profileImage = ModelSupport::bareImageURL(credit.profilePath);
    person.tmdbID = credit.personId;
    person.gender = credit.gender;
    return person;
}

std::optional<MediaItemPersonInfo> MediaItemPersonInfo::fromEntity(const PersonInfoRow& row) {
    if (!row.id) return std::nullopt;
    MediaItemPersonInfo person;
    person.id = *row.id;
    person.createDate = row.createDate;
    person.updateDate = row.updateDate;
    person.name = row.name;
    person.profileImage = row.profileImage;
    person.tmdbID = row.tmdbID;
    person.gender = row.gender;
    return person;
}

// Name, gender and picture are held twice, in the credit and in its person, so a credit without a
// person can still be shown. Keep both copies in step when changing how one is filled.
MediaItemCreditInfo MediaItemCreditInfo::fromTmdbCredit(const TMDBCredit& credit) {
    MediaItemCreditInfo info;
    info.id = UUID();
    info.createDate = Date::now();
    info.updateDate = Date::now();
    info.characterName = credit.characterName;
    info.job = credit.job;
    info.name = credit.name;
    info.gender = credit.gender;
    info.tmdbCreditID = credit.creditId;
    info.profileImage = ModelSupport::bareImageURL(credit.profilePath);
    // With personId 0 personInfo stays absent, while the name and picture set above remain.
    if (credit.personId >= 1) info.personInfo = MediaItemPersonInfo::fromTmdbCredit(credit);
    return info;
}

std::optional<MediaItemCreditInfo> MediaItemCreditInfo::fromEntity(const CreditInfoRow& row) {
    if (!row.id) return std::nullopt;
    MediaItemCreditInfo info;
    info.id = *row.id;
    info.createDate = row.createDate;
    info.updateDate = row.updateDate;
    info.characterName = row.characterName;
    info.name = row.name;
    info.tmdbCreditID = row.tmdbCreditID;
    // A stored job that cannot be read back still gives a credit: as cast.
    info.job = CreditJobFromRawValue(row.job.value_or("cast")).value_or(CreditJob::Cast);
    info.profileImage = row.profileImage;
    info.gender = row.gender;
    // A person row without id gives no person, but the credit itself is still returned.
    if (row.person) info.personInfo = MediaItemPersonInfo::fromEntity(*row.person);
    return info;
}

std::optional<std::string> genresText(const std::optional<std::string>& localNfoGenres,
                                      const std::optional<std::vector<MediaItemGenresInfo>>& genres) {
    // An NFO text of "" wins over the genres Drama and Comedy and gives "". Without an NFO text,
    // Drama, a nameless genre and Comedy give "Drama,Comedy".
    if (localNfoGenres) return localNfoGenres;
    return joinedGenreNames(genres);
}

// The key texts must match those in from_json below; a key renamed on one side only is no longer
// found by the other.
void to_json(nlohmann::json& j, const MediaItemGenresInfo& v) {
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
    put(j, "name", v.name);
    put(j, "tmdbID", v.tmdbID);
}

// Fills v field by field, so a read that throws part-way leaves the earlier fields already
// overwritten.
void from_json(const nlohmann::json& j, MediaItemGenresInfo& v) {
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
    get(j, "name", v.name);
    get(j, "tmdbID", v.tmdbID);
}

void to_json(nlohmann::json& j, const MediaItemPersonInfo& v) {
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
    put(j, "name", v.name);
    put(j, "profileImage", v.profileImage);
    put(j, "tmdbID", v.tmdbID);
    put(j, "gender", v.gender);
}

void from_json(const nlohmann::json& j, MediaItemPersonInfo& v) {
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
    get(j, "name", v.name);
    get(j, "profileImage", v.profileImage);
    get(j, "tmdbID", v.tmdbID);
    get(j, "gender", v.gender);
}

void to_json(nlohmann::json& j, const MediaItemCreditInfo& v) {
    j = nlohmann::json::object();
    put(j, "id", v.id);
    put(j, "createDate", v.createDate);
    put(j, "updateDate", v.updateDate);
    put(j, "characterName", v.characterName);
    put(j, "job", v.job);
    put(j, "name", v.name);
    put(j, "profileImage", v.profileImage);
    put(j, "tmdbCreditID", v.tmdbCreditID);
    put(j, "gender", v.gender);
    // Nests the whole person record, written by the person's own to_json above.
    put(j, "personInfo", v.personInfo);
}

void from_json(const nlohmann::json& j, MediaItemCreditInfo& v) {
    ModelCoding::requireObject(j);
    get(j, "id", v.id);
    get(j, "createDate", v.createDate);
    get(j, "updateDate", v.updateDate);
    get(j, "characterName", v.characterName);
    get(j, "job", v.job);
    get(j, "name", v.name);
    get(j, "profileImage", v.profileImage);
    get(j, "tmdbCreditID", v.tmdbCreditID);
    get(j, "gender", v.gender);
    get(j, "personInfo", v.personInfo);
}

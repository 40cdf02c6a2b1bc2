/*
 * Assembles the object model from the descriptions that the entity classes give of themselves,
 * together with the migration that alters a stored table by SQL. make() joins the name and version
 * from the header to the entity list and that migration. An entity class must be listed here to be
 * part of the model: relationships name their destination entity by a string, which the compiler
 * does not check.
 */
#include "Corvane_iOS/Database/CorvaneModel.h"

#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/PrivacyFolderEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/MediaInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/MovieCollectionInfoEntity.h"
#include "Corvane_iOS/Database/PersonInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/MediaServerEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Database/FavoriteMediaItemEntity.h"
#include "Corvane_iOS/Database/PlaylistMediaItemEntity.h"
#include "Corvane_iOS/Database/PlaylistEntity.h"
#include "Corvane_iOS/Database/HomeResourceEntity.h"
#include "Corvane_iOS/Database/LocalTVInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVSeasonInfoEntity.h"
#include "Corvane_iOS/Database/LocalMovieInfoEntity.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVEpisodeInfoEntity.h"
#include "Platform/CoreData/SQLiteDatabase.h"

namespace {

// The side files' size column comes in with -1, "unknown", on the rows already there (a number
// column added later would read 0, a real size). A store that has the column keeps its values.
Status addSideFileSize(SQLiteDatabase& db) {
    auto present = db.scalar("SELECT count(*) FROM pragma_table_info('LocalScrapperFileInfoEntity') "
                             "WHERE name = 'fileSize'");
    // A failed look ends the migration with its error and is not taken for a missing column.
    if (!present) return present.error();
    if (sqlInteger(*present) != 0) return std::nullopt;
    // SQLite adds a NOT NULL column only with a default that is not null, so the -1 also lets this
    // statement run.
    return db.exec("ALTER TABLE \"LocalScrapperFileInfoEntity\" ADD COLUMN \"fileSize\" INTEGER NOT NULL "
                   "DEFAULT -1");
}

} // namespace

// Builds a new model on each call. The 3 paired with addSideFileSize is the schema version that
// brought the column in: it stays 3 when `version` is raised, and a later change to the rows adds
// a pair of its own.
std::shared_ptr<NSManagedObjectModel> CorvaneModel::make() {
    return std::make_shared<NSManagedObjectModel>(
        name, version,
        std::vector<NSEntityDescription>{
            TVEpisodeInfoEntity::entityDescription(),       PrivacyFolderEntity::entityDescription(),
            MovieInfoEntity::entityDescription(),           CreditInfoEntity::entityDescription(),
            GenresInfoEntity::entityDescription(),          MediaInfoEntity::entityDescription(),
            MediaItemEntity::entityDescription(),           FileSourceProviderEntity::entityDescription(),
            FileSourceEntity::entityDescription(),          MovieCollectionInfoEntity::entityDescription(),
            PersonInfoEntity::entityDescription(),          TVInfoEntity::entityDescription(),
            MediaServerEntity::entityDescription(),         TVSeasonInfoEntity::entityDescription(),
            FavoriteMediaItemEntity::entityDescription(),   PlaylistMediaItemEntity::entityDescription(),
            PlaylistEntity::entityDescription(),            HomeResourceEntity::entityDescription(),
            LocalTVInfoEntity::entityDescription(),         LocalTVSeasonInfoEntity::entityDescription(),
            LocalMovieInfoEntity::entityDescription(),      LocalScrapperFileInfoEntity::entityDescription(),
            LocalTVEpisodeInfoEntity::entityDescription(),
        },
        std::vector<NSModelMigration>{{3, addSideFileSize}});
}

/*
 * Adds to a store that already holds the home library: credits on three of its titles, two movies
 * the lists must leave out, and the list settings in user defaults. seedListPeople has to run
 * before seedHiddenListItems, which looks the cast member up in the store again by TMDB id. Credit
 * rows are inserted straight on the manager's context and become lasting with the save that
 * follows. A refused step that is checked throws std::runtime_error, so a test stops at the
 * seeding and does not go on to assert on half a library.
 */
#include "tests/support/seed/ListLibrarySeed.h"

#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/PersonInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UserDefaults.h"

#include <filesystem>
#include <stdexcept>

namespace {
// Does not return, so a check can be followed by a plain dereference: past `if (!provider)
// fail(...)` the provider is known to be there.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("seedListPeople: " + what); }
} // namespace

ListPeople seedListPeople(LocalDBManager& manager) {
    ListPeople people;
    people.castMember.name = "Ada Vale";
    people.castMember.tmdbID = 7001;
    people.castMember.profileImage = ModelSupport::bareImageURL("/ada-vale-profile.jpg");
    // Only the id is set. The name and picture keep their defaults, and the credit made from this
    // person below copies that missing name.
    people.unnamed.tmdbID = 7002;
    // The titles are found by the TMDB ids the home library gave them. A lookup can fail in two
    // ways, by an error (ok() is false) or by finding no row (a null value), and both are checked
    // before the block dereferences them.
    auto heat = manager.fetchMovieInfoEntity(949);
    auto dune = manager.fetchMovieInfoEntity(438631);
    auto harbor = manager.fetchTVInfoEntity(71001);
    if (!heat.ok() || !*heat || !dune.ok() || !*dune || !harbor.ok() || !*harbor) fail("seed the home library first");
    auto& ctx = *manager.managedContext();
    // Waits until the block has run on the context, so capturing locals by reference is fine and
    // the save below sees the finished rows.
    ctx.performAndWait([&] {
        auto person = [&](const MediaItemPersonInfo& info) {
            auto row = ctx.insertNew<PersonInfoEntity>();
            row->fill(info);
            return row;
        };
        auto credit = [&](const std::shared_ptr<PersonInfoEntity>& who, const MediaItemPersonInfo& whoInfo, const char* character) {
            MediaItemCreditInfo info;
            info.characterName = character;
            info.name = whoInfo.name;
            
            auto row = ctx.insertNew<CreditInfoEntity>();
            row->fill(info);
            // The credit carries its own copy of the name and also points at the person row; this
            // link is what leads from the person to the titles.
            row->setPerson(who);
            return row;
        };
        // One row per person. Both of Ada's credits share hers, so a lookup by person meets a
        // movie and a show.
        auto ada = person(people.castMember);
        auto nobody = person(people.unnamed);
        (*heat)->addCreditsObject(credit(ada, people.castMember, "Eady"));
        (*harbor)->addCreditsObject(credit(ada, people.castMember, "Keeper"));
        (*dune)->addCreditsObject(credit(nobody, people.unnamed, "Extra"));
    });
    // Until this save the new rows exist in the context alone.
    if (!manager.coreDataStack().saveContext()) fail("the credits were not saved");
    return people;
}

// The order matters: the source and the private folder come first, then the movies, then their
// progress, and after that the archive is switched off. The credits go in last, directly on the
// context. Titles come back in the order of the table.
std::vector<std::string> seedHiddenListItems(LocalDBManager& manager, const FileSource& share) {
    auto provider = manager.addFileSourceProvider(FileSourceProviderType::SMB, "Archive NAS", std::string("/archive"),
                                                  std::nullopt);
    if (!provider) fail("the archive's provider was refused");
    auto archive = manager.addFileSource("Archive", "/archive", *provider, std::string("archive"));
    if (!archive) fail("the archive source was refused");
    // This path must stay the parent directory of the second movie below, and the share's ids must
    // match the ones written to that item; otherwise the movie would not lie in the private
    // folder.
    auto folder = manager.addPrivacyFolder("/media/private", std::nullopt, share.id, share.providerId,
                                           FileSourceProviderType::SMB, std::nullopt);
    if (!folder) fail("the private folder was refused");

    struct Hidden {
        const char* title;
        int64_t tmdbID;
        // A reference, not a copy: it points at *archive or at the caller's share, and both
        // outlive the table.
        const FileSource& source;
        std::string path;
    };
    const std::vector<Hidden> hidden = {
        {"Archived Reel", 990101, *archive, "/archive/Archived.Reel.2016.mkv"},
        {"Private Screening", 990102, share, "/media/private/Private.Screening.2016.mkv"},
    };
    std::vector<std::string> titles;
    std::vector<UUID> ids;
    for (const auto& h : hidden) {
        MediaItem item;
        item.path = h.path;
        item.realPath = h.path;
        // Name and parent are cut from the same path, so they cannot disagree:
        // "/archive/Archived.Reel.2016.mkv" gives "Archived.Reel.2016.mkv" and "/archive".
        item.fileName = std::filesystem::path(h.path).filename().string();
        item.fileParent = std::filesystem::path(h.path).parent_path().string();
        item.fileSourceID = h.source.id;
        item.fileSourceProviderID = h.source.providerId;
        item.fileSourceProviderType = FileSourceProviderType::SMB;
        item.fileCreateDate = Date::now();
        item.createDate = item.fileCreateDate;
        item.updateDate = item.fileCreateDate;
        item.type = MediaType::Movie;
        MediaItemMovieInfo movie;
        movie.tmdbID = h.tmdbID;
        movie.name = h.title;
        movie.voteAverage = 7.7;
        movie.certification = "PG-13";
        // Far from New Year, so the year reads 2016 in any time zone.
        movie.releaseDate = Date(1478822400.0);  // 2016-11-11
        MediaItemGenresInfo drama;
        drama.name = "Drama";
        drama.tmdbID = 18;
        movie.genresInfoList = std::vector<MediaItemGenresInfo>{drama};
        item.movieInfo = movie;
        auto saved = manager.saveNewMediaItem(item, std::nullopt, std::nullopt, true);
        // The call may fail, or succeed with a value that says the item was not taken; either one
        // ends the seeding.
        if (!saved.ok() || !*saved) fail(std::string("the store did not take ") + h.title);
        titles.emplace_back(h.title);
        // No id is assigned in this loop; what the item holds after the save is collected for the
        // progress update.
        ids.push_back(item.id);
    }
    if (!manager.updateMediaItemsProgress(ids, 0.3)) fail("the hidden items' progress was refused");
    manager.disableFileSource(archive->id);

    auto& ctx = *manager.managedContext();
    // The block leaves early with a plain return and reports through this flag, so these checks
    // throw after the wait is over and not from inside the context's block.
    bool credited = false;
    ctx.performAndWait([&] {
        auto request = PersonInfoEntity::fetchRequest();
        // The id seedListPeople gives the cast member; the two must change together.
        request.predicate = NSPredicate::equal("tmdbID", int64_t(7001));
        auto found = ctx.fetchAs<PersonInfoEntity>(request);
        if (!found || found->empty()) return;
        for (const auto& h : hidden) {
            auto movie = manager.fetchMovieInfoEntity(h.tmdbID);
            if (!movie.ok() || !*movie) return;
            MediaItemCreditInfo info;
            info.characterName = "Guest";
            info.name = found->front()->name();
            auto credit = ctx.insertNew<CreditInfoEntity>();
            credit->fill(info);
            credit->setPerson(found->front());
            (*movie)->addCreditsObject(credit);
        }
        // Reached when both hidden movies were found and credited.
        credited = true;
    });
    if (!credited) fail("seed the list people first");
    if (!manager.coreDataStack().saveContext()) fail("the hidden items' credits were not saved");
    return titles;
}

void writeListSettings(const ListSettings& settings) {
    auto defaults = UserDefaults::standard();
    // An absent value removes the key, so a setting left by an earlier test cannot leak into this
    // one.
    auto put = [&](const char* key, const std::optional<PropertyListValue>& value) {
        if (value) defaults->set(*value, key);
        else defaults->removeObject(key);
    };
    put("mediaSortType", settings.mediaSortType);
    put("mediaSortOrderType", settings.mediaSortOrderType);
    put("episodeSortType", settings.episodeSortType);
    put("episodeSortOrderType", settings.episodeSortOrderType);
    put("mediaListDisplayType", settings.mediaListDisplayType);
    put("listDisplayType", settings.listDisplayType);
    // The directory must exist before the flush can create a file in it. With an empty path there
    // is nothing to prepare.
    if (auto file = defaults->filePath(); !file.empty())
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    if (!defaults->synchronize()) throw std::runtime_error("the user-defaults file was not written");
}

std::string storeFilePath(LocalDBManager& manager) {
    // Takes the first store description; front() requires that the container has at least one.
    return manager.coreDataStack().storeContainer().persistentStoreDescriptions().front().path;
}

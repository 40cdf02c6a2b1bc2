#include "tests/support/seed/ListLibrarySeed.h"

#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/PersonInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Platform/Foundation/UserDefaults.h"

#include <filesystem>
#include <stdexcept>

namespace {
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("seedListPeople: " + what); }
} // namespace

ListPeople seedListPeople(LocalDBManager& manager) {
    ListPeople people;
    people.castMember.name = "Ada Vale";
    people.castMember.tmdbID = 7001;
    people.castMember.profileImage = ModelSupport::bareImageURL("/ada-vale-profile.jpg");
    people.unnamed.tmdbID = 7002;
    auto heat = manager.fetchMovieInfoEntity(949);
    auto dune = manager.fetchMovieInfoEntity(438631);
    auto harbor = manager.fetchTVInfoEntity(71001);
    if (!heat.ok() || !*heat || !dune.ok() || !*dune || !harbor.ok() || !*harbor) fail("seed the home library first");
    auto& ctx = *manager.managedContext();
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
            row->setPerson(who);
            return row;
        };
        auto ada = person(people.castMember);
        auto nobody = person(people.unnamed);
        (*heat)->addCreditsObject(credit(ada, people.castMember, "Eady"));
        (*harbor)->addCreditsObject(credit(ada, people.castMember, "Keeper"));
        (*dune)->addCreditsObject(credit(nobody, people.unnamed, "Extra"));
    });
    if (!manager.coreDataStack().saveContext()) fail("the credits were not saved");
    return people;
}

void writeListSettings(const ListSettings& settings) {
    auto defaults = UserDefaults::standard();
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
    if (auto file = defaults->filePath(); !file.empty())
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    if (!defaults->synchronize()) throw std::runtime_error("the user-defaults file was not written");
}

std::string storeFilePath(LocalDBManager& manager) {
    return manager.coreDataStack().storeContainer().persistentStoreDescriptions().front().path;
}

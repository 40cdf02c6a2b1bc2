/*
 * Builds a model of four linked entities, names a database file for a test, and opens a context on
 * that file. A test takes a path from testStorePath and hands it to openTestStore, which builds
 * the default model when none is passed.
 */
#pragma once
// A small model with every kind of relationship, for the store tests.

#include "Platform/CoreData/NSPersistentContainer.h"

#include <filesystem>
#include <memory>
#include <string>

inline std::shared_ptr<NSManagedObjectModel> makeTestModel(int64_t version = 1,
                                                           std::vector<NSModelMigration> migrations = {}) {
    using T = NSAttributeType;
    // The third text of a relationship names the one pointing back, so both ends must be renamed
    // together: Show.episodes says "show" and Episode.show says "episodes".
    NSEntityDescription show{"Show", {{"id", T::UUID, false, true}, {"name", T::String}, {"tmdbID", T::Integer64, true},
                                      {"rating", T::Double}, {"isPrivacy", T::Boolean}, {"aired", T::Date}},
                             {{"episodes", "Episode", "show", true, true},
                              {"genres", "Genre", "shows", true, true},
                              {"poster", "Poster", "show"}}};
    NSEntityDescription episode{"Episode", {{"id", T::UUID}, {"number", T::Integer16}, {"title", T::String}},
                                {{"show", "Show", "episodes"}}};
    // Both ends of the Show and Genre pair set the two flags, while for episodes only Show's end
    // does.
    NSEntityDescription genre{"Genre", {{"name", T::String}}, {{"shows", "Show", "genres", true, true}}};
    NSEntityDescription poster{"Poster", {{"url", T::URI}}, {{"show", "Show", "poster"}}};
    return std::make_shared<NSManagedObjectModel>("Test", version,
                                                  std::vector<NSEntityDescription>{show, episode, genre, poster},
                                                  std::move(migrations));
}

// LUMORA_HOME must be set before the call. The name "a" gives stores/a.sqlite below it; an
// existing file is not removed, so a repeated name reaches the same store.
inline std::string testStorePath(const std::string& name) {
    auto dir = std::filesystem::path(std::getenv("LUMORA_HOME")) / "stores";
    std::filesystem::create_directories(dir);
    return (dir / (name + ".sqlite")).string();
}

// Opens a container on `path` and returns its context (load must succeed).
inline std::shared_ptr<NSManagedObjectContext> openTestStore(const std::string& path,
                                                             std::shared_ptr<NSManagedObjectModel> model = nullptr,
                                                             Status* loadStatus = nullptr) {
    NSPersistentContainer container("Test", model ? model : makeTestModel());
    // The path has to be in place before loading, which reads the description.
    container.persistentStoreDescriptions().front().path = path;
    // The context is returned whatever the status, so a test that expects a failed load must pass
    // loadStatus and check it.
    container.loadPersistentStores([&](const NSPersistentStoreDescription&, const Status& s) {
        if (loadStatus) *loadStatus = s;
    });
    return container.newBackgroundContext();
}

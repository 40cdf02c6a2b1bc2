#pragma once
// The library's object model "Corvane": its 23 entities and their
// relationships, at the current schema version.

#include "Platform/CoreData/NSManagedObjectModel.h"

#include <memory>

namespace CorvaneModel {

inline constexpr const char* name = "Corvane";
// Raise with every schema change, adding a migration when rows must change.
// 2: indexes on the columns a scan looks a show up by (the stored show of an episode's title or
// TMDB id); a store of version 1 gets them when it is opened, its rows as they are.
// 3: a side file's size and modification date as last read, which tell a refresh that the file
// changed; the side files of an older store read as unknown (size -1, no date) and are read
// again once.
inline constexpr int64_t version = 3;

std::shared_ptr<NSManagedObjectModel> make();

}  // namespace CorvaneModel

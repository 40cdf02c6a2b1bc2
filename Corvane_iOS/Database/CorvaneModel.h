#pragma once
// The library's object model "Corvane": its 23 entities and their
// relationships, at the current schema version.

#include "Platform/CoreData/NSManagedObjectModel.h"

#include <memory>

namespace CorvaneModel {

inline constexpr const char* name = "Corvane";
// Raise with every schema change, adding a migration when rows must change.
inline constexpr int64_t version = 1;

std::shared_ptr<NSManagedObjectModel> make();

}  // namespace CorvaneModel

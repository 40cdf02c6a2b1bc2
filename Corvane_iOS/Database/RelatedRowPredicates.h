#pragma once
// Conditions on a to-one relationship's row, written as a look-up of the related rows so that
// the relationship's index serves them. The key-path forms ("tvInfo.id == %@") read the related
// row once for every candidate row, which scans the whole table.

#include "Platform/CoreData/NSPredicate.h"
#include "Platform/Foundation/UUID.h"

#include <string>
#include <utility>
#include <vector>

// A step from one entity to another: the to-one relationship and the destination entity.
using RelationshipStep = std::pair<std::string, std::string>;

// "<steps...>.<key> == value" (for example tvInfo.id, or movieInfo.collection.id).
NSPredicate relatedRow(const std::vector<RelationshipStep>& steps, const std::string& key, SQLValue value);
inline NSPredicate relatedRowWithID(const std::vector<RelationshipStep>& steps, const UUID& id) {
    return relatedRow(steps, "id", toSQL(id));
}
// "<steps...>.<key> CONTAINS[cd] text" for any of the keys (case and diacritics ignored; an empty
// text matches any related row that has the key).
NSPredicate relatedRowContains(const std::vector<RelationshipStep>& steps, const std::vector<std::string>& keys,
                               const std::string& text);

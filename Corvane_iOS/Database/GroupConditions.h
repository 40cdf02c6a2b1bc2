#pragma once
// What makes an item a member of a library group, in one place: the member lists, the title
// counts and the covers of a group read the same condition. Each holds on the item's movie or on
// its show; visibility is the reader's to add.

#include "Platform/CoreData/NSPredicate.h"
#include "Platform/Foundation/Date.h"

#include <string>

namespace GroupConditions {

// Items without a file source are not in a genre (as on the home rows); the other kinds take them.
NSPredicate genre(const std::string& name);
// At least min, below max.
NSPredicate rating(double minVoteAverage, double maxVoteAverage);
// From `from` up to, not including, `to`.
NSPredicate releaseDate(const Date& from, const Date& to);
NSPredicate certification(const std::string& certification);

} // namespace GroupConditions

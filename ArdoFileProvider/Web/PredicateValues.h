#pragma once
// The values a search predicate compares a key with, so that a drive whose API searches by
// name can pass the searched text on.

#include "ArdoFileProvider/Core/FilePredicate.h"

#include <optional>
#include <string>
#include <vector>

struct PredicateComparisonValue {
    std::optional<ResourceValue> value; // none for NIL
    FilePredicate::Operator op;
    bool negated = false;
};

// Walks AND, OR and NOT (a NOT flips `negated` below it) and returns, in order, the constant
// of every comparison between a key path (equal to `key`, or any key path without one) and a
// constant, on either side.
std::vector<PredicateComparisonValue> comparisonValues(const FilePredicate& predicate,
                                                       const std::optional<std::string>& key);

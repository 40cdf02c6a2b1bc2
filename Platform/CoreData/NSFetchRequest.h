#pragma once
// What to read from one entity: condition, order, paging and result form.
// Without sort descriptors rows come in insertion order (the row key), so an
// unsorted fetch is stable from run to run; sorted fetches break ties the same way.

#include "Platform/CoreData/NSPredicate.h"
#include "Platform/CoreData/SQLValue.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct NSSortDescriptor {
    std::string key;  // attribute or to-one key path
    bool ascending = true;
};

enum class NSFetchRequestResultType { managedObjectResultType, dictionaryResultType, countResultType };

// One dictionary row: the fetched properties by name; an absent (NULL) value
// has no entry.
using NSDictionaryRow = std::map<std::string, SQLValue>;

struct NSFetchRequest {
    std::string entityName;
    std::optional<NSPredicate> predicate;
    std::vector<NSSortDescriptor> sortDescriptors;
    size_t fetchLimit = 0;  // 0: no limit
    size_t fetchOffset = 0;
    NSFetchRequestResultType resultType = NSFetchRequestResultType::managedObjectResultType;
    // Dictionary results: attribute names or to-one key paths.
    std::vector<std::string> propertiesToFetch;
    bool returnsDistinctResults = false;

    NSFetchRequest() = default;
    explicit NSFetchRequest(std::string entity) : entityName(std::move(entity)) {}
};

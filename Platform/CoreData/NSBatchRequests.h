#pragma once
// Requests that change many rows in SQL without loading them. They bypass the
// context's row objects: callers refresh the context afterwards. When the
// context has unsaved changes they run inside its open transaction and land
// with the next save; otherwise they are durable at once.
// Deleting a row also removes it from every relationship (join rows go,
// foreign keys to it become NULL), so no stale link is left behind.

#include "Platform/CoreData/NSFetchRequest.h"
#include "Platform/CoreData/SQLValue.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct NSEntityDescription;

struct NSManagedObjectID {
    const NSEntityDescription* entity = nullptr;
    int64_t pk = 0;
    bool operator==(const NSManagedObjectID& o) const { return entity == o.entity && pk == o.pk; }
};

enum class NSBatchRequestResultType { statusOnlyResultType, objectIDsResultType, countResultType };

struct NSBatchUpdateRequest {
    std::string entityName;
    std::optional<NSPredicate> predicate;
    std::map<std::string, SQLValue> propertiesToUpdate;
    NSBatchRequestResultType resultType = NSBatchRequestResultType::statusOnlyResultType;
    explicit NSBatchUpdateRequest(std::string entity = {}) : entityName(std::move(entity)) {}
};

struct NSBatchDeleteRequest {
    NSFetchRequest fetchRequest;
    NSBatchRequestResultType resultType = NSBatchRequestResultType::statusOnlyResultType;
    explicit NSBatchDeleteRequest(NSFetchRequest request) : fetchRequest(std::move(request)) {}
};

struct NSBatchInsertRequest {
    std::string entityName;
    // Attribute values by name; missing attributes keep their defaults.
    std::vector<std::map<std::string, SQLValue>> objects;
    NSBatchRequestResultType resultType = NSBatchRequestResultType::statusOnlyResultType;
    NSBatchInsertRequest(std::string entity, std::vector<std::map<std::string, SQLValue>> rows)
        : entityName(std::move(entity)), objects(std::move(rows)) {}
};

struct NSBatchResult {
    bool status = true;
    int64_t count = 0;
    std::vector<NSManagedObjectID> objectIDs;  // for objectIDsResultType
};

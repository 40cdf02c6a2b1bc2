#pragma once
// One section of the home screen, keyed by its displayType code.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Corvane_iOS/Database/EntityAttributes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>


class HomeResourceEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "HomeResourceEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int { CORVANE_HOME_RESOURCE_FIELDS(CORVANE_ATTRIBUTE_POSITION) };

    CORVANE_HOME_RESOURCE_FIELDS(CORVANE_ATTRIBUTE_ACCESSORS)
};

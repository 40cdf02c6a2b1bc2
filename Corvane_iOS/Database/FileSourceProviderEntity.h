#pragma once
// One configured server or drive account. Its credentials arrive already encrypted by the account screens and are stored as given.
// A row object of the "Corvane" model: use it only inside a block on the store's context.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSFetchRequest.h"
#include "Corvane_iOS/Database/EntityAttributes.h"

struct FileSourceProvider;

#include <memory>
#include <optional>
#include <string>
#include <vector>


class FileSourceProviderEntity : public NSManagedObject {
public:
    static constexpr const char* entityName = "FileSourceProviderEntity";
    static NSEntityDescription entityDescription();
    // A request for this entity with nothing else set.
    static NSFetchRequest fetchRequest() { return NSFetchRequest(entityName); }
    static NSBatchDeleteRequest batchDeleteRequest(const NSFetchRequest& fetchRequest) {
        return NSBatchDeleteRequest(fetchRequest);
    }
    static NSBatchUpdateRequest batchUpdateRequest() { return NSBatchUpdateRequest(entityName); }

    // Attribute positions in the entity (and in its table).
    enum Attribute : int { CORVANE_FILE_SOURCE_PROVIDER_FIELDS(CORVANE_ATTRIBUTE_POSITION) };

    CORVANE_FILE_SOURCE_PROVIDER_FIELDS(CORVANE_ATTRIBUTE_ACCESSORS)

    // Copies the record's attributes onto a new row (id and createDate included); sets no
    // relationship and saves nothing.
    void fill(const FileSourceProvider& from);
};

#pragma once
// One row of an entity, owned by one context and used only on its queue
// (inside perform/performAndWait). Attribute values are cached from the row;
// changes stay in the object until the context writes them (before any of
// its queries, and at save). Relationship changes go to SQL at once inside the
// context's open transaction, so queries always see pending work.
//
// Unset numbers and bools read 0/false; unset texts, UUIDs, URIs and dates
// read absent. Integer 16 and 32 attributes clamp wider values to their range.

#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/CoreData/NSManagedObjectModel.h"
#include "Platform/CoreData/SQLValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSManagedObjectContext;

class NSManagedObject : public std::enable_shared_from_this<NSManagedObject> {
public:
    NSManagedObject() = default;
    virtual ~NSManagedObject() = default;
    NSManagedObject(const NSManagedObject&) = delete;
    NSManagedObject& operator=(const NSManagedObject&) = delete;

    const NSEntityDescription& entity() const { return *entity_; }
    std::shared_ptr<NSManagedObjectContext> managedObjectContext() const { return context_.lock(); }
    // The row key; pk 0 while a new object has not reached its table yet.
    NSManagedObjectID objectID() const { return {entity_, pk_}; }
    bool isInserted() const { return inserted_; }
    bool isDeleted() const { return deleted_; }
    bool hasChanges() const;

    // Attributes by name (an unknown name reads NULL and is not written).
    SQLValue value(const std::string& key) const;
    void setValue(const std::string& key, SQLValue value);
    SQLValue primitiveValue(int attributeIndex) const;
    void setPrimitiveValue(int attributeIndex, SQLValue value);

    // Typed reads convert the cached value in place: a copy of it first would copy every text twice.
    std::optional<std::string> stringValue(int i) const { return sqlText(loadedValue(i)); }
    int64_t integerValue(int i) const { return sqlInteger(loadedValue(i)); }
    double doubleValue(int i) const { return sqlDouble(loadedValue(i)); }
    bool boolValue(int i) const { return sqlBool(loadedValue(i)); }
    std::optional<UUID> uuidValue(int i) const { return sqlUUID(loadedValue(i)); }
    std::optional<URL> urlValue(int i) const { return sqlURL(loadedValue(i)); }
    std::optional<Date> dateValue(int i) const { return sqlDate(loadedValue(i)); }

    // Relationships by name. Setting one side keeps the inverse in step.
    // Ordered to-many relationships list rows in the order they were added;
    // adding a row that is already there keeps its first position.
    std::shared_ptr<NSManagedObject> toOne(const std::string& name) const;
    void setToOne(const std::string& name, const std::shared_ptr<NSManagedObject>& target);
    std::vector<std::shared_ptr<NSManagedObject>> toMany(const std::string& name) const;
    int64_t countOf(const std::string& name) const;
    void addToMany(const std::string& name, const std::shared_ptr<NSManagedObject>& target);
    void addToMany(const std::string& name, const std::vector<std::shared_ptr<NSManagedObject>>& targets);
    void removeFromMany(const std::string& name, const std::shared_ptr<NSManagedObject>& target);
    // Replaces the members; the list's order becomes the relationship's order.
    void setToMany(const std::string& name, const std::vector<std::shared_ptr<NSManagedObject>>& targets);

    template <class T>
    std::shared_ptr<T> toOneAs(const std::string& name) const {
        return std::dynamic_pointer_cast<T>(toOne(name));
    }
    template <class T>
    std::vector<std::shared_ptr<T>> toManyAs(const std::string& name) const {
        std::vector<std::shared_ptr<T>> out;
        for (auto& o : toMany(name))
            if (auto t = std::dynamic_pointer_cast<T>(o)) out.push_back(std::move(t));
        return out;
    }

private:
    friend class NSManagedObjectContext;
    struct ContextAccess;

    // The attribute's cached value, loaded first when stale; NULL for an unknown index. Valid
    // until the object is next changed or reloaded.
    const SQLValue& loadedValue(int attributeIndex) const;

    const NSEntityDescription* entity_ = nullptr;
    std::weak_ptr<NSManagedObjectContext> context_;
    int64_t pk_ = 0;
    mutable std::vector<SQLValue> values_;
    std::vector<bool> dirty_;
    bool anyDirty_ = false;
    mutable uint64_t loadedGeneration_ = 0;  // 0: not loaded
    bool inserted_ = false;
    // A one-to-one key has pointed at this row since it was inserted; until then no
    // other row can (nothing outside this context knows the new row).
    bool oneToOneTarget_ = false;
    bool deleted_ = false;
    // What the context's prefetch read of this row's to-many and inverse to-one relationships
    // in its current read transaction; the context clears it when that ends.
    mutable std::vector<std::pair<const NSRelationshipDescription*, std::vector<std::shared_ptr<NSManagedObject>>>>
        prefetched_;
};

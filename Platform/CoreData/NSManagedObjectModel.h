#pragma once
// The description of a store: entities with typed attributes and
// relationships, a version number and the forward migrations between versions.
//
// How it maps onto SQLite (computed by finalize()):
// - one table per entity, named after it, with an integer key column "pk", one
//   column per attribute (numbers and bools NOT NULL DEFAULT 0, so that an
//   unset number reads 0 in SQL as in code; texts, UUIDs, URIs and dates NULL
//   when absent);
// - a to-one relationship whose inverse is to-many or to-one keeps a
//   foreign-key column named after the relationship on its own table (one side
//   of a one-to-one pair only), plus "<name>_pos" when the inverse is ordered;
// - a to-many whose inverse is also to-many lives in a join table
//   "<Entity>_<relationship>" with a position column for each side, so that
//   each ordered side keeps its insertion order.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Foundation/NSError.h"

class NSManagedObject;
class SQLiteDatabase;

enum class NSAttributeType { String, UUID, URI, Date, Integer16, Integer32, Integer64, Double, Boolean };

bool isNumeric(NSAttributeType type);

struct NSAttributeDescription {
    std::string name;
    NSAttributeType type = NSAttributeType::String;
    bool indexed = false;
    bool unique = false;
};

struct NSEntityDescription;

struct NSRelationshipDescription {
    std::string name;
    std::string destinationEntity;
    // Empty for a one-way to-one.
    std::string inverseName{};
    bool toMany = false;
    bool ordered = false;

    // Filled by finalize().
    enum class Storage { foreignKey, inverseForeignKey, joinTable };
    Storage storage = Storage::foreignKey;
    int column = -1;          // foreignKey: the column on this entity's table
    int positionColumn = -1;  // foreignKey with an ordered inverse
    std::string joinTable{};  // joinTable: its name; this side's key is "a" when joinSideA
    bool joinSideA = true;
    const NSEntityDescription* entity = nullptr;
    const NSEntityDescription* destination = nullptr;
    const NSRelationshipDescription* inverse = nullptr;
    // Filled by finalize(), once per relationship: the statements its reads and
    // writes run (foreign key or join table, by storage).
    std::string membersSQL{};  // the related rows' keys in order; parameter: this row's key
    std::string linkSQL{};     // one-to-one: clears the other rows' key; join table: adds a pair
    std::string unlinkSQL{};   // join table: removes a pair
};

struct NSEntityDescription {
    std::string name;
    std::vector<NSAttributeDescription> attributes;
    std::vector<NSRelationshipDescription> relationships;
    // Makes the row object of this entity (a subclass for typed access).
    std::function<std::shared_ptr<NSManagedObject>()> instantiate{};

    // Filled by finalize(): the table columns after "pk", attributes first.
    struct Column {
        std::string name;
        bool numeric = false;
    };
    std::vector<Column> columns{};
    int index = -1;

    int attributeIndex(const std::string& name) const;
    const NSAttributeDescription* attribute(const std::string& name) const;
    const NSRelationshipDescription* relationship(const std::string& name) const;

    // Filled by finalize().
    std::unordered_map<std::string, int> attributeIndexByName_{};
    // Filled by finalize(), once per entity: the row statements.
    std::string insertSQL{};     // every column, one parameter each
    std::string selectSQL{};     // "SELECT t.pk, t.<every column> FROM <table> t"
    std::string selectByKeySQL{};  // selectSQL for one row; parameter: its key
};

struct NSModelMigration {
    // Runs inside the opening transaction on a store at version toVersion - 1.
    int64_t toVersion = 0;
    std::function<Status(SQLiteDatabase&)> migrate;
};

class NSManagedObjectModel {
public:
    NSManagedObjectModel(std::string name, int64_t version, std::vector<NSEntityDescription> entities,
                         std::vector<NSModelMigration> migrations = {});

    // Checks names, destinations and inverses and computes the storage.
    // Must succeed before a container uses the model.
    Status finalize();

    const std::string& name() const { return name_; }
    int64_t version() const { return version_; }
    const std::vector<NSEntityDescription>& entities() const { return entities_; }
    const std::vector<NSModelMigration>& migrations() const { return migrations_; }
    const NSEntityDescription* entity(const std::string& name) const;

    // The statements that create every table and index (idempotent).
    std::vector<std::string> schemaStatements() const;

private:
    std::string name_;
    int64_t version_;
    std::vector<NSEntityDescription> entities_;
    std::vector<NSModelMigration> migrations_;
    std::unordered_map<std::string, size_t> entityByName_;
};

// Double-quotes a name taken from the model for use in SQL text.
std::string quoted(const std::string& name);

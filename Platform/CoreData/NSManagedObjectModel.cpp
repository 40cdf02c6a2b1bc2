/*
 * Turns declared entities, attributes and relationships into resolved links, a column layout and
 * ready SQL text, and lists the statements that create the tables. finalize() does this in ordered
 * passes: names first, then relationship storage, then SQL built from both. The lookups by name
 * and schemaStatements() rely on its results, so it must succeed before they are used.
 * Relationships keep raw pointers into the entity list, so that list must not be resized or copied
 * elsewhere afterwards.
 */
#include "Platform/CoreData/NSManagedObjectModel.h"

#include <set>
#include <utility>

// Date is not numeric here although its column is REAL. The result decides which columns get NOT
// NULL DEFAULT 0, so a date can be NULL while a Boolean or Double cannot.
bool isNumeric(NSAttributeType type) {
    switch (type) {
    case NSAttributeType::Integer16:
    case NSAttributeType::Integer32:
    case NSAttributeType::Integer64:
    case NSAttributeType::Double:
    case NSAttributeType::Boolean: return true;
    default: return false;
    }
}

static const char* sqlType(NSAttributeType type) {
    switch (type) {
    case NSAttributeType::Double:
    case NSAttributeType::Date: return "REAL";
    case NSAttributeType::Integer16:
    case NSAttributeType::Integer32:
    case NSAttributeType::Integer64:
    case NSAttributeType::Boolean: return "INTEGER";
    default: return "TEXT";
    }
}

// Doubles embedded quotes, as SQL identifiers require: a"b becomes "a""b".
std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Returns -1 for an unknown name. The index also fits the entity's columns, because finalize()
// adds the attributes before any relationship column.
int NSEntityDescription::attributeIndex(const std::string& name) const {
    auto it = attributeIndexByName_.find(name);
    return it == attributeIndexByName_.end() ? -1 : it->second;
}

const NSAttributeDescription* NSEntityDescription::attribute(const std::string& name) const {
    int i = attributeIndex(name);
    return i < 0 ? nullptr : &attributes[static_cast<size_t>(i)];
}

const NSRelationshipDescription* NSEntityDescription::relationship(const std::string& name) const {
    for (const auto& r : relationships)
        if (r.name == name) return &r;
    return nullptr;
}

NSManagedObjectModel::NSManagedObjectModel(std::string name, int64_t version, std::vector<NSEntityDescription> entities,
                                           std::vector<NSModelMigration> migrations)
    : name_(std::move(name)), version_(version), entities_(std::move(entities)), migrations_(std::move(migrations)) {}

const NSEntityDescription* NSManagedObjectModel::entity(const std::string& name) const {
    auto it = entityByName_.find(name);
    return it == entityByName_.end() ? nullptr : &entities_[it->second];
}

static NSError modelError(const std::string& message) {
    return NSError("NSCocoaErrorDomain", 134000, {{"NSLocalizedDescription", message}});
}

// Stops at the first error and returns it, leaving the model partly filled, so a model that failed
// here must not be used.
Status NSManagedObjectModel::finalize() {
    entityByName_.clear();
    for (size_t i = 0; i < entities_.size(); ++i) {
        auto& e = entities_[i];
        e.index = static_cast<int>(i);
        if (!entityByName_.emplace(e.name, i).second) return modelError("duplicate entity " + e.name);
        e.attributeIndexByName_.clear();
        e.columns.clear();
        for (size_t a = 0; a < e.attributes.size(); ++a) {
            const auto& attr = e.attributes[a];
            // "pk" is reserved for the key column that schemaStatements() gives every table; a
            // failed emplace means a duplicate attribute.
            if (attr.name == "pk" || !e.attributeIndexByName_.emplace(attr.name, static_cast<int>(a)).second)
                return modelError("bad attribute " + e.name + "." + attr.name);
            e.columns.push_back({attr.name, isNumeric(attr.type)});
        }
    }
    // Needs the complete name map from the first pass, since a relationship may point to an entity
    // declared later.
    for (auto& e : entities_) {
        for (auto& r : e.relationships) {
            r.entity = &e;
            r.destination = entity(r.destinationEntity);
            if (!r.destination) return modelError("unknown destination of " + e.name + "." + r.name);
            r.inverse = nullptr;
            if (!r.inverseName.empty()) {
                r.inverse = r.destination->relationship(r.inverseName);
                // Both ends must name each other, or the two sides would choose storage that does
                // not fit together.
                if (!r.inverse || r.inverse->inverseName != r.name || r.inverse->destinationEntity != e.name)
                    return modelError("inverse of " + e.name + "." + r.name + " does not match");
            }
            // Attributes and foreign keys share the table's column names, so they must not
            // collide.
            if (e.attribute(r.name)) return modelError("relationship named like an attribute: " + r.name);
            // Both ends make this comparison and, when they differ, get opposite answers, so they
            // agree without further state. For Movie.tags and Tag.movies, "Movie" sorts first: the
            // join table is Movie_tags and its column a holds the Movie key.
            bool thisSideFirst = std::make_pair(e.name, r.name) < std::make_pair(r.destinationEntity, r.inverseName);
            if (!r.toMany) {
                // A to-one side holds the key if it has no inverse or its inverse is to-many. In a
                // one-to-one pair only the side that sorts first holds it, and the other side
                // reads it backwards.
                bool ownsKey = !r.inverse || r.inverse->toMany || thisSideFirst;
                if (ownsKey) {
                    r.storage = NSRelationshipDescription::Storage::foreignKey;
                    r.column = static_cast<int>(e.columns.size());
                    e.columns.push_back({r.name, false});
                    // The order of a to-many list is stored in the member's row, beside its
                    // foreign key. With two attributes, a first such key is column 2 and its
                    // position column 3.
                    if (r.inverse && r.inverse->toMany && r.inverse->ordered) {
                        r.positionColumn = static_cast<int>(e.columns.size());
                        e.columns.push_back({r.name + "_pos", true});
                    }
                } else {
                    r.storage = NSRelationshipDescription::Storage::inverseForeignKey;
                }
            } else {
                if (!r.inverse) return modelError("to-many without inverse: " + e.name + "." + r.name);
                if (!r.inverse->toMany) {
                    r.storage = NSRelationshipDescription::Storage::inverseForeignKey;
                } else {
                    r.storage = NSRelationshipDescription::Storage::joinTable;
                    r.joinSideA = thisSideFirst;
                    r.joinTable = thisSideFirst ? e.name + "_" + r.name : r.destinationEntity + "_" + r.inverseName;
                }
            }
        }
    }
    // A separate pass, because the SQL reads the inverse's position column, which may belong to an
    // entity handled later in the previous pass.
    for (auto& e : entities_) {
        std::string names, marks, columns;
        for (size_t c = 0; c < e.columns.size(); ++c) {
            names += (c ? ", " : "") + quoted(e.columns[c].name);
            marks += c ? ", ?" : "?";
            columns += ", t." + quoted(e.columns[c].name);
        }
        // SQL has no empty column list, hence DEFAULT VALUES. The key is never listed, so SQLite
        // assigns it.
        e.insertSQL = e.columns.empty() ? "INSERT INTO " + quoted(e.name) + " DEFAULT VALUES"
                                        : "INSERT INTO " + quoted(e.name) + " (" + names + ") VALUES (" + marks + ")";
        // The key comes first, so column c of the entity is result column c + 1.
        e.selectSQL = "SELECT t.pk" + columns + " FROM " + quoted(e.name) + " t";
        e.selectByKeySQL = e.selectSQL + " WHERE t.pk = ?";
        for (auto& r : e.relationships) {
            using Storage = NSRelationshipDescription::Storage;
            if (r.storage == Storage::inverseForeignKey) {
                const auto& inv = *r.inverse;
                // The key breaks ties between equal positions and gives the order when there is no
                // position column.
                r.membersSQL = "SELECT pk FROM " + quoted(r.destinationEntity) + " WHERE " + quoted(inv.name) +
                               " = ? ORDER BY " +
                               (inv.positionColumn >= 0 ? quoted(inv.name + "_pos") + ", " : std::string()) + "pk";
            } else if (r.storage == Storage::joinTable) {
                // Each side's own position column orders its own list: side a selects b where a
                // matches, ordered by a_pos, then b.
                std::string mine = r.joinSideA ? "a" : "b", theirs = r.joinSideA ? "b" : "a";
                r.membersSQL = "SELECT " + theirs + " FROM " + quoted(r.joinTable) + " WHERE " + mine +
                               " = ? ORDER BY " + mine + "_pos, " + theirs;
                // Parameters are in a, b order whichever side makes the link. An existing pair is
                // ignored and keeps its old positions.
                r.linkSQL = "INSERT OR IGNORE INTO " + quoted(r.joinTable) + " (a, b, a_pos, b_pos) VALUES (?, ?, ?, ?)";
                r.unlinkSQL = "DELETE FROM " + quoted(r.joinTable) + " WHERE a = ? AND b = ?";
            }
            // Keeps a one-to-one exclusive by clearing other rows that hold the same target. If
            // row 7 takes target 3, binding 3 and 7 sets the key to NULL in any other row holding
            // 3.
            if (r.storage == Storage::foreignKey && r.inverse && !r.inverse->toMany)
                r.linkSQL = "UPDATE " + quoted(e.name) + " SET " + quoted(r.name) + " = NULL WHERE " + quoted(r.name) +
                            " = ? AND pk IS NOT ?";
        }
    }
    // Targets run from 2 to the model's version, each at most once and with a function to run;
    // gaps and any order are accepted.
    std::set<int64_t> seen;
    for (const auto& m : migrations_)
        if (m.toVersion < 2 || m.toVersion > version_ || !seen.insert(m.toVersion).second || !m.migrate)
            return modelError("bad migration to version " + std::to_string(m.toVersion));
    return std::nullopt;
}

// IF NOT EXISTS lets the list run on an existing database, but a table already there does not gain
// new columns from it.
std::vector<std::string> NSManagedObjectModel::schemaStatements() const {
    std::vector<std::string> out;
    out.push_back("CREATE TABLE IF NOT EXISTS lumora_meta (key TEXT PRIMARY KEY, value)");
    for (const auto& e : entities_) {
        std::string sql = "CREATE TABLE IF NOT EXISTS " + quoted(e.name) + " (pk INTEGER PRIMARY KEY";
        for (const auto& attr : e.attributes)
            sql += ", " + quoted(attr.name) + " " + sqlType(attr.type) + (isNumeric(attr.type) ? " NOT NULL DEFAULT 0" : "");
        for (const auto& r : e.relationships) {
            if (r.storage != NSRelationshipDescription::Storage::foreignKey) continue;
            // The deferred check waits until commit, so rows that refer to each other can be
            // written in any order within a transaction.
            sql += ", " + quoted(r.name) + " INTEGER REFERENCES " + quoted(r.destinationEntity) +
                   "(pk) ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED";
            if (r.positionColumn >= 0) sql += ", " + quoted(r.name + "_pos") + " INTEGER NOT NULL DEFAULT 0";
        }
        out.push_back(sql + ")");
        for (const auto& attr : e.attributes) {
            // An attribute both indexed and unique gets one index, the unique one. SQLite allows
            // many NULLs in it, but numeric columns default to 0, and two zeros collide.
            if (!attr.indexed && !attr.unique) continue;
            out.push_back(std::string("CREATE ") + (attr.unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " +
                          quoted("idx_" + e.name + "_" + attr.name) + " ON " + quoted(e.name) + "(" +
                          quoted(attr.name) + ")");
        }
        for (const auto& r : e.relationships) {
            // Serves the member queries and the search for referring rows when a destination row
            // is deleted.
            if (r.storage == NSRelationshipDescription::Storage::foreignKey)
                out.push_back("CREATE INDEX IF NOT EXISTS " + quoted("idx_" + e.name + "_" + r.name) + " ON " +
                              quoted(e.name) + "(" + quoted(r.name) + ")");
            // Only side a creates the table, so it is listed once for the pair.
            if (r.storage == NSRelationshipDescription::Storage::joinTable && r.joinSideA) {
                out.push_back("CREATE TABLE IF NOT EXISTS " + quoted(r.joinTable) + " (a INTEGER NOT NULL REFERENCES " +
                              quoted(e.name) + "(pk) ON DELETE CASCADE, b INTEGER NOT NULL REFERENCES " +
                              quoted(r.destinationEntity) +
                              "(pk) ON DELETE CASCADE, a_pos INTEGER NOT NULL, b_pos INTEGER NOT NULL, "
                              "PRIMARY KEY (a, b)) WITHOUT ROWID");
                // The primary key starts with a, so lookups from the b side need their own index.
                out.push_back("CREATE INDEX IF NOT EXISTS " + quoted("idx_" + r.joinTable + "_b") + " ON " +
                              quoted(r.joinTable) + "(b)");
            }
        }
    }
    return out;
}

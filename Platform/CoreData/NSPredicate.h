#pragma once
// A query condition built in code (there is no format-text parser). It keeps
// the semantics the store's callers rely on:
// - `!=` also matches NULL (SQL "IS NOT"); `== NULL` tests absence;
// - BEGINSWITH, CONTAINS, ENDSWITH compare exactly and case-sensitively, and
//   "%" and "_" in the value are plain characters (instr/substr, never LIKE);
// - option [c] folds case and [cd] also diacritics, on both sides, with ICU;
// - a key path may walk to-one relationships ("movieInfo.releaseDate"; absent
//   when the relationship is empty) and to-many ones, which read as ANY
//   ("movieInfo.genres.name" matches when any genre does);
// - count() compares the size of a to-many relationship ("@count").
// Values are always bound as parameters.

#include "Platform/CoreData/SQLValue.h"
#include "Platform/Foundation/NSError.h"

#include <memory>
#include <string>
#include <vector>

struct NSEntityDescription;

enum class NSComparison { equal, notEqual, less, lessOrEqual, greater, greaterOrEqual, beginsWith, contains, endsWith };

enum NSComparisonOptions : int {
    NSComparisonNone = 0,
    NSCaseInsensitive = 1,        // [c]
    NSDiacriticInsensitive = 2,   // [d]; [cd] is both
};

class NSPredicate {
public:
    static NSPredicate compare(std::string keyPath, NSComparison op, SQLValue value, int options = NSComparisonNone);
    template <class T>
    static NSPredicate equal(std::string keyPath, const T& value) {
        return compare(std::move(keyPath), NSComparison::equal, toSQL(value));
    }
    template <class T>
    static NSPredicate notEqual(std::string keyPath, const T& value) {
        return compare(std::move(keyPath), NSComparison::notEqual, toSQL(value));
    }
    static NSPredicate isNull(std::string keyPath) { return compare(std::move(keyPath), NSComparison::equal, {}); }
    static NSPredicate isNotNull(std::string keyPath) {
        return compare(std::move(keyPath), NSComparison::notEqual, {});
    }
    // The text at `keyPath` names `folder` or something below it, by whole path components:
    // "/Movies" holds "/Movies" and "/Movies/a.mkv", never "/Movies2/a.mkv". Trailing "/" of
    // the folder do not count; the root ("/" or empty) holds every present value. Compared
    // exactly, like BEGINSWITH ("%" and "_" are plain characters).
    static NSPredicate inFolder(std::string keyPath, std::string folder);
    // "key IN list"; any length (the list travels as one JSON parameter).
    static NSPredicate in(std::string keyPath, std::vector<SQLValue> values);
    // "toMany.@count <op> n".
    static NSPredicate count(std::string toManyKeyPath, NSComparison op, int64_t n);
    static NSPredicate andPredicate(std::vector<NSPredicate> parts);
    static NSPredicate orPredicate(std::vector<NSPredicate> parts);
    static NSPredicate notPredicate(NSPredicate part);
    // A condition written in SQL over the entity's columns, for store code
    // that needs more than the forms above. `?` placeholders only; columns are
    // referenced as {self}."name" and {self} is replaced by the row alias.
    static NSPredicate sql(std::string fragment, std::vector<SQLValue> params = {});

    struct Compiled {
        std::string sql;
        std::vector<SQLValue> params;
    };
    // SQL for rows of `entity` under the table alias `alias`; an error for a
    // key path the entity does not have.
    Result<Compiled> compile(const NSEntityDescription& entity, const std::string& alias) const;

    struct Node;
    const Node& node() const { return *node_; }

private:
    explicit NSPredicate(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
    std::shared_ptr<const Node> node_;
};

// The SQL expression of an attribute or to-one key path of rows of `entity`
// under `alias` (for sort keys and fetched properties); absent when a to-one
// on the way is empty.
Result<std::string> sqlExpressionForKeyPath(const NSEntityDescription& entity, const std::string& alias,
                                            const std::string& keyPath);

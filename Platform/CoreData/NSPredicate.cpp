/*
 * Builds predicate trees and compiles them to SQLite conditions on one row alias. The static
 * factories make the nodes; compile() walks them with a Compiler, which resolves each dotted key
 * path against the model and turns relationship steps into correlated subqueries. Values are
 * bound, not written into the SQL, so the parameters must be collected in the order their question
 * marks appear in the text. Sort and read expressions share the path resolution through
 * sqlExpressionForKeyPath().
 */
#include "Platform/CoreData/NSPredicate.h"

#include "Platform/CoreData/NSManagedObjectModel.h"

#include <nlohmann/json.hpp>

#include <functional>

// The kind decides which fields count: compare and count use keyPath, op and value; in uses
// keyPath and values; sql uses fragment and values; the three logical kinds use parts. Options
// matter to compare alone.
struct NSPredicate::Node {
    enum class Kind { compare, in, count, conjunction, disjunction, negation, sql } kind = Kind::compare;
    std::string keyPath;
    NSComparison op = NSComparison::equal;
    int options = 0;
    SQLValue value;
    std::vector<SQLValue> values;
    std::vector<NSPredicate> parts;
    std::string fragment;
};

NSPredicate NSPredicate::compare(std::string keyPath, NSComparison op, SQLValue value, int options) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::compare;
    n->keyPath = std::move(keyPath);
    n->op = op;
    n->value = std::move(value);
    n->options = options;
    return NSPredicate(n);
}

// Matches the folder itself and whatever lies below it. "/a/" becomes equal to "/a" or beginning
// with "/a/", so "/ab" is left out. A path that is empty or only slashes is the root and matches
// every row that has a value.
NSPredicate NSPredicate::inFolder(std::string keyPath, std::string folder) {
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    if (folder.empty()) return isNotNull(std::move(keyPath));
    std::string below = folder + "/";
    return orPredicate({compare(keyPath, NSComparison::equal, folder),
                        compare(keyPath, NSComparison::beginsWith, std::move(below))});
}

NSPredicate NSPredicate::in(std::string keyPath, std::vector<SQLValue> values) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::in;
    n->keyPath = std::move(keyPath);
    n->values = std::move(values);
    return NSPredicate(n);
}

NSPredicate NSPredicate::count(std::string keyPath, NSComparison op, int64_t value) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::count;
    n->keyPath = std::move(keyPath);
    n->op = op;
    n->value = value;
    return NSPredicate(n);
}

NSPredicate NSPredicate::andPredicate(std::vector<NSPredicate> parts) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::conjunction;
    n->parts = std::move(parts);
    return NSPredicate(n);
}

NSPredicate NSPredicate::orPredicate(std::vector<NSPredicate> parts) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::disjunction;
    n->parts = std::move(parts);
    return NSPredicate(n);
}

NSPredicate NSPredicate::notPredicate(NSPredicate part) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::negation;
    // Exactly one part, which the compiler reads as parts[0] without checking.
    n->parts.push_back(std::move(part));
    return NSPredicate(n);
}

NSPredicate NSPredicate::sql(std::string fragment, std::vector<SQLValue> params) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::sql;
    n->fragment = std::move(fragment);
    n->values = std::move(params);
    return NSPredicate(n);
}

namespace {

using Storage = NSRelationshipDescription::Storage;

// "tvInfo.seasons" gives two segments. An empty path gives one empty segment, so the walkers can
// read the first segment unchecked.
std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t dot = path.find('.', start);
        out.push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return out;
}

// The path is the full one, while the entity is the one the caller had reached, which may be a
// destination further along the path.
NSError keyPathError(const NSEntityDescription& e, const std::string& path) {
    return NSError("NSCocoaErrorDomain", 134060,
                   {{NSLocalizedDescriptionKey, "keypath " + path + " not found in entity " + e.name}});
}

const char* operatorText(NSComparison op) {
    switch (op) {
    case NSComparison::equal: return "=";
    // IS NOT counts NULL as a different value, so rows without a value match; with != the
    // comparison would be NULL and they would drop out.
    case NSComparison::notEqual: return "IS NOT";
    case NSComparison::less: return "<";
    case NSComparison::lessOrEqual: return "<=";
    case NSComparison::greater: return ">";
    case NSComparison::greaterOrEqual: return ">=";
    default: return "=";
    }
}

// State of one compilation: the alias counter keeps nested subqueries from capturing each other's
// columns, and params grows in step with the question marks.
struct Compiler {
    int aliasCounter = 0;
    std::vector<SQLValue> params;

    std::string nextAlias() { return "k" + std::to_string(aliasCounter++); }

    // SQL that joins `alias` (a row of `r.entity`) to `other` (a row of its destination).
    std::string link(const NSRelationshipDescription& r, const std::string& alias, const std::string& other,
                     std::string& from) {
        // Returns the join condition and sets `from` to the tables it needs; the caller places
        // both in its subquery. With a foreign key r from t to k0 the condition is k0.pk = t."r";
        // for the inverse storage the key column is on k0 instead.
        switch (r.storage) {
        case Storage::foreignKey:
            from = quoted(r.destinationEntity) + " " + other;
            return other + ".pk = " + alias + "." + quoted(r.name);
        case Storage::inverseForeignKey:
            from = quoted(r.destinationEntity) + " " + other;
            return other + "." + quoted(r.inverseName) + " = " + alias + ".pk";
        case Storage::joinTable: {
            // Derived from the destination's alias (k0 gives k0j), so it is as unique as that one.
            std::string j = other + "j";
            const char* mine = r.joinSideA ? "a" : "b";
            const char* theirs = r.joinSideA ? "b" : "a";
            from = quoted(r.joinTable) + " " + j + " JOIN " + quoted(r.destinationEntity) + " " + other + " ON " +
                   other + ".pk = " + j + "." + theirs;
            return j + "." + mine + " = " + alias + ".pk";
        }
        }
        return "0";
    }

    // A condition over the key path; `leaf` turns the final scalar expression
    // into the condition. To-one steps become scalar subqueries (absent when
    // the relationship is empty); a to-many step becomes EXISTS (ANY).
    Result<std::string> condition(const NSEntityDescription& e, const std::string& alias,
                                  const std::vector<std::string>& segs, size_t i, const std::string& fullPath,
                                  const std::function<std::string(const std::string&)>& leaf) {
        // Walk to-one relationships while no to-many follows: a scalar expression.
        bool toManyAhead = false;
        // Looks ahead without producing SQL, to learn whether a to-many lies on the rest of the
        // path. An attribute ends the search; scalar() then checks that it is the last segment.
        const NSEntityDescription* walk = &e;
        for (size_t k = i; k < segs.size(); ++k) {
            if (walk->attribute(segs[k])) break;
            auto r = walk->relationship(segs[k]);
            if (!r) return keyPathError(e, fullPath);
            if (r->toMany) {
                toManyAhead = true;
                break;
            }
            walk = r->destination;
        }
        if (!toManyAhead) {
            auto expr = scalar(e, alias, segs, i, fullPath);
            if (!expr) return expr.error();
            return leaf(*expr);
        }
        // With a to-many ahead, a to-one step on the way to it also becomes an EXISTS, since this
        // branch handles one segment and recurses for the rest. A path may not end on the to-many
        // itself, because there would be no value for the leaf to test.
        auto r = e.relationship(segs[i]);
        if (!r || i + 1 >= segs.size()) return keyPathError(e, fullPath);
        std::string other = nextAlias(), from;
        std::string on = link(*r, alias, other, from);
        auto inner = condition(*r->destination, other, segs, i + 1, fullPath, leaf);
        if (!inner) return inner.error();
        return "EXISTS (SELECT 1 FROM " + from + " WHERE " + on + " AND (" + *inner + "))";
    }

    // Gives one SQL value for a path of to-one steps, and an error when it meets a to-many. An
    // attribute is accepted only as the last segment. A missing related row makes the subquery
    // yield NULL, so the value reads as absent.
    Result<std::string> scalar(const NSEntityDescription& e, const std::string& alias,
                               const std::vector<std::string>& segs, size_t i, const std::string& fullPath) {
        const std::string& seg = segs[i];
        if (e.attribute(seg)) {
            if (i + 1 != segs.size()) return keyPathError(e, fullPath);
            return alias + "." + quoted(seg);
        }
        auto r = e.relationship(seg);
        if (!r || r->toMany) return keyPathError(e, fullPath);
        std::string other = nextAlias(), from;
        if (i + 1 == segs.size()) {
            // The relationship itself: the destination's key, compared with NULL.
            if (r->storage == Storage::foreignKey) return alias + "." + quoted(seg);
            std::string on = link(*r, alias, other, from);
            return "(SELECT " + other + ".pk FROM " + from + " WHERE " + on + " LIMIT 1)";
        }
        std::string on = link(*r, alias, other, from);
        auto inner = scalar(*r->destination, other, segs, i + 1, fullPath);
        if (!inner) return inner.error();
        return "(SELECT " + *inner + " FROM " + from + " WHERE " + on + " LIMIT 1)";
    }

    Result<std::string> compile(const NSPredicate::Node& n, const NSEntityDescription& e, const std::string& alias);
};

// Without options the expression stays bare, which lets SQLite use an index on the column.
// lumora_fold is not an SQLite built-in, so the connection that runs the statement must have it
// registered.
std::string folded(const std::string& expr, int options) {
    if (!options) return expr;
    return "lumora_fold(" + expr + ", " + std::to_string(options) + ")";
}

}  // namespace

Result<std::string> Compiler::compile(const NSPredicate::Node& n, const NSEntityDescription& e,
                                      const std::string& alias) {
    using Kind = NSPredicate::Node::Kind;
    switch (n.kind) {
    case Kind::conjunction:
    case Kind::disjunction: {
        // An empty AND is true and an empty OR is false, so adding parts to either starts from the
        // neutral value.
        if (n.parts.empty()) return std::string(n.kind == Kind::conjunction ? "1" : "0");
        std::string out;
        for (const auto& p : n.parts) {
            auto c = compile(p.node(), e, alias);
            if (!c) return c.error();
            if (!out.empty()) out += n.kind == Kind::conjunction ? " AND " : " OR ";
            // The parentheses keep an OR inside an AND from being regrouped by SQL precedence.
            out += "(" + *c + ")";
        }
        return out;
    }
    case Kind::negation: {
        auto c = compile(n.parts[0].node(), e, alias);
        if (!c) return c.error();
        // NOT of NULL is still NULL in SQL: a row with no name matches neither name equal to "x"
        // nor the negation of it, though it does match notEqual.
        return "NOT (" + *c + ")";
    }
    case Kind::sql: {
        std::string out = n.fragment;
        // Each {self} becomes the alias of the row at hand, so a fragment can be used under any
        // alias. Its question marks must agree in number and order with the values.
        for (size_t pos = out.find("{self}"); pos != std::string::npos; pos = out.find("{self}", pos))
            out.replace(pos, 6, alias);
        params.insert(params.end(), n.values.begin(), n.values.end());
        return out;
    }
    case Kind::in: {
        // The whole list travels as one JSON parameter, so its length does not run into SQLite's
        // limit on bound variables, and the statement text is the same for any number of values.
        // An empty list yields no rows from json_each and matches nothing.
        nlohmann::json list = nlohmann::json::array();
        for (const auto& v : n.values) {
            std::visit(
                [&](const auto& x) {
                    using T = std::decay_t<decltype(x)>;
                    if constexpr (std::is_same_v<T, std::monostate>) list.push_back(nullptr);
                    else list.push_back(x);
                },
                v);
        }
        // Filled by the leaf and appended to params only when the path resolved.
        std::vector<SQLValue> local;
        std::string text = list.dump();
        auto sql = condition(e, alias, split(n.keyPath), 0, n.keyPath, [&](const std::string& x) {
            local.push_back(text);
            return x + " IN (SELECT value FROM json_each(?))";
        });
        if (!sql) return sql.error();
        params.insert(params.end(), local.begin(), local.end());
        return *sql;
    }
    case Kind::count: {
        auto segs = split(n.keyPath);
        const NSEntityDescription* walk = &e;
        std::string current = alias;
        // Each to-one step opens a subquery in prefix and closes it in suffix. The new closing
        // part goes in front of the old one, because the innermost subquery has to close first.
        std::string prefix, suffix;
        // A to-one prefix ("tvInfo.seasons") nests scalar subqueries.
        for (size_t i = 0; i < segs.size(); ++i) {
            auto r = walk->relationship(segs[i]);
            if (!r) return keyPathError(e, n.keyPath);
            std::string other = nextAlias(), from;
            std::string on = link(*r, current, other, from);
            if (r->toMany) {
                // The counted to-many must be the last segment; a path that ends on a to-one falls
                // out of the loop into the error below.
                if (i + 1 != segs.size()) return keyPathError(e, n.keyPath);
                std::string count = "(SELECT count(*) FROM " + from + " WHERE " + on + ")";
                params.push_back(n.value);
                // For "tvInfo.seasons" on t this reads coalesce((SELECT (SELECT count(*) ...) FROM
                // ... k0 WHERE ...), 0). A row without tvInfo makes the outer subquery NULL, and
                // coalesce turns that into a count of 0.
                return "coalesce(" + prefix + count + suffix + ", 0) " + operatorText(n.op) + " ?";
            }
            prefix += "(SELECT ";
            suffix = " FROM " + from + " WHERE " + on + ")" + suffix;
            walk = r->destination;
            current = other;
        }
        return keyPathError(e, n.keyPath);
    }
    case Kind::compare: {
        std::vector<SQLValue> local;
        const SQLValue& v = n.value;
        int o = n.options;
        // Writes the test on the final value. It must push one parameter for each question mark it
        // emits, and the folding is applied to both sides so that they stay comparable.
        auto leaf = [&](const std::string& x) -> std::string {
            // A comparison with NULL through = is never true in SQL, so null gets its own
            // operators and binds nothing. The ordering and text operators have no meaning for it
            // and match no row.
            if (isNull(v)) {
                if (n.op == NSComparison::equal) return x + " IS NULL";
                if (n.op == NSComparison::notEqual) return x + " IS NOT NULL";
                return "0";
            }
            std::string lhs = folded(x, o);
            std::string rhs = folded("?", o);
            switch (n.op) {
            case NSComparison::beginsWith:
            case NSComparison::endsWith:
            case NSComparison::contains: {
                auto text = sqlText(v);
                // Every present text begins with, ends with and contains the empty text. Left to
                // the general form, endsWith would ask for substr from position 0, which does not
                // give an empty ending.
                if (text && text->empty()) return x + " IS NOT NULL";
                if (n.op == NSComparison::contains) {
                    local.push_back(v);
                    // instr and substr take the text literally, so % and _ in it are ordinary
                    // characters, unlike with LIKE.
                    return "instr(" + lhs + ", " + rhs + ") > 0";
                }
                // Pushed twice because rhs, with its question mark, occurs twice in the text
                // below.
                local.push_back(v);
                local.push_back(v);
                if (n.op == NSComparison::beginsWith)
                    return "substr(" + lhs + ", 1, length(" + rhs + ")) = " + rhs;
                // A negative start counts from the end: for "ab" the last two characters are
                // compared. The length is taken after folding, in case folding changes it.
                return "substr(" + lhs + ", -length(" + rhs + ")) = " + rhs;
            }
            default:
                local.push_back(v);
                return lhs + " " + operatorText(n.op) + " " + rhs;
            }
        };
        auto sql = condition(e, alias, split(n.keyPath), 0, n.keyPath, leaf);
        if (!sql) return sql.error();
        params.insert(params.end(), local.begin(), local.end());
        return *sql;
    }
    }
    return std::string("0");
}

Result<NSPredicate::Compiled> NSPredicate::compile(const NSEntityDescription& entity, const std::string& alias) const {
    // A fresh compiler for each call, so aliases start again at k0. The caller's alias must
    // therefore not have the form k followed by a number.
    Compiler c;
    auto sql = c.compile(*node_, entity, alias);
    if (!sql) return sql.error();
    return Compiled{*sql, std::move(c.params)};
}

Result<std::string> sqlExpressionForKeyPath(const NSEntityDescription& entity, const std::string& alias,
                                            const std::string& keyPath) {
    // "self" is the row key, so that a dictionary read can name the rows it returns.
    if (keyPath == "self") return alias + ".pk";
    Compiler c;
    c.aliasCounter = 100;  // distinct from the aliases of the request's predicate
    // scalar() binds no parameters, so the expression can stand alone in a column list or an ORDER
    // BY. A path through a to-many is an error here, as it has no single value.
    return c.scalar(entity, alias, split(keyPath), 0, keyPath);
}

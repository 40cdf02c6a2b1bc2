#pragma once
// A search condition evaluated in memory on a record's attribute dictionary
// (FileObject::predicateAttributes()). Built in code or from a small format
// text: key paths, ==, !=, <, <=, >, >=, BEGINSWITH, ENDSWITH, CONTAINS,
// LIKE (with * and ?), options [c] [d] [cd], AND/OR/NOT (&&, ||, !),
// parentheses, TRUEPREDICATE/FALSEPREDICATE, literals ('text', "text",
// numbers, YES/NO/TRUE/FALSE, NIL) and arguments %@ (value) and %K (key path).
//
// A missing attribute matches only "!= value" (and "== NIL"). Text options
// fold case and diacritics on both sides.

#include "ArdoFileProvider/Core/ResourceValue.h"
#include "Platform/Foundation/NSError.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class FilePredicate {
public:
    enum class Kind { truePredicate, falsePredicate, comparison, andPredicate, orPredicate, notPredicate };
    enum class Operator {
        equalTo,
        notEqualTo,
        lessThan,
        lessThanOrEqualTo,
        greaterThan,
        greaterThanOrEqualTo,
        beginsWith,
        endsWith,
        contains,
        like
    };
    enum Options : unsigned { none = 0, caseInsensitive = 1, diacriticInsensitive = 2 };

    // One side of a comparison: a key path, or a constant (absent = NIL).
    struct Expression {
        bool isKeyPath = false;
        std::string keyPath;
        std::optional<ResourceValue> constant;

        static Expression forKeyPath(std::string path) { return {true, std::move(path), std::nullopt}; }
        static Expression forConstant(std::optional<ResourceValue> value) {
            return {false, {}, std::move(value)};
        }
    };

    static FilePredicate value(bool result);
    static FilePredicate comparison(Expression left, Operator op, Expression right, unsigned options = none);
    static FilePredicate keyPath(std::string keyPath, Operator op, ResourceValue value,
                                 unsigned options = none);
    static FilePredicate andPredicate(std::vector<FilePredicate> parts);
    static FilePredicate orPredicate(std::vector<FilePredicate> parts);
    static FilePredicate notPredicate(FilePredicate part);
    // An error (NSCocoaErrorDomain, NSFormattingError) for text it cannot read
    // or too few arguments.
    static Result<FilePredicate> format(std::string_view text, std::vector<ResourceValue> arguments = {});

    bool evaluate(const ResourceValues& object) const;

    Kind kind() const;
    // Compound predicates.
    const std::vector<FilePredicate>& subpredicates() const;
    // Comparisons.
    const Expression& left() const;
    const Expression& right() const;
    Operator operatorType() const;
    unsigned options() const;

    // The format text of this predicate, for logs.
    std::string predicateFormat() const;

    struct Node;

private:
    explicit FilePredicate(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
    std::shared_ptr<const Node> node_;
};

#include "ArdoFileProvider/Web/PredicateValues.h"

std::vector<PredicateComparisonValue> comparisonValues(const FilePredicate& predicate,
                                                       const std::optional<std::string>& key) {
    using Kind = FilePredicate::Kind;
    std::vector<PredicateComparisonValue> values;
    switch (predicate.kind()) {
    case Kind::andPredicate:
    case Kind::orPredicate:
    case Kind::notPredicate:
        for (const auto& part : predicate.subpredicates()) {
            auto found = comparisonValues(part, key);
            values.insert(values.end(), found.begin(), found.end());
        }
        if (predicate.kind() == Kind::notPredicate)
            for (auto& value : values)
                value.negated = !value.negated;
        return values;
    case Kind::comparison: {
        auto matches = [&](const FilePredicate::Expression& side) {
            return side.isKeyPath && (!key || side.keyPath == *key);
        };
        const auto& left = predicate.left();
        const auto& right = predicate.right();
        if (matches(left) && !right.isKeyPath)
            values.push_back({right.constant, predicate.operatorType(), false});
        else if (matches(right) && !left.isKeyPath)
            values.push_back({left.constant, predicate.operatorType(), false});
        return values;
    }
    default:
        return values;
    }
}

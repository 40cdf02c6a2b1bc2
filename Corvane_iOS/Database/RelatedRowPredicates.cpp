/*
 * Builds SQL conditions that follow a chain of to-one relationships through nested sub-selects.
 * Names are written into the text, while compared values travel separately as parameters for the ?
 * marks.
 */
#include "Corvane_iOS/Database/RelatedRowPredicates.h"

namespace {

std::string column(const std::string& name) { return "\"" + name + "\""; }

// "<column> IN (SELECT pk FROM <destination> WHERE <inner>)", innermost step last.
std::string lookUp(const std::vector<RelationshipStep>& steps, size_t from, const std::string& inner) {
    const auto& [relationship, destination] = steps[from];
    std::string where = from + 1 == steps.size() ? inner : lookUp(steps, from + 1, inner);
    std::string owner = from == 0 ? "{self}." : "";
    return owner + column(relationship) + " IN (SELECT pk FROM " + column(destination) + " WHERE " + where + ")";
}

} // namespace

NSPredicate relatedRow(const std::vector<RelationshipStep>& steps, const std::string& key, SQLValue value) {
    return NSPredicate::sql(lookUp(steps, 0, column(key) + " = ?"), {std::move(value)});
}

NSPredicate relatedRowContains(const std::vector<RelationshipStep>& steps, const std::vector<std::string>& keys,
                               const std::string& text) {
    const int folded = NSCaseInsensitive | NSDiacriticInsensitive;
    std::string any;
    std::vector<SQLValue> params;
    // The keys are joined with OR, so at least one is needed to form a condition.
    for (const auto& key : keys) {
        if (!any.empty()) any += " OR ";
        if (text.empty()) {
            any += column(key) + " IS NOT NULL";
        } else {
            any += "instr(lumora_fold(" + column(key) + ", " + std::to_string(folded) + "), lumora_fold(?, " +
                   std::to_string(folded) + ")) > 0";
            // Each key has its own ? mark, so two keys push the text twice; an empty text adds
            // neither marks nor parameters.
            params.push_back(text);
        }
    }
    return NSPredicate::sql(lookUp(steps, 0, "(" + any + ")"), std::move(params));
}

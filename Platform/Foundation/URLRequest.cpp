/*
 * Reads and edits a request's header fields in place, with one map lookup deciding whether each
 * edit changes an entry or adds one.
 */
#include "Platform/Foundation/URLRequest.h"

std::optional<std::string> URLRequest::value(std::string_view forHTTPHeaderField) const {
    return headerValue(allHTTPHeaderFields, forHTTPHeaderField);
}

void URLRequest::setValue(std::optional<std::string> value, const std::string& forHTTPHeaderField) {
    auto it = allHTTPHeaderFields.find(forHTTPHeaderField);
    if (!value) {
        if (it != allHTTPHeaderFields.end()) allHTTPHeaderFields.erase(it);
        return;
    }
    // Assigning through the iterator leaves the stored key, and so its original spelling,
    // untouched.
    if (it != allHTTPHeaderFields.end())
        it->second = std::move(*value);
    else
        allHTTPHeaderFields.emplace(forHTTPHeaderField, std::move(*value));
}

void URLRequest::addValue(const std::string& value, const std::string& forHTTPHeaderField) {
    auto it = allHTTPHeaderFields.find(forHTTPHeaderField);
    // Adding "b" to a field holding "a" gives "a,b"; repeated values are not merged.
    if (it == allHTTPHeaderFields.end())
        allHTTPHeaderFields.emplace(forHTTPHeaderField, value);
    else
        it->second += "," + value;
}

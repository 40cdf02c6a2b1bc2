#pragma once
// Small helpers the model's builders share.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/URL.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ModelSupport {

// A bare TMDB image path as a (relative) URL, unchanged; nothing when absent, empty or not a URL.
std::optional<URL> bareImageURL(const std::optional<std::string>& path);

// Texts compare by Unicode canonical equivalence (precomposed and decomposed letters match).
bool canonicallyEqual(std::string_view a, std::string_view b);

// A localized format filled with integers: %d, %i, %ld, %lld, %@ and their positional forms
// ("%2$lld"); "%%" is a percent sign. A placeholder without an argument is left as written.
std::string formatted(std::string_view format, const std::vector<int64_t>& arguments);

// A list built from a TMDB list: absent when that list is absent or empty.
template <class Out, class In, class Build>
std::optional<std::vector<Out>> listFromTmdb(const std::optional<std::vector<In>>& list, Build build) {
    if (!list || list->empty()) return std::nullopt;
    std::vector<Out> out;
    out.reserve(list->size());
    for (const auto& e : *list)
        out.push_back(build(e));
    return out;
}

// A list built from a stored relationship: absent only when the relationship is; rows that
// give nothing (no id) are left out and the stored order kept.
template <class Out, class In, class Build>
std::optional<std::vector<Out>> listFromRows(const std::optional<std::vector<In>>& rows, Build build) {
    if (!rows) return std::nullopt;
    std::vector<Out> out;
    for (const auto& row : *rows)
        if (auto record = build(row)) out.push_back(std::move(*record));
    return out;
}

// Carries a value between a record and its projections: as it is; into an optional; out of
// an optional only when present, so that an absent value leaves the target's default.
template <class T, class U> void carry(T& to, const U& from) { to = from; }
template <class T> void carry(T& to, const T& from) { to = from; }
template <class T> void carry(T& to, const std::optional<T>& from) {
    if (from) to = *from;
}
template <class T> void carry(std::optional<T>& to, const T& from) { to = from; }

} // namespace ModelSupport

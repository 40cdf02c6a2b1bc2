#pragma once
// How the Emby-family client reads its server's JSON answers: under the JSON nesting bound,
// with a page's entries bounded by the limit its request asked for; refusals and cuts are
// logged (counts and reasons only: an answer may carry the user's library). Any thread.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/URLComponents.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace MediaServerAnswers {

// A server may send more entries in "Items" than a request's "Limit" asked for, but at most
// this many times the limit are read; the rest are left out.
inline constexpr std::size_t kPageItemsPerLimit = 10;

// The entries read of an answer to a request with this query; none without a "Limit".
std::optional<std::size_t> pageItemBound(const std::vector<URLQueryItem>& query);
// Any JSON answer under `page` (an empty key bounds a bare list).
Result<nlohmann::json> read(const Data& data, JSONSerialization::ListBound& page);
// An answer that is an object, its "Items" bounded by maximumItems; none otherwise.
std::optional<nlohmann::json> readObject(const std::optional<Data>& data, std::optional<std::size_t> maximumItems);

} // namespace MediaServerAnswers

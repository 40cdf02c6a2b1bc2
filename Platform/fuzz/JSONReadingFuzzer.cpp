// A JSON text read by simdjson (JSONEvents) against nlohmann's own parser: a text simdjson reads
// must be one nlohmann takes, with the same events; and the bounded reading every caller gets
// (with and without a list bound) must be the one nlohmann's parser gives under the same builder.
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/JSONEvents.h"
#include "tests/support/JSONEventLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Stricter than the library's own comparison, which takes 1 and 1.0 as equal: types must match at
// every level, and floats are compared through bitsOf instead of by value. Objects and arrays are
// compared member by member for the same reason.
bool sameReading(const nlohmann::json& a, const nlohmann::json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        // The sizes are equal by now, so testing one iterator against its end is enough for both.
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !sameReading(*i, *j)) return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameReading(a[i], b[i])) return false;
        return true;
    }
    if (a.is_number_float()) return JSONEventLog::bitsOf(a.get<double>()) == JSONEventLog::bitsOf(b.get<double>());
    return a == b;
}

// The reference reading: nlohmann's parser drives the bounded builder. A syntax error, a builder
// failure and too much depth all end as a discarded value, with tooDeep telling the last apart. A
// null list means no list bound.
nlohmann::json nlohmannReading(std::string_view text, JSONSerialization::ListBound* list, bool& tooDeep) {
    json_detail::BoundedBuilder<nlohmann::json> builder(false, list);
    const bool read = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    tooDeep = builder.tooDeep;
    if (!read || builder.failed || tooDeep) return nlohmann::json(nlohmann::json::value_t::discarded);
    return std::move(builder.root);
}

void compareBounded(std::string_view text, std::string_view key, std::size_t maximum) {
    // Each side needs a bound of its own, because the reading reports what it dropped in leftOut
    // and the two reports are compared afterwards.
    JSONSerialization::ListBound now{key, maximum}, before{key, maximum};
    bool tooDeep = false, tooDeepBefore = false;
    const auto ours = JSONSerialization::boundedParse<nlohmann::json>(text, false, tooDeep, &now);
    const auto theirs = nlohmannReading(text, &before, tooDeepBefore);
    if (tooDeep != tooDeepBefore || ours.is_discarded() != theirs.is_discarded()) std::abort();
    if (!ours.is_discarded() && (!sameReading(ours, theirs) || now.leftOut != before.leftOut)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JSONEventLog ours, theirs;
    JSONEventLogSink sink(ours);
    const auto outcome = JSONEvents::read(text, sink);
    const bool accepted = nlohmann::json::sax_parse(text.begin(), text.end(), &theirs);
    // The check runs one way: a text that simdjson declines may still be accepted by nlohmann.
    if (outcome == JSONEvents::Outcome::read && (!accepted || ours.events != theirs.events)) std::abort();
    // An outcome of notRead promises that the sink has seen no event at all.
    if (outcome == JSONEvents::Outcome::notRead && !ours.events.empty()) std::abort();

    bool tooDeep = false, tooDeepBefore = false;
    const auto whole = JSONSerialization::boundedParse<nlohmann::json>(text, false, tooDeep);
    const auto wholeBefore = nlohmannReading(text, nullptr, tooDeepBefore);
    if (tooDeep != tooDeepBefore || whole.is_discarded() != wholeBefore.is_discarded()) std::abort();
    if (!whole.is_discarded() && !sameReading(whole, wholeBefore)) std::abort();
    // A small maximum lets even a short list go past the bound.
    compareBounded(text, "Items", 2);
    compareBounded(text, "", 1);
    return 0;
}

/*
 * Stores the members of one metadata object in slots indexed by key, and reads them back with
 * strict kind checks. Clearing resets counters and slots but keeps the vectors, so a record filled
 * again and again soon stops allocating for its values and lists. The accessors come in two sets,
 * for such a record and for a parsed JSON object, so that the mapping can use either source.
 * Values must be read through their kind, since a reused slot still holds old data in its other
 * fields.
 */
#include "ArdoFileProvider/MediaServer/PlexRecord.h"

#include <algorithm>
#include <cmath>
#include <vector>

using nlohmann::json;

// Looks only at names of the same length: "art" is compared with "key", "tag" and "art", and the
// first letter already rules out two of them.
std::optional<PlexKey> plexKeyNamed(std::string_view name) {
    // Asked for every member of every entry of a page: the few names of the member's length
    // are compared, without hashing it.
    struct Named {
        std::string_view text;
        PlexKey key;
    };
    // Built once, on the first call; the index is the name's length.
    static const auto byLength = [] {
        std::vector<std::vector<Named>> table;
        for (std::size_t i = 0; i < plexKeyCount; ++i) {
            std::string_view text = plexKeyNames[i];
            if (text.size() >= table.size()) table.resize(text.size() + 1);
            table[text.size()].push_back({text, static_cast<PlexKey>(i)});
        }
        return table;
    }();
    // A name longer than the longest known one ends here. An empty name passes, but its bucket is
    // empty, so name[0] is not touched.
    if (name.size() >= byLength.size()) return std::nullopt;
    for (const Named& named : byLength[name.size()])
        if (named.text[0] == name[0] && named.text.back() == name.back() &&
            std::equal(name.begin(), name.end(), named.text.begin()))
            return named.key;
    return std::nullopt;
}

// Takes up a record left from earlier use before adding a new one: after a list of five entries is
// cleared, the next five calls reuse those. The reference holds until a later call makes the
// vector grow.
PlexRecord& PlexRecordList::addEntry() {
    if (count_ == entries_.size()) entries_.emplace_back();
    PlexRecord& entry = entries_[count_++];
    entry.clear();
    return entry;
}

void PlexRecordList::clear() {
    isArray = false;
    onlyObjects = true;
    // The old entries stay as they are; addEntry() empties each one when it is used again.
    count_ = 0;
}

void PlexRecord::clear() {
    slot_.fill(0);
    valueCount_ = 0;
    listCount_ = 0;
    members = 0;
    keepsMemberKinds = false;
    memberKinds_.clear();
}

// The first value set in a record gets slot number 1 and lives in values_[0]; setting the same key
// again finds that 1 and reuses the place. A key takes at most one place, so the number fits the
// slot's byte. The reference holds until values_ grows.
PlexValue& PlexRecord::setValue(PlexKey key) {
    auto& at = slot_[static_cast<std::size_t>(key)];
    if (!at) {
        if (valueCount_ == values_.size()) values_.emplace_back();
        at = static_cast<uint8_t>(++valueCount_);
    }
    PlexValue& value = values_[at - 1];
    value.kind = PlexValue::Kind::null;
    return value;
}

// Shares the slot array with setValue() but counts into lists_. The key alone tells which vector a
// number means, so this must be called with list keys and setValue() with the others.
PlexRecordList& PlexRecord::setList(PlexKey key) {
    auto& at = slot_[static_cast<std::size_t>(key)];
    if (!at) {
        if (listCount_ == lists_.size()) lists_.emplace_back();
        at = static_cast<uint8_t>(++listCount_);
    }
    PlexRecordList& list = lists_[at - 1];
    list.clear();
    return list;
}

// Keeps one kind per name, the last one: {"tag": 1, "tag": "France"} ends up as text.
void PlexRecord::noteMember(std::string_view name, bool isText) {
    for (auto& [known, text] : memberKinds_)
        if (known == name) {
            text = isText;
            return;
        }
    memberKinds_.emplace_back(std::string(name), isText);
}

// True for an empty entry, and also for a record that keeps no member kinds, so the answer means
// something only where keepsMemberKinds was set.
bool PlexRecord::onlyTextMembers() const {
    return std::all_of(memberKinds_.begin(), memberKinds_.end(),
                       [](const auto& member) { return member.second; });
}

namespace PlexFields {

std::optional<std::string> text(const PlexRecord& o, PlexKey key) {
    const PlexValue* value = o.value(key);
    if (!value || value->kind != PlexValue::Kind::text) return std::nullopt;
    return value->text;
}

std::optional<std::string_view> textView(const PlexRecord& o, PlexKey key) {
    const PlexValue* value = o.value(key);
    if (!value || value->kind != PlexValue::Kind::text) return std::nullopt;
    return std::string_view(value->text);
}

// Accepts a number of any kind if it is whole and fits: 1999.0 gives 1999, while 7.5 gives none.
std::optional<int64_t> integer(const PlexRecord& o, PlexKey key) {
    const PlexValue* value = o.value(key);
    if (!value) return std::nullopt;
    switch (value->kind) {
    case PlexValue::Kind::natural:
        if (value->natural > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<int64_t>(value->natural);
    case PlexValue::Kind::integer:
        return value->whole;
    case PlexValue::Kind::real: {
        double d = value->real;
        // The limits are -2^63 and 2^63. The lower one fits an int64_t and is allowed; the upper
        // one is just too large, hence the strict comparison before the cast.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2233720368547758e18 &&
            d < 9.2233720368547758e18)
            return static_cast<int64_t>(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Whole numbers beyond 2^53 may be rounded to the nearest double.
std::optional<double> number(const PlexRecord& o, PlexKey key) {
    const PlexValue* value = o.value(key);
    if (!value) return std::nullopt;
    switch (value->kind) {
    case PlexValue::Kind::natural:
        return static_cast<double>(value->natural);
    case PlexValue::Kind::integer:
        return static_cast<double>(value->whole);
    case PlexValue::Kind::real:
        return value->real;
    default:
        return std::nullopt;
    }
}

// No conversion from other kinds: 1 and "true" both give none.
std::optional<bool> boolean(const PlexRecord& o, PlexKey key) {
    const PlexValue* value = o.value(key);
    if (!value || value->kind != PlexValue::Kind::boolean) return std::nullopt;
    return value->flag;
}

bool isArray(const PlexRecord& o, PlexKey key) {
    const PlexRecordList* list = o.list(key);
    return list && list->isArray;
}

// Holds object entries only, since the reader stores nothing for the others. The span is valid
// until the record is changed.
std::span<const PlexRecord> objects(const PlexRecord& o, PlexKey key) {
    const PlexRecordList* list = o.list(key);
    if (!list || !list->isArray) return {};
    return list->entries();
}

// Lenient: [{"tag": "Drama"}, {}, {"tag": 5}] gives just "Drama", and a member that is no array
// gives an empty list.
std::optional<std::vector<std::string>> tags(const PlexRecord& o, PlexKey key) {
    const PlexRecordList* list = o.list(key);
    if (!list) return std::nullopt;
    std::vector<std::string> out;
    for (const PlexRecord& entry : objects(o, key)) {
        if (entry.members == 0) continue;
        if (auto tag = text(entry, PlexKey::tag)) out.push_back(std::move(*tag));
    }
    return out;
}

// Strict where tags() is lenient: one entry that is no object, or one member that is not text,
// refuses the whole list. [{"tag": "France", "id": 3}] gives none.
std::optional<std::vector<std::string>> textTags(const PlexRecord& o, PlexKey key) {
    const PlexRecordList* list = o.list(key);
    if (!list || !list->isArray || !list->onlyObjects) return std::nullopt;
    std::vector<std::string> out;
    for (const PlexRecord& entry : list->entries()) {
        if (!entry.onlyTextMembers()) return std::nullopt;
        if (entry.members == 0) continue;
        if (auto tag = text(entry, PlexKey::tag)) out.push_back(std::move(*tag));
    }
    return out;
}

// The view points into the JSON string itself, so changing or destroying that value ends it.
std::optional<std::string_view> textView(const json& o, PlexKey key) {
    if (!o.is_object()) return std::nullopt;
    auto found = o.find(plexKeyName(key));
    if (found == o.end() || !found->is_string()) return std::nullopt;
    return std::string_view(found->get_ref<const std::string&>());
}

bool isArray(const json& o, PlexKey key) {
    if (!o.is_object()) return false;
    auto found = o.find(plexKeyName(key));
    return found != o.end() && found->is_array();
}

// Any value that is present is passed on, whatever its kind, so readPlexTags() decides what
// becomes of one that is no array.
std::optional<std::vector<std::string>> tags(const json& o, PlexKey key) {
    if (!o.is_object()) return std::nullopt;
    auto found = o.find(plexKeyName(key));
    if (found == o.end()) return std::nullopt;
    return readPlexTags(*found);
}

std::optional<std::vector<std::string>> textTags(const json& o, PlexKey key) {
    if (!o.is_object()) return std::nullopt;
    auto found = o.find(plexKeyName(key));
    if (found == o.end()) return std::nullopt;
    return readPlexTextTags(*found);
}

} // namespace PlexFields

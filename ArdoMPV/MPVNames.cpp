/*
 * Expands the LUMORA_MPV_ lists once per purpose: first into tables of names, then into the
 * functions that build property paths. A command made from text is looked up in the command table,
 * and text not found there goes to a store that lives as long as the process. The tables
 * themselves are constant; that store is the one piece of shared state that changes, and it has
 * its own lock.
 */
#include "ArdoMPV/MPVCommand.h"
#include "ArdoMPV/MPVOption.h"
#include "ArdoMPV/MPVProperty.h"

#include <iterator>
#include <mutex>
#include <set>

namespace {

// The returned view stays valid until the process ends: a set never moves its elements on
// insertion, nothing is erased, and the set is never destroyed, not even at exit. Each distinct
// text therefore costs one permanent copy, and repeats share it.
std::string_view intern(std::string_view text) {
    static std::mutex mutex;
    static auto* texts = new std::set<std::string, std::less<>>;
    std::lock_guard lock(mutex);
    auto it = texts->find(text);
    if (it == texts->end()) it = texts->emplace(text).first;
    return *it;
}

} // namespace

#define LUMORA_ENTRY(member, name) {#member, &MPVCommand::member},
const MPVCommand::Entry MPVCommand::all[] = {LUMORA_MPV_COMMANDS(LUMORA_ENTRY)};
#undef LUMORA_ENTRY
const size_t MPVCommand::count = std::size(MPVCommand::all);

// Known names reuse the table's text and others are interned, so the command never refers to the
// caller's buffer, which may be temporary.
MPVCommand::MPVCommand(std::string_view text) : rawValue_() {
    for (const auto& entry : all) {
        if (entry.command->rawValue_ == text) {
            rawValue_ = entry.command->rawValue_;
            return;
        }
    }
    rawValue_ = intern(text);
}

// Two levels of expansion flatten the groups into one table: subAuto in Subtitle becomes
// {"Subtitle", "subAuto", "sub-auto"}.
#define LUMORA_ENTRY(group, member, name) {#group, #member, name},
#define LUMORA_GROUP(group, list) list(LUMORA_ENTRY)
const MPVOption::Entry MPVOption::all[] = {LUMORA_MPV_OPTION_GROUPS(LUMORA_GROUP)};
#undef LUMORA_GROUP
#undef LUMORA_ENTRY
// Counted here because the header declares the array without a bound, so other files cannot take
// its size.
const size_t MPVOption::count = std::size(MPVOption::all);

#define LUMORA_ENTRY(member, name) {#member, name},
const MPVProperty::Entry MPVProperty::all[] = {LUMORA_MPV_PROPERTIES(LUMORA_ENTRY)};
#undef LUMORA_ENTRY
const size_t MPVProperty::count = std::size(MPVProperty::all);

#define LUMORA_ENTRY(member, prefix, suffix) {#member, prefix, suffix},
const MPVProperty::PathEntry MPVProperty::indexed[] = {LUMORA_MPV_INDEXED_PROPERTIES(LUMORA_ENTRY)};
const MPVProperty::PathEntry MPVProperty::named[] = {LUMORA_MPV_NAMED_PROPERTIES(LUMORA_ENTRY)};
#undef LUMORA_ENTRY
const size_t MPVProperty::indexedCount = std::size(MPVProperty::indexed);
const size_t MPVProperty::namedCount = std::size(MPVProperty::named);

// With "track-list/" before and "/title" after, 3 gives "track-list/3/title".
#define LUMORA_INDEXED(member, prefix, suffix)                                        \
    std::string MPVProperty::member(int64_t n) {                                      \
        std::string path(prefix);                                                     \
        path += std::to_string(n);                                                    \
        path += suffix;                                                               \
        return path;                                                                  \
    }
LUMORA_MPV_INDEXED_PROPERTIES(LUMORA_INDEXED)
#undef LUMORA_INDEXED

#define LUMORA_NAMED(member, prefix, suffix)                                          \
    std::string MPVProperty::member(std::string_view name) {                          \
        std::string path(prefix);                                                     \
        path += name;                                                                 \
        path += suffix;                                                               \
        return path;                                                                  \
    }
LUMORA_MPV_NAMED_PROPERTIES(LUMORA_NAMED)
#undef LUMORA_NAMED

std::string_view stringValue(VideoEqualizerType type) {
    switch (type) {
    case VideoEqualizerType::brightness: return MPVOption::Equalizer::brightness;
    case VideoEqualizerType::contrast: return MPVOption::Equalizer::contrast;
    case VideoEqualizerType::saturation: return MPVOption::Equalizer::saturation;
    case VideoEqualizerType::hue: return MPVOption::Equalizer::hue;
    case VideoEqualizerType::gamma: return MPVOption::Equalizer::gamma;
    }
    // Reached only by a value cast from outside the enum.
    return {};
}

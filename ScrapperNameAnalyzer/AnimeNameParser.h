#pragma once
// Fansub-style names: "[Group] Title - 05v2 (1080p) [ABCD1234]", the all-bracket form
// "[Group][Title][05][1080p]", batch ranges, OVA, SP and creditless extras. The name is split
// by its brackets and delimiters; the title text is left for the analyser's own rules (a
// season or a year written in it, a second title in another script).

#include "ScrapperNameAnalyzer/NameRules.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct AnimeName {
    std::string group;
    std::string title;
    std::string rest;  // the other brackets' texts, for resolution and id rules
    std::optional<int64_t> episode, episodeEnd, version, season;
    std::optional<std::string> checksum, extra;
    bool batch = false;
};

// Nothing unless the name (normalised, separators as spaces) is in fansub form: a bracketed
// group first and a title after it.
std::optional<AnimeName> parseAnimeName(std::string_view name, const NameRules& rules);

#pragma once
// mpv's option names, grouped as mpv's option reference groups them: MPVOption::Subtitle::subAuto
// is "sub-auto". Constant data, readable from any thread.

#include "ArdoMPV/MPVNameLists.h"

#include <cstddef>
#include <string_view>

struct MPVOption {
    MPVOption() = delete;

#define LUMORA_MPV_OPTION_MEMBER(group, member, name) static constexpr std::string_view member = name;
#define LUMORA_MPV_OPTION_GROUP(group, list) \
    struct group {                           \
        group() = delete;                    \
        list(LUMORA_MPV_OPTION_MEMBER)       \
    };
    LUMORA_MPV_OPTION_GROUPS(LUMORA_MPV_OPTION_GROUP)
#undef LUMORA_MPV_OPTION_GROUP
#undef LUMORA_MPV_OPTION_MEMBER

    struct Entry {
        std::string_view group;
        std::string_view member;
        std::string_view name;
    };
    static const Entry all[];
    static const size_t count;
};

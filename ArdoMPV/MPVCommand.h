#pragma once
// mpv's input command names. The table's members are constant data (no construction at run
// time, readable from any thread); a command made from any other text keeps that text.

#include "ArdoMPV/MPVNameLists.h"

#include <string>
#include <string_view>

class MPVCommand {
public:
    // Any text, also one that names no mpv command. A text outside the table is kept for the
    // process's life (commands are few and fixed, so this does not grow).
    explicit MPVCommand(std::string_view text);
    static MPVCommand fromRawValue(std::string_view text) { return MPVCommand(text); }

    constexpr std::string_view rawValue() const { return rawValue_; }
    friend constexpr bool operator==(const MPVCommand& a, const MPVCommand& b) {
        return a.rawValue_ == b.rawValue_;
    }
    // A command compares with an option or property name by its text.
    friend constexpr bool operator==(const MPVCommand& a, std::string_view b) { return a.rawValue_ == b; }

#define LUMORA_MPV_COMMAND_MEMBER(member, name) static const MPVCommand member;
    LUMORA_MPV_COMMANDS(LUMORA_MPV_COMMAND_MEMBER)
#undef LUMORA_MPV_COMMAND_MEMBER

    struct Entry {
        std::string_view member;
        const MPVCommand* command;
    };
    static const Entry all[];
    static const size_t count;

private:
    struct Literal {};
    constexpr MPVCommand(Literal, std::string_view name) : rawValue_(name) {}

    std::string_view rawValue_;
};

#define LUMORA_MPV_COMMAND_DEFINITION(member, name) \
    inline constexpr MPVCommand MPVCommand::member{MPVCommand::Literal{}, name};
LUMORA_MPV_COMMANDS(LUMORA_MPV_COMMAND_DEFINITION)
#undef LUMORA_MPV_COMMAND_DEFINITION

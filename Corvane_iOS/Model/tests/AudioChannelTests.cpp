// The audio-channel value: the name kept as given (none is the safe automatic value) and the
// text chosen by exact, case-sensitive comparison.
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Model/AudioChannel.h"

#include <gtest/gtest.h>

namespace {

// Checks the kept name and the displayed text separately, since a value that gets the automatic
// text still keeps its own spelling as its name.
TEST(AudioChannel, NamesAreKeptAndOnlyTheExactValuesGetTheirOwnText) {
    struct Case {
        std::optional<std::string> given;
        std::string name;
        const char* key;
    };
    // The near misses matter most: "Mono" differs in case and "7.1, 5.1, stereo" in its spaces,
    // and both fall to the automatic text. Absent and empty differ too: the first is named
    // "auto-safe", the second stays "".
    const Case cases[] = {
        {std::nullopt, "auto-safe", "AudioSettings.Channel.Auto"},
        {"", "", "AudioSettings.Channel.Auto"},
        {"auto-safe", "auto-safe", "AudioSettings.Channel.Auto"},
        {"mono", "mono", "AudioSettings.Channel.Mono"},
        {"Mono", "Mono", "AudioSettings.Channel.Auto"},
        {"7.1,5.1,stereo", "7.1,5.1,stereo", "AudioSettings.Channel.Stereo"},
        {"7.1, 5.1, stereo", "7.1, 5.1, stereo", "AudioSettings.Channel.Auto"},
        {"stereo", "stereo", "AudioSettings.Channel.Auto"},
        {"5.1", "5.1", "AudioSettings.Channel.Auto"},
        {"auto", "auto", "AudioSettings.Channel.Auto"},
    };
    for (const auto& c : cases) {
        const AudioChannel channel(c.given);
        EXPECT_EQ(channel.name, c.name) << c.given.value_or("(none)");
        EXPECT_EQ(channel.displayString, localized(c.key)) << c.given.value_or("(none)");
    }
    // If both keys gave one text, the table above would pass without telling mono from automatic.
    EXPECT_NE(localized("AudioSettings.Channel.Mono"), localized("AudioSettings.Channel.Auto"))
        << "the texts tell the entries apart";
}

} // namespace

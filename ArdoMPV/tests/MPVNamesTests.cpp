// The name tables: counts, the member naming rule, the path functions, and the names the engine
// sends held against libmpv's own lists.

#include "ArdoMPV/MPVCommand.h"
#include "ArdoMPV/MPVOption.h"
#include "ArdoMPV/MPVProperty.h"
#include "ArdoMPV/tests/EngineTestSupport.h"

#include <mpv/client.h>

#include <map>
#include <set>

namespace {

// Drops '-' and '/' and upper-cases the character that follows, so "ab-loop-a" gives "abLoopA" and
// "video-params/rotate" gives "videoParamsRotate". Separators in a row count as one and a trailing
// one vanishes. The first character keeps its case unless a separator precedes it.
std::string camelCase(std::string_view name) {
    std::string member;
    bool upper = false;
    for (char c : name) {
        if (c == '-' || c == '/') {
            upper = true;
            continue;
        }
        // The cast to unsigned char matters because std::toupper is undefined for negative values
        // other than EOF, which a plain char can hold. Digits pass through unchanged, so
        // "playlist-pos-1" becomes "playlistPos1".
        member += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return member;
}

TEST(MPVNames, TablesHoldEveryNameOnce) {
    // The totals are pinned exactly, so adding or removing a table entry means changing the number
    // here as well.
    EXPECT_EQ(MPVCommand::count, 73u);
    EXPECT_EQ(MPVOption::count, 714u);
    EXPECT_EQ(MPVProperty::count, 190u);
    EXPECT_EQ(MPVProperty::indexedCount, 42u);
    EXPECT_EQ(MPVProperty::namedCount, 11u);
    // A set keeps one copy of each group, so its size is the number of distinct groups however
    // many options share one.
    std::set<std::string_view> groups;
    for (size_t i = 0; i < MPVOption::count; ++i) groups.insert(MPVOption::all[i].group);
    EXPECT_EQ(groups.size(), 24u);

    // insert().second is false when the text is already present, which is how a duplicate shows
    // up. The sets hold views, not copies, so they rely on the table text outliving them.
    std::set<std::string_view> commands, options, properties;
    for (size_t i = 0; i < MPVCommand::count; ++i)
        EXPECT_TRUE(commands.insert(MPVCommand::all[i].command->rawValue()).second) << MPVCommand::all[i].member;
    for (size_t i = 0; i < MPVOption::count; ++i)
        EXPECT_TRUE(options.insert(MPVOption::all[i].name).second) << MPVOption::all[i].name;
    for (size_t i = 0; i < MPVProperty::count; ++i)
        EXPECT_TRUE(properties.insert(MPVProperty::all[i].name).second) << MPVProperty::all[i].name;
}

TEST(MPVNames, MembersAreTheCamelCaseOfTheirNames) {
    for (size_t i = 0; i < MPVCommand::count; ++i)
        EXPECT_EQ(MPVCommand::all[i].member, camelCase(MPVCommand::all[i].command->rawValue()));
    for (size_t i = 0; i < MPVOption::count; ++i)
        EXPECT_EQ(MPVOption::all[i].member, camelCase(MPVOption::all[i].name));
    for (size_t i = 0; i < MPVProperty::count; ++i) {
        const auto& entry = MPVProperty::all[i];
        // One name keeps a member of its own: "playlistCount" is "playlist-count".
        if (entry.name == "playlist/count") {
            // camelCase treats '/' and '-' alike, so it would return "playlistCount" for this name
            // too, and two members cannot share one identifier.
            EXPECT_EQ(entry.member, "playlistCount1");
        } else {
            EXPECT_EQ(entry.member, camelCase(entry.name)) << entry.name;
        }
    }
    for (size_t i = 0; i < MPVProperty::indexedCount; ++i) {
        const auto& e = MPVProperty::indexed[i];
        // The letter N takes the place of the index before conversion: "track-list/N/title"
        // becomes "trackListNTitle".
        EXPECT_EQ(e.member, camelCase(std::string(e.prefix) + "N" + std::string(e.suffix)));
    }
    for (size_t i = 0; i < MPVProperty::namedCount; ++i) {
        const auto& e = MPVProperty::named[i];
        // Nothing stands in for the argument here, so prefix and suffix are joined directly. If
        // that puts two slashes side by side, camelCase still gives a single capital:
        // "option-info//default-value" becomes "optionInfoDefaultValue".
        EXPECT_EQ(e.member, camelCase(std::string(e.prefix) + std::string(e.suffix)));
    }
}

TEST(MPVNames, MembersReadAsTheirNames) {
    EXPECT_EQ(MPVOption::PlaybackControl::abLoopA, "ab-loop-a");
    EXPECT_EQ(MPVOption::OSD::osdMsg1, "osd-msg1");
    EXPECT_EQ(MPVOption::ProgramBehavior::h, "h");
    EXPECT_EQ(MPVOption::GPURenderer::d3d11Flip, "d3d11-flip");
    EXPECT_EQ(MPVOption::Subtitle::subAssOverride, "sub-ass-override");
    EXPECT_EQ(MPVCommand::abLoopDumpCache.rawValue(), "ab-loop-dump-cache");
    EXPECT_EQ(MPVProperty::videoParamsRotate, "video-params/rotate");
    EXPECT_EQ(MPVProperty::playlistPos1, "playlist-pos-1");
    EXPECT_EQ(MPVProperty::playlistCount, "playlist-count");
    EXPECT_EQ(MPVProperty::playlistCount1, "playlist/count");
    // A command and an option with the same text are separate constants that compare by text.
    EXPECT_TRUE(MPVCommand::af == MPVOption::Audio::af);
    // Unlike the expectations above, a mismatch here stops the build instead of failing at run
    // time.
    static_assert(MPVCommand::loadfile.rawValue() == "loadfile", "constant data, known at compile time");
}

TEST(MPVNames, CommandsFromAnyTextKeepIt) {
    // Empty and unknown texts are accepted as they are; construction does not check them against
    // the table.
    EXPECT_EQ(MPVCommand::fromRawValue("").rawValue(), "");
    EXPECT_EQ(MPVCommand("not-a-command").rawValue(), "not-a-command");
    EXPECT_TRUE(MPVCommand(std::string("seek")) == MPVCommand::seek);
    std::string temporary = "short-lived";
    MPVCommand kept(temporary);
    // The new text has the same eleven characters as the old, so the string can reuse its buffer.
    // A command that only pointed into that buffer would now read "overwritten"; the next line
    // shows that it holds its own copy.
    temporary.assign("overwritten");
    EXPECT_EQ(kept.rawValue(), "short-lived");
}

TEST(MPVNames, PathFunctionsInsertTheirArgument) {
    EXPECT_EQ(MPVProperty::trackListNTitle(0), "track-list/0/title");
    EXPECT_EQ(MPVProperty::chapterListNTime(12), "chapter-list/12/time");
    // The index is not range checked: a negative number goes into the path with its sign.
    EXPECT_EQ(MPVProperty::trackListNId(-1), "track-list/-1/id");
    EXPECT_EQ(MPVProperty::trackListNDemuxChannelCount(3), "track-list/3/demux-channel-count");
    EXPECT_EQ(MPVProperty::optionInfoDefaultValue("sub-scale"), "option-info/sub-scale/default-value");
    // An empty argument leaves the path ending in its slash, and the next case shows that a slash
    // inside the argument is neither escaped nor rejected.
    EXPECT_EQ(MPVProperty::options(""), "options/");
    EXPECT_EQ(MPVProperty::fileLocalOptions("a/b"), "file-local-options/a/b");
}

TEST(VideoEqualizerType, NamesItsOption) {
    EXPECT_EQ(stringValue(VideoEqualizerType::brightness), "brightness");
    EXPECT_EQ(stringValue(VideoEqualizerType::contrast), "contrast");
    EXPECT_EQ(stringValue(VideoEqualizerType::saturation), "saturation");
    EXPECT_EQ(stringValue(VideoEqualizerType::hue), "hue");
    EXPECT_EQ(stringValue(VideoEqualizerType::gamma), "gamma");
}

// Collects texts from a list property whose elements are either plain strings or maps with a
// "name" entry, so one helper serves both "property-list" and "command-list". The strings are
// copied because the node is gone once the function returns.
std::set<std::string> nodeTexts(MPVManager& manager, const std::string& property) {
    std::set<std::string> texts;
    auto node = manager.getNode(property);
    // A failed read and a value that is not a list both give an empty set, which the size checks
    // in the caller then catch.
    if (!node || !node->get<MPVNodeValue::List>()) return texts;
    for (const auto& element : *node->get<MPVNodeValue::List>()) {
        if (const auto* text = element.get<std::string>()) texts.insert(*text);
        if (const auto* map = element.get<MPVNodeValue::Map>()) {
            auto name = map->find("name");
            // The end check must come first, since the iterator may only be dereferenced when the
            // key was found. A "name" that is not a string is skipped.
            if (name != map->end() && name->second.get<std::string>()) texts.insert(*name->second.get<std::string>());
        }
    }
    return texts;
}

// Every name the engine and its player send or observe exists in the libmpv it runs with,
// except the ones this libmpv is known to lack (the engine never sends those).
TEST(MPVNames, NamesTheEngineSendsExistInLibmpv) {
    Engine engine;
    // libmpv answers "option-info/<name>" exactly for the options it has.
    auto isOption = [&](std::string_view name) {
        // Only the presence of a value counts; its text is ignored.
        return engine.manager->getString(MPVProperty::optionInfoName(name)).has_value();
    };
    // The probe is tried on a known and an invented name first. One that accepted everything would
    // make the option checks below pass without proving anything, so a wrong answer ends the test.
    ASSERT_TRUE(isOption("hwdec"));
    ASSERT_FALSE(isOption("no-such-option"));
    auto properties = nodeTexts(*engine.manager, "property-list");
    auto commands = nodeTexts(*engine.manager, "command-list");
    // These are loose lower bounds, not exact counts. They stop the test with one clear failure if
    // a list could not be read, instead of one failure for each name looked up.
    ASSERT_GT(properties.size(), 100u);
    ASSERT_GT(commands.size(), 50u);
    const std::set<std::string> lacking{"sub-fonts-dir", "target-contrast"};
    // This list is kept by hand, so an option the engine starts to send is covered only once it is
    // added here. Names in the lacking set belong here too, because they must still be in the
    // option table.
    const std::vector<std::string_view> sentOptions{
        "vid", "aid", "sid", "secondary-sid", "pause", "loop-playlist", "deinterlace", "hwdec", "video-rotate",
        "mute", "volume", "audio-delay", "speed", "sub-delay", "sub-scale", "sub-pos", "contrast", "brightness",
        "gamma", "hue", "saturation", "fullscreen", "ontop", "window-scale", "input-media-keys", "keep-open",
        "audio-display", "audio-device", "scripts", "sub-auto", "sub-codepage", "sub-ass-force-margins",
        "sub-use-margins", "sub-ass-override", "screenshot-template", "hr-seek-framedrop", "reset-on-next-file",
        "ab-loop-a", "ab-loop-b", "http-header-fields", "ao", "vo", "sub-color", "sub-border-color",
        "sub-back-color", "sub-border-size", "ytdl", "hdr-compute-peak", "allow-delayed-peak-detect",
        "sub-font-provider", "sub-font", "audio-channels", "window-minimized", "target-colorspace-hint",
        "sub-scale-with-window", "sub-ass-scale-with-window", "demuxer-max-bytes", "cache-secs", "cache-on-disk",
        "cache-dir", "screenshot-directory", "screenshot-jpeg-quality", "screenshot-jxl-distance", "video-scale-x",
        "video-scale-y", "video-aspect-override", "vd-lavc-skiploopfilter", "vd-lavc-skipframe", "swapchain-depth",
        "sws-fast", "target-peak", "sub-fonts-dir", "target-contrast", "tls-verify", "tls-ca-file",
        "load-stats-overlay", "load-osd-console", "load-auto-profiles", "zimg-threads"};
    std::set<std::string_view> tableOptions;
    for (size_t i = 0; i < MPVOption::count; ++i) tableOptions.insert(MPVOption::all[i].name);
    for (auto name : sentOptions) {
        EXPECT_TRUE(tableOptions.count(name)) << name << " is not in the option table";
        // The skip comes after the table check, so "target-contrast" must be in the table but is
        // not looked up in libmpv.
        if (lacking.count(std::string(name))) continue;
        EXPECT_TRUE(isOption(name)) << name << " is not an option of this libmpv";
    }
    for (auto name : {"path", "duration", "time-pos", "time-remaining", "eof-reached", "demuxer-cache-time",
                      "core-idle", "width", "height", "dwidth", "dheight", "video-params", "track-list",
                      "chapter-list", "mpv-version", "idle-active", "media-title", "video-bitrate",
                      "audio-bitrate", "chapter", "vf", "af"})
        EXPECT_TRUE(properties.count(name)) << name;
    // Using the constants instead of literals checks the very text that MPVCommand holds against
    // libmpv's list.
    for (auto command : {MPVCommand::loadfile, MPVCommand::seek, MPVCommand::stop, MPVCommand::subAdd,
                         MPVCommand::subReload, MPVCommand::screenshot, MPVCommand::set, MPVCommand::af,
                         MPVCommand::vf, MPVCommand::abLoop})
        EXPECT_TRUE(commands.count(std::string(command.rawValue()))) << command.rawValue();
}

} // namespace

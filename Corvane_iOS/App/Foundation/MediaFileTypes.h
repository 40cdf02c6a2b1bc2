#pragma once
// Which files are subtitles and Blu-ray streams, by name. Stateless; any queue.

#include "Platform/Foundation/URL.h"

#include <optional>
#include <string>
#include <string_view>

// Not a folder, and the lower-cased extension is in the subtitle list of the engine that plays:
// the player core ("use2_0Core" on) reads srt, ass, ssa, vtt; the mpv engine also sub, sup,
// scc, mks, utf, smi, rt, aqt.
bool isSubtitleFile(const URL& url);
// The engine setting, whose default is on only in the test channel.
bool usesPlayerCore();

// Image subtitles, whose text encoding is never detected: sub, sup.
bool isImageSubtitleFile(std::string_view path);
// Subtitles whose position the mpv engine leaves alone: sub, sup, ass.
bool isStyledSubtitleFile(std::string_view path);
// An .m2ts file in a ".../BDMV/STREAM" folder (any case).
bool isBDMVStreamFile(std::string_view path);
// The lower-cased name of the folder holding the disc structure of a BDMV stream file.
std::optional<std::string> blurayDiscName(std::string_view path);
// At least one Han character.
bool containsHanCharacters(std::string_view text);

inline constexpr const char* kUse2_0CoreKey = "use2_0Core";

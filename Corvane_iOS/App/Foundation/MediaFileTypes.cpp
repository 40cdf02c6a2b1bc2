/*
 * Classifies paths by lower-cased extension and folder name, without opening the files. The
 * subtitle test first asks which engine is in use, because each engine has its own list. The disc
 * name builds on the stream test, so a path that fails that test yields no name.
 */
#include "Corvane_iOS/App/Foundation/MediaFileTypes.h"

#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/RunEnv.h"
#include "Corvane_iOS/App/Foundation/SandboxPaths.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// The lambda takes unsigned char because tolower is undefined for negative values, which bytes of
// UTF-8 text can be as plain char.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The lower-cased extension of the last component.
std::string extension(std::string_view path) {
    size_t slash = path.rfind('/');
    // Cut to the last component first, or "/a.b/movie" would get the extension "b/movie".
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    // A leading dot marks a hidden file, not an extension: ".srt" gives an empty result.
    if (dot == std::string_view::npos || dot == 0) return {};
    return lower(name.substr(dot + 1));
}

template <size_t N> bool contains(const std::array<const char*, N>& list, const std::string& value) {
    return std::any_of(list.begin(), list.end(), [&](const char* item) { return value == item; });
}

} // namespace

bool usesPlayerCore() {
    return CXDefaults::boolForKey(kUse2_0CoreKey, RunEnvCurrent() == RunEnv::testFlight);
}

bool isSubtitleFile(const URL& url) {
    if (isDirectory(url)) return false;
    static constexpr std::array<const char*, 4> core{"srt", "ass", "ssa", "vtt"};
    static constexpr std::array<const char*, 12> mpv{"srt", "ass", "ssa", "sub", "sup", "vtt",
                                                     "scc", "mks", "utf", "smi", "rt",  "aqt"};
    std::string ext = lower(url.pathExtension());
    return usesPlayerCore() ? contains(core, ext) : contains(mpv, ext);
}

bool isImageSubtitleFile(std::string_view path) {
    std::string ext = extension(path);
    return ext == "sub" || ext == "sup";
}

bool isStyledSubtitleFile(std::string_view path) {
    std::string ext = extension(path);
    return ext == "sub" || ext == "sup" || ext == "ass";
}

bool isBDMVStreamFile(std::string_view path) {
    if (extension(path) != "m2ts") return false;
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return false;
    return lower(path.substr(0, slash)).ends_with("bdmv/stream");
}

std::optional<std::string> blurayDiscName(std::string_view path) {
    if (!isBDMVStreamFile(path)) return std::nullopt;
    std::string text = lower(path);
    // The last "bdmv" is taken, so a parent folder with that text in its name does not cut the
    // path short. "/Movies/Disc1/BDMV/STREAM/00001.m2ts" leaves "/movies/disc1/", then
    // "/movies/disc1" without its slash, and returns "disc1".
    size_t at = text.rfind("bdmv");
    if (at == std::string::npos) return std::nullopt;
    std::string before = text.substr(0, at);
    while (!before.empty() && before.back() == '/')
        before.pop_back();
    size_t slash = before.rfind('/');
    return slash == std::string::npos ? before : before.substr(slash + 1);
}


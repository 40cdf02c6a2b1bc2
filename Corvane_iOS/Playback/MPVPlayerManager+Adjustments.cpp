// Audio delay, subtitle size, code page, adding and reloading subtitle files.

#include "ArdoMPV/ArdoMPVSettings.h"
#include "ArdoMPV/MPVManager.h"
#include "ArdoSubtitleManager_iOS/ArdoSubtitleCacher.h"
#include "ArdoSubtitleManager_iOS/SubtitleTypes.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/SandboxPaths.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/Playback/PathText.h"
#include "Corvane_iOS/Playback/SubtitleEncodingTable.h"
#include "KZPlayerCore/Subtitles/KZSubtitle.h"
#include "Platform/Foundation/CharsetDetector.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Platform/UIKit/UIApplication.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace PathText;

namespace {

std::optional<std::string> readAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), {});
}

bool isTablet() {
    return UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad;
}

// Puts the script header the engine needs in front of a styled subtitle, in the file's own
// encoding (a byte-order mark stays first). False when the file cannot be read, decoded or
// written.
bool prependScriptHeader(const std::string& path) {
    auto bytes = readAll(path);
    if (!bytes) return false;
    StringEncoding encoding = StringEncoding::utf8;
    if (auto guess = detectCharset(*bytes); guess && guess->confidence > 0.5)
        encoding = subtitleEncoding(lowercased(guess->name)).value_or(StringEncoding::utf8);
    auto text = decode(Data(std::string_view(*bytes)), encoding);
    if (!text) return false;
    // A mark the decoding kept (UTF-8, or UTF-16/32 of a stated byte order) is text here; the
    // byte-order-following forms drop theirs and write one again.
    const std::string mark = "\xEF\xBB\xBF";
    std::string repaired = "[Script Info]\n";
    if (text->compare(0, mark.size(), mark) == 0)
        repaired = mark + repaired + text->substr(mark.size());
    else
        repaired += *text;
    auto written = encode(repaired, encoding);
    if (!written) return false;
    return !FileManager::defaultManager().writeAtomically(path, *written);
}

} // namespace

void MPVPlayerManager::setAudioDelay(double seconds) {
    mpvManager->setDouble("audio-delay", seconds);
    if (CXDefaults::boolForKey("lockAudioDelay", false)) CXDefaults::set(seconds, "audioDelay");
}

void MPVPlayerManager::setSubtitleScale(double scale) {
    CXLogger::info("setSubScale: " + commandNumber(scale));
    mpvManager->setDouble("sub-scale", std::fabs(scale));
    ArdoMPVSettings::setSubtitleScaleFactor(scale);
}

void MPVPlayerManager::detectSubtitleEncoding(const std::optional<std::string>& path, bool apply) {
    if (!path) return;
    const std::string ext = extensionOf(*path);
    if (ext == "sub" || ext == "sup") return;
    auto bytes = readAll(*path);
    if (!bytes) return;
    auto guess = detectCharset(*bytes);
    if (!guess) return;
    mpvManager->setString("sub-codepage", subtitleCodepage(guess->name, guess->confidence));
    if (apply) reloadExternalSubtitles();
}

std::string MPVPlayerManager::subtitleCodepage(const std::string& detectedName, double confidence) {
    const std::string name = lowercased(detectedName);
    if (name.find("utf-8") != std::string::npos) return "auto";
    std::string chosen = name == "gb2312" ? "GBK" : detectedName;
    // A weak Western guess is more often Turkish text.
    if (name == "windows-1252" && confidence < 0.9) chosen = "windows-1254";
    return uppercased(chosen);
}

void MPVPlayerManager::addExternalSubtitle(const std::string& path, bool select, bool isRetry) {
    auto remember = [this, path] {
        LastLoadSubtitle choice;
        choice.url = relativePathToDocuments(path);
        choice.isExternal = true;
        rememberSubtitleChoice(choice);
    };
    if (auto loaded = findSubtitleTrack(path, subtitleTracks())) {
        if (select) {
            setMainSubtitleId(loaded->id);
            detectSubtitleEncoding(path, true);
            remember();
        }
        return;
    }
    // The engine reads a file whole, and its cues take several times the text: one past the
    // bound would take the app's memory.
    std::error_code sizeError;
    if (auto size = std::filesystem::file_size(path, sizeError);
        !sizeError && size > uintmax_t(KZSubtitle::maximumFileBytes)) {
        CXLogger::error("Subtitle refused, " + std::to_string(size) + " bytes is more than the " +
                        std::to_string(KZSubtitle::maximumFileBytes) + " bytes a subtitle file may hold: " + path);
        return;
    }
    std::vector<std::optional<std::string>> args{path};
    if (select)
        detectSubtitleEncoding(path, false);
    else
        args.push_back("auto");

    int code = 0;
    mpvManager->command("sub-add", args, false, [&code](int status) { code = status; });
    if (code < 0) {
        CXLogger::error("Unsupported sub: " + path);
        const std::string ext = extensionOf(path);
        // -12: the engine's command error, which is what a styled file without its header gives.
        if (code != -12 || (ext != "ass" && ext != "ssa") || isRetry) return;
        if (!prependScriptHeader(path)) return;
        addExternalSubtitle(path, select, true);
        return;
    }
    if (currentPlayableMediaItem)
        ArdoSubtitleCacher::shared().addSubtitles({relativePathToDocuments(path)},
                                           currentPlayableMediaItem->cacheKey());
    if (select) {
        remember();
        if (isTablet()) setSubtitlePosition(ArdoMPVSettings::subtitlePosition());
    }
    if (auto screen = videoDelegate.lock()) screen->subtitleTracksDidChange();
}

void MPVPlayerManager::addSubtitle(const std::optional<std::string>& url) {
    std::vector<std::optional<std::string>> args{url};
    mpvManager->command("sub-add", args, false, [this](int) {
        if (isTablet()) setSubtitlePosition(ArdoMPVSettings::subtitlePosition());
    });
}

void MPVPlayerManager::addCloudDriveSubtitle(const CloudDriveSubtitle& subtitle, bool select) {
    const std::string url = subtitle.url.absoluteString();
    mpvManager->command(
        "sub-add",
        {url, select ? "select" : "auto", subtitle.language.value_or("udn"), subtitle.language.value_or("")},
        false, [this, select, shown = subtitle.url.redactedString()](int code) {
            if (code < 0 && select) CXLogger::error("Unsupported sub: " + shown); // no token in the log
            if (isTablet()) setSubtitlePosition(ArdoMPVSettings::subtitlePosition());
        });
}

void MPVPlayerManager::reloadExternalSubtitles() {
    auto main = mainSubtitleId();
    auto second = secondSubtitleId();
    const std::optional<std::string> mainPath = main ? main->externalFilePath : std::nullopt;
    const std::optional<std::string> secondPath = second ? second->externalFilePath : std::nullopt;
    auto tracks = subtitleTracks();
    for (const auto& track : tracks) {
        if (!track.isExternal) continue;
        mpvManager->command("sub-reload", {std::to_string(track.id)}, false, [](int code) {
            if (code < 0) CXLogger::warning("Failed reloading subtitles: error code " + std::to_string(code));
        });
    }
    // Reloading gives the tracks new ids: select again by file.
    tracks = subtitleTracks();
    auto byPath = [&](const std::optional<std::string>& path) -> std::optional<int64_t> {
        for (const auto& track : tracks)
            if (track.isExternal && track.externalFilePath == path) return track.id;
        return std::nullopt;
    };
    if (auto id = byPath(mainPath)) setMainSubtitleId(*id);
    if (auto id = byPath(secondPath)) setSecondSubtitleId(*id);
}

// Audio delay, subtitle size, code page, adding and reloading subtitle files.

#include "ArdoFileProvider/MediaServer/MediaServerItemStorage.h"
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
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/CharsetDetector.h"
#include "Platform/Foundation/CredentialedAddress.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/UIKit/UIApplication.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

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

// The script with the header the engine needs put in front, in the file's own encoding (a
// byte-order mark stays first), for the engine's copy. None when the file cannot be read or
// decoded, or already starts with its header: then a missing header is not why the engine
// refused it (it refuses any file while no video is loaded), and a copy would change nothing.
std::optional<Data> scriptWithHeader(const std::string& path) {
    auto bytes = readAll(path);
    if (!bytes) return std::nullopt;
    StringEncoding encoding = StringEncoding::utf8;
    if (auto guess = detectCharset(*bytes); guess && guess->confidence > 0.5)
        encoding = subtitleEncoding(lowercased(guess->name)).value_or(StringEncoding::utf8);
    auto text = decode(Data(std::string_view(*bytes)), encoding);
    if (!text) return std::nullopt;
    // A mark the decoding kept (UTF-8, or UTF-16/32 of a stated byte order) is text here; the
    // byte-order-following forms drop theirs and write one again.
    const std::string mark = "\xEF\xBB\xBF";
    const bool marked = text->compare(0, mark.size(), mark) == 0;
    // FFmpeg's reader knows a script by this line, after line breaks only.
    const size_t start = text->find_first_not_of("\r\n", marked ? mark.size() : 0);
    if (start != std::string::npos && text->compare(start, 13, "[Script Info]") == 0) return std::nullopt;
    std::string repaired = "[Script Info]\n";
    if (marked)
        repaired = mark + repaired + text->substr(mark.size());
    else
        repaired += *text;
    auto written = encode(repaired, encoding);
    if (!written) return std::nullopt;
    return *written;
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
    // A retry reads the header-fixed copy in place of the file.
    const std::string enginePath = isRetry ? subtitleCopies_.copyOf(path).value_or(path) : path;
    std::vector<std::optional<std::string>> args{enginePath};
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
        // The user's file is never written: the engine gets a copy with the header.
        auto fixed = scriptWithHeader(path);
        if (!fixed || !subtitleCopies_.store(*fixed, path, path)) return;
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

void MPVPlayerManager::addMediaServerSubtitles(const std::vector<ServerSubtitle>& subtitles) {
    if (!currentPlayableMediaItem || subtitles.empty()) return;
    const PlayableMediaItem item = *currentPlayableMediaItem;
    // What the fetches hand over, in list order; the last one to end adds them all.
    struct Fetch {
        std::mutex mutex;
        std::vector<std::optional<Data>> bodies;
        size_t pending = 0;
    };
    auto fetch = std::make_shared<Fetch>();
    fetch->bodies.resize(subtitles.size());
    fetch->pending = subtitles.size();
    std::weak_ptr<MPVPlayerManager> weak = weak_from_this();
    const uint64_t generation = loadGeneration_;
    auto finished = [weak, fetch, subtitles, generation](size_t index, std::optional<Data> body) {
        {
            std::lock_guard lock(fetch->mutex);
            fetch->bodies[index] = std::move(body);
            if (--fetch->pending > 0) return;
        }
        DispatchQueue::main()->async([weak, fetch, subtitles, generation] {
            auto self = weak.lock();
            // A later item, or a stop, has taken the engine since.
            if (!self || generation != self->loadGeneration_ || self->isVideoStopped) return;
            for (size_t i = 0; i < subtitles.size(); ++i) {
                const auto& subtitle = subtitles[i];
                const std::string shown = mediaServerLinkWithoutToken(subtitle.url);
                auto& body = fetch->bodies[i];
                if (!body) {
                    if (subtitle.select) self->mediaServerSubtitleDidAdd(-1, true, shown);
                    continue;
                }
                // Named after the link's last component: the engine guesses the format by it.
                auto parsed = URL::string(subtitle.url);
                auto copy = self->subtitleCopies_.store(*body, parsed ? parsed->path() : std::string(), shown);
                if (!copy) continue;
                self->mpvManager->command("sub-add", {*copy, subtitle.select ? "select" : "auto", subtitle.name},
                                          false, [weak, select = subtitle.select, shown](int code) {
                                              if (auto owner = weak.lock())
                                                  owner->mediaServerSubtitleDidAdd(code, select, shown);
                                          });
            }
        });
    };
    for (size_t i = 0; i < subtitles.size(); ++i) {
        auto url = URL::string(subtitles[i].url);
        if (!url) {
            finished(i, std::nullopt);
            continue;
        }
        URLRequest request(*url, URLRequestCachePolicy::useProtocolCachePolicy, 60);
        // The item's headers carry its token: they go to the item's own server only.
        if (CredentialedAddress::sameOrigin(*url, item.url))
            for (const auto& [header, value] : sessionHeaders(item)) request.setValue(value, header);
        auto task = URLSession::shared()->dataTask(
            request, [finished, i, shown = url->redactedString()](std::optional<Data> data,
                                                                std::optional<HTTPURLResponse> response,
                                                                std::optional<NSError> error) {
                const int status = response ? response->statusCode : 0;
                if (error || !data || status < 200 || status > 299) {
                    // An error page must never become a subtitle.
                    CXLogger::error("Media server subtitle not fetched (" +
                                    (error ? error->localizedDescription() : "HTTP " + std::to_string(status)) +
                                    "): " + shown);
                    return finished(i, std::nullopt);
                }
                finished(i, std::move(data));
            });
        // The engine reads a subtitle whole: the same bound as for a local file, and an end.
        task->setMaximumBufferedBodyBytes(KZSubtitle::maximumFileBytes);
        task->setMaximumDuration(120);
        task->resume();
    }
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

/*
 * Builds the player around the mpv engine and takes an item from the request to the engine's
 * loadfile command. load saves the old item's progress and, for a link file, first reads the
 * address inside; continueLoad then resets the state of the last play, gathers the request headers
 * and decides whether the engine reads the source directly or through a local relay. startLoad is
 * the last step on both roads and sends nothing while the player is stopped. loadGeneration_ lets
 * a newer load overtake one that still waits for its link, and relay_ has to live as long as the
 * play that reads through it. The cache setters at the end write to the running engine and to the
 * store that make reads for the next player.
 */
#include "Corvane_iOS/Playback/MPVPlayerManager.h"

#include "ArdoMPV/ArdoMPVSettings.h"
#include "Corvane_iOS/Playback/PlayerCapture.h"

#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileProvider.h"
#include "ArdoMPV/MPVCommand.h"
#include "ArdoMPV/MPVManager.h"
#include "ArdoMPV/MPVOption.h"
#include "ArdoMPV/MPVProperty.h"
#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"
#include "Corvane_iOS/Accounts/SharedUtils+PlaybackSupport.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Playback/AppPlayerState.h"
#include "Corvane_iOS/Playback/PlayerScreenFlags.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/Foundation/CredentialedAddress.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/MainQueueAnswer.h"
#include "Platform/Foundation/MediaRelay.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/MetalRenderView.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace {

std::string name(std::string_view n) {
    return std::string(n);
}

// libmpv splits a list option at every comma that has no backslash right before it, and drops
// that one backslash; other backslashes are kept as they are.
std::string escapedForList(const std::string& value) {
    // The value a,b becomes a\,b. A backslash that already stands before a comma survives as well:
    // a\,b becomes a\\,b, and libmpv drops only the one next to the comma.
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == ',') out += '\\';
        out += c;
    }
    return out;
}

// A value libmpv would cut into lines (CR, LF) or join with the next entry (a trailing
// backslash escapes the separator, and the list syntax has no way to write one).
bool unsafeHeaderValue(const std::string& value) {
    // An empty value is accepted; the test for it must come before back(), which may not be called
    // on an empty string.
    return value.find_first_of("\r\n") != std::string::npos || (!value.empty() && value.back() == '\\');
}

// A value already written in libmpv's list syntax, as libmpv reads it back.
std::string unescapedFromList(const std::string& value) {
    // Undoes escapedForList: a\,b becomes a,b. A backslash before anything else, or at the very
    // end, is kept. The relay takes plain values, so a value in list syntax has to pass through
    // here first.
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i)
        if (!(value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ',')) out += value[i];
    return out;
}

std::string lowercased(std::string text) {
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which bytes above 127 can be in a plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trimmed(const std::string& text) {
    const char* space = " \t\r\n\f\v";
    // Text made up of white space alone gives an empty string; without this test the substr below
    // would start past the end and throw.
    auto first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// A link for the console: no user info and no query, which may carry a token.
std::string printable(const std::optional<std::string>& link) {
    if (!link) return "NA";
    auto url = URL::string(trimmed(*link));
    return url ? url->redactedString() : "(not an address)";
}

} // namespace

// The only way to get a player. The engine's delegate needs a shared pointer to the manager, which
// does not exist yet inside a constructor, so the object is made first and wired up here. The key
// argument keeps the constructor out of reach for others although make_shared can call it.
std::shared_ptr<MPVPlayerManager>
MPVPlayerManager::make(const std::shared_ptr<MetalRenderView>& videoRenderView) {
    auto manager = std::make_shared<MPVPlayerManager>(PrivateKey());
    manager->mpvManager = MPVManager::make(videoRenderView);
    manager->capture = PlayerCapture::make();
    CXLogger::info("[LifeCycle] MPVPlayerManager init");
    manager->videoRenderView = videoRenderView;
    manager->subtitlePositionSent_ = ArdoMPVSettings::subtitlePosition();
    manager->mpvManager->setDelegate(manager);
    if (auto app = AppPlayerState::shared()) app->associatedPlayerManager = manager;
    // A changed fixed intro or end length applies to the file now playing at once.
    SharedSettings::setCreditTimeObserver([](const std::string& key) {
        // The player is looked up when a setting changes, not captured. The observer thus keeps no
        // player alive and reaches whichever one is associated at that moment.
        auto player = AppPlayerState::associatedPlayer();
        if (!player) return;
        if (key == SharedSettings::customIntroCreditTimeKey)
            player->updateIntroTime();
        else if (key == SharedSettings::customEndCreditTimeKey)
            player->updateEndCreditTime();
    });

    // The engine cache settings are read straight from the standard store: the settings screen
    // writes them there (MpvCacheSeconds holds milliseconds).
    auto defaults = UserDefaults::standard();
    auto& mpv = *manager->mpvManager;
    mpv.setString(name(MPVOption::Cache::cacheOnDisk), defaults->boolForKey("MpvCacheInDir") ? "yes" : "no");
    // A key that was never stored reads as 0, which stands for the default of 3600 seconds.
    // Otherwise the division rounds down: 90500 gives 90.
    int64_t milliseconds = defaults->integer("MpvCacheSeconds");
    mpv.setInt(name(MPVOption::Cache::cacheSecs), milliseconds == 0 ? 3600 : milliseconds / 1000);
    // Here too 0 means not set and gives 150MiB; a stored 300 gives 300MiB.
    int64_t mebibytes = defaults->integer("MpvCacheMiB");
    mpv.setString(name(MPVOption::Demuxer::demuxerMaxBytes),
                  std::to_string(mebibytes == 0 ? 150 : mebibytes) + "MiB");
    mpv.setString(name(MPVOption::Cache::cacheDir), manager->cacheDir());
    return manager;
}

// Starting from the present time means that seekBy always has a time to measure its first gap
// from.
MPVPlayerManager::MPVPlayerManager(PrivateKey) : lastSeekTime(Date::now().timeIntervalSince1970()) {}

// The timers repeat and hold the player weakly, so without this they would go on ticking with
// nothing to do after it is gone.
MPVPlayerManager::~MPVPlayerManager() {
    CXLogger::info("[LifeCycle] MPVPlayerManager deinit");
    if (syncPlayTimeTimer) syncPlayTimeTimer->invalidate();
    if (syncMediaServerPlayTimeTimer) syncMediaServerPlayTimeTimer->invalidate();
    removeRemoteCommands();
}

// The path is worked out on the first call and then kept. The result of creating the folder is
// ignored, so the same path is returned whether or not that succeeded.
const std::string& MPVPlayerManager::cacheDir() {
    if (!cacheDir_) {
        auto& files = FileManager::defaultManager();
        std::string path = files.cachesDirectory() + "/mpv";
        if (!files.fileExists(path)) (void)files.createDirectory(path, true);
        cacheDir_ = path;
    }
    return *cacheDir_;
}

// ---- Load road ------------------------------------------------------------------------------

void MPVPlayerManager::load(const PlayableMediaItem& item, std::function<void()> completion) {
    // The load state is changed without a lock, so every load has to start on the main thread.
    assert(DispatchQueue::isMainThread());
    // If one load gets 5 and a second gets 6 while the first still waits for its link, the first
    // finds 6 when its answer comes, and only calls its completion.
    const uint64_t generation = ++loadGeneration_;
    updateSubtitleMargins();
    strmPlayUrl.reset();
    // Must run before continueLoad replaces the current item, as the progress belongs to the item
    // that is being left. isSkipToEnd suppresses the save once and is cleared in continueLoad.
    if (!isSkipToEnd) savePlayProgress(false, false);

    // The completion may be empty. It is called on each way out, also for an overtaken or failed
    // load, so it says that the request has been dealt with and not that the file plays.
    auto done = [completion = std::move(completion)] {
        if (completion) completion();
    };
    // Link files of a media server skip this step and are loaded by their own address.
    if (item.fileExtension == "strm" && !item.isFromMediaServer) {
        std::weak_ptr<MPVPlayerManager> weak = weak_from_this();
        parseStrmPlayItem(item, [weak, item, generation, done](std::optional<std::string> text) {
            auto self = weak.lock();
            // A newer load started while this one waited: it alone goes on.
            if (!self || generation != self->loadGeneration_) return done();
            auto link = strmLinkAddress(text);
            if (!link) {
                self->failStrmLoad();
                return done();
            }
            // Has to be set before continueLoad, which takes the address from it instead of the
            // item's own.
            self->strmPlayUrl = link->absoluteString();
            self->continueLoad(item);
            done();
        });
        return;
    }
    continueLoad(item);
    done();
}

void MPVPlayerManager::failStrmLoad() {
    // The flags change before the screen is called, so a screen that reads them during the call
    // already sees the failure.
    isVideoPlaying = false;
    isVideoLoadFailed = true;
    if (auto screen = videoDelegate.lock()) screen->playbackDidFail();
}

// The second half of a load, reached once the address is known. Everything that belongs to the
// last play is cleared first, so that nothing of it can be taken for the new item's.
void MPVPlayerManager::continueLoad(const PlayableMediaItem& item) {
    introTime.reset();
    endCreditTime.reset();
    subtitleCopies_.clear(); // the last play's
    // Keeps the outgoing item before the next line empties the field.
    lastPlayableMediaItem = currentPlayableMediaItem;
    currentPlayableMediaItem.reset();
    isVideoLoaded = false;
    isVideoLoadFailed = false;
    isSkipToEnd = false;
    // The timers stay off until startProgressTimers runs again, so no tick of the old play reports
    // under the new item.
    if (syncPlayTimeTimer) syncPlayTimeTimer->invalidate();
    if (syncMediaServerPlayTimeTimer) syncMediaServerPlayTimeTimer->invalidate();

    std::string address = item.url.absoluteString();
    bool sendCredentials = true;
    if (item.fileExtension == "strm" && strmPlayUrl) {
        address = *strmPlayUrl;
        // The source's token goes only to the server the link file itself came from.
        auto link = URL::string(address);
        // A link file on one server may name another host, and then the basic or bearer token
        // stays out of the headers. An address that cannot be parsed counts as foreign too.
        sendCredentials = link && SharedUtils::sameOrigin(*link, item.url);
    }
    currentPlayableMediaItem = item;
    currentDisplayWidth.reset();
    currentDisplayHeight.reset();

    auto fields = requestHeaderList(item, sendCredentials);
    // The previous item's relay ends with its play, before this one starts.
    relay_.reset();
    // With relay_ empty this takes the old relay's failure counter out of the engine. The second
    // call further down installs the new one.
    watchRelayFailures();
    MediaRelay::Headers headers;
    for (const auto& field : fields)
        headers.emplace_back(field.name, field.preEscaped ? unescapedFromList(field.value) : field.value);
    // Without a need for the relay the engine gets the real address and the headers as they were
    // gathered.
    if (!MediaRelay::needed(address, headers)) {
        startLoad(address, fields);
        return;
    }
    // libmpv and FFmpeg send their headers to whatever host a redirect, a playlist or any other
    // file they read names: a login never reaches them. They read the item through a relay of
    // the app's that adds the login on the item's own server only.
    auto engineFields = [](const MediaRelay::Headers& engineHeaders) {
        // The relay's headers are plain text, so they are marked as not escaped and
        // joinedHeaderFields escapes their commas.
        std::vector<HeaderField> kept;
        for (const auto& [header, value] : engineHeaders)
            kept.push_back({header, value, false});
        return kept;
    };
    auto parsed = URL::string(address);
    auto scheme = lowercased(parsed ? parsed->scheme().value_or("") : "");
    // The login headers are taken out before the engine sees the rest. A stopped player still
    // comes this way, so that startLoad replaces the header option even though it loads nothing.
    if (stopManually || isVideoStopped || (scheme != "http" && scheme != "https")) {
        // Nothing to relay (a stopped player loads nothing; other schemes send no headers of ours).
        std::vector<HeaderField> kept;
        for (const auto& field : fields)
            if (!CredentialedAddress::isCredentialHeader(field.name)) kept.push_back(field);
        startLoad(address, kept);
        return;
    }
    // The relay makes the connection to the server in the engine's place, so it follows the
    // engine's own certificate setting. Anything but an explicit no, a missing value included,
    // means that certificates are checked.
    bool verify = mpvManager->getString(name(MPVOption::Network::tlsVerify)).value_or("yes") != "no";
    std::string error;
    relay_ = MediaRelay::open(address, headers, verify, &error);
    // There is no fallback to a direct load: the engine would then need the login itself, which
    // the relay is there to prevent. The load ends as failed.
    if (!relay_) {
        CXLogger::error("[MPVPlayerManager] the item cannot be read through the relay: " + error);
        isVideoPlaying = false;
        isVideoLoadFailed = true;
        if (auto screen = videoDelegate.lock()) screen->playbackDidFail();
        return;
    }
    watchRelayFailures();
    // The engine is given the relay's address, so this play can be read only while relay_ is held.
    startLoad(relay_->address(), engineFields(relay_->engineHeaders()));
}

void MPVPlayerManager::watchRelayFailures() {
    if (!relay_) {
        mpvManager->setSourceFailureCount(nullptr);
        return;
    }
    // The counter that the engine keeps must not prolong the life of the relay. Once the relay is
    // gone it answers 0.
    std::weak_ptr<MediaRelay> relay = relay_;
    mpvManager->setSourceFailureCount([relay]() -> uint64_t {
        auto held = relay.lock();
        return held ? held->originFailureCount() : 0;
    });
}

// None without a relay, without a failure so far, or when the failure names no server.
std::optional<std::string> MPVPlayerManager::relayFailedServer() const {
    auto failure = relay_ ? relay_->lastOriginFailure() : std::nullopt;
    if (!failure || failure->server.empty()) return std::nullopt;
    return failure->server;
}

void MPVPlayerManager::startLoad(const std::string& address, const std::vector<HeaderField>& fields) {
    // Written also when empty, so that no earlier item's headers go to this item's server.
    mpvManager->setString(name(MPVOption::Network::httpHeaderFields), joinedHeaderFields(fields));
    // Tested after the headers are written, so a stopped player drops the old item's headers but
    // loads nothing.
    if (stopManually || isVideoStopped) return;
    mpvManager->command(name(MPVCommand::loadfile.rawValue()), {address}, true);
    isLoadingNextMediaItem = false;
}

// Picks the headers by the kind of item. The branches exclude each other and the first that fits
// wins: a Baidu stream that also has a basic token gets the user agent alone. A token held back by
// sendCredentials still takes its branch, so such an item goes out with no header at all.
std::vector<MPVPlayerManager::HeaderField> MPVPlayerManager::requestHeaderList(const PlayableMediaItem& item,
                                                                               bool sendCredentials) {
    std::vector<HeaderField> fields;
    auto add = [&](const std::string& header, const std::string& value, bool preEscaped = false) {
        // One bad value costs only its own header, not the load. The log names the header and
        // never the value, which may be a login.
        if (unsafeHeaderValue(value)) {
            CXLogger::warning("[MPVPlayerManager] left out the request header " + header +
                              ": its value holds a line break or ends in a backslash");
            return;
        }
        fields.push_back({header, value, preEscaped});
    };
    const std::string appAgent = "Lumora/" + SharedUtils::appVersion();
    if (item.isBaiduStream) {
        add("User-Agent", item.baiduDriveUserAgentHeader);
    } else if (item.basicAccessToken) {
        if (sendCredentials) add("Authorization", "Basic " + *item.basicAccessToken);
    } else if (item.bearerAccessToken) {
        if (sendCredentials) add("Authorization", "Bearer " + *item.bearerAccessToken);
    } else if (item.isFromMediaServer) {
        add("User-Agent", appAgent);
        if (item.embyAccessToken && !item.embyAccessToken->empty())
            add("X-Emby-Token", *item.embyAccessToken);
        // This value arrives already in list syntax, hence the true: escaping it again would put a
        // second backslash before its commas.
        if (item.embyAPIHeader && !item.embyAPIHeader->empty())
            add("X-Emby-Authorization", *item.embyAPIHeader, true);
    } else if (item.isFrom115) {
        add("User-Agent", appAgent);
    }
    return fields;
}

// The same headers as name and value pairs in plain form, the login included, for use outside the
// engine's option syntax.
std::vector<std::pair<std::string, std::string>> MPVPlayerManager::sessionHeaders(const PlayableMediaItem& item) {
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& field : requestHeaderList(item, true))
        headers.emplace_back(field.name, field.preEscaped ? unescapedFromList(field.value) : field.value);
    return headers;
}

std::string MPVPlayerManager::joinedHeaderFields(const std::vector<HeaderField>& fields) {
    // `preEscaped`: the producer already wrote the value in the list syntax.
    std::string text;
    // Two fields become one text such as User-Agent: X/1,Accept: a\,b, where only the bare comma
    // separates them. An empty list gives an empty text, which clears the engine's option.
    for (const auto& field : fields)
        text += (text.empty() ? "" : ",") + field.name + ": " +
                (field.preEscaped ? field.value : escapedForList(field.value));
    return text;
}

std::string MPVPlayerManager::requestHeaderFields(const PlayableMediaItem& item, bool sendCredentials) {
    return joinedHeaderFields(requestHeaderList(item, sendCredentials));
}

std::optional<URL> MPVPlayerManager::strmLinkAddress(const std::optional<std::string>& text) {
    // Only a web address: a file path or one of the engine's own protocols (edl://, av://, ...)
    // would let a text file on a share open whatever it names.
    if (!text || !SharedUtils::isPlayableStrmAddress(*text)) return std::nullopt;
    // Trimmed because a text file usually ends in a line break, which is no part of the address.
    auto url = URL::string(trimmed(*text));
    if (!url) return std::nullopt;
    auto scheme = lowercased(url->scheme().value_or(""));
    if ((scheme != "http" && scheme != "https") || url->host().value_or("").empty()) return std::nullopt;
    return url;
}

void MPVPlayerManager::parseStrmPlayItem(const PlayableMediaItem& item,
                                         std::function<void(std::optional<std::string>)> completion) {
    // All ways out go through this one object, which also holds the completion while a read is
    // under way.
    auto answer = MainQueueAnswer<std::optional<std::string>>::make(std::move(completion));
    // The provider is held until the read ends: the read itself keeps it only weakly.
    auto read = [answer, item](const std::shared_ptr<FileProviderBasic>& provider, bool existing) {
        // Baidu files are read by their cloud id, files of the other providers by path.
        bool byId = std::dynamic_pointer_cast<BaiduDriveFileProvider>(provider) != nullptr;
        std::string path = byId ? item.cloudDriveFileID.value_or("") : item.path;
        SharedUtils::getStrmContentOf(
            path, provider, [answer, provider, existing](std::optional<std::string> text) {
                std::printf("[parseStrmPlayItem] parseStrmPlayItem with %s file provider is %s\n",
                            existing ? "exist" : "created", printable(text).c_str());
                std::fflush(stdout);
                answer->answer(std::move(text));
            });
    };
    // The provider in use is preferred. Only without one is a new one made, which takes both the
    // source id and its provider's id. If either is missing, or no provider comes back, the answer
    // is none, and load treats that as a failed link.
    if (fileProvider) {
        read(fileProvider, true);
        return;
    }
    if (!item.fileSourceProviderId || !item.fileSourceId) {
        answer->answer(std::nullopt);
        return;
    }
    SharedUtils::getFileProvider(item.fileSourceId, item.fileSourceProviderId,
                                 [answer, read](std::shared_ptr<FileProvider> provider) {
                                     if (!provider) return (void)answer->answer(std::nullopt);
                                     read(provider, false);
                                 });
}

// Clears the sources, the lists and the manual stop, after which startLoad may send files again as
// far as stopManually is concerned. The current item, isVideoStopped and the timers are left
// alone. The lists are what the next, previous and source switch methods search, so they have to
// be filled again before those find anything.
void MPVPlayerManager::resetPlaybackState() {
    isVideoLoaded = false;
    stopManually = false;
    selectedMediaServerMediaSource.reset();
    selectedCloudMediaSource.reset();
    fileProvider.reset();
    fileSource.reset();
    fileSourceProvider.reset();
    playableMediaItemList.clear();
    playableFileObjectList.clear();
    mediaServerItemList.clear();
    mediaServerMediaSourceList.clear();
    cloudMediaSourceList.clear();
    sameFolderSubtitleList.clear();
    cloudDriveSubtitleList.clear();
}

// Takes the address from the engine, so for a relayed item it is the relay's, and the relay has to
// be open still. The header option keeps its last value. Without a loaded file nothing happens.
void MPVPlayerManager::reloadCurrentFile() {
    if (auto path = mpvManager->getString(name(MPVProperty::path)))
        mpvManager->command(name(MPVCommand::loadfile.rawValue()), {*path}, true);
}

void MPVPlayerManager::updateSubtitleMargins() {
    auto& mpv = *mpvManager;
    mpv.setString(name(MPVOption::Subtitle::subAssForceMargins),
                  CXDefaults::boolForKey("enablePositionForStyledSubtitle", false) ? "yes" : "no");
    mpv.setString(name(MPVOption::Subtitle::subScaleWithWindow), "no");
    mpv.setString(name(MPVOption::Subtitle::subAssScaleWithWindow), "no");
    // The margins are used unless the view is taller than wide: 390 by 844 gives no, 844 by 390
    // gives yes. A view that is gone leaves 0 by 0, which also gives yes.
    double width = 0, height = 0;
    if (auto view = videoRenderView.lock()) {
        width = view->frame().size.width;
        height = view->frame().size.height;
    }
    mpv.setString(name(MPVOption::Subtitle::subUseMargins), width < height ? "no" : "yes");
}

void MPVPlayerManager::requestVideoLayoutUpdate() {
    // The update waits its turn on the main queue, and holding the player weakly lets it go away
    // in the meantime.
    std::weak_ptr<MPVPlayerManager> weak = weak_from_this();
    DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto screen = self->videoDelegate.lock()) screen->updateVideoLayout();
    });
}

// ---- Live cache settings --------------------------------------------------------------------

namespace {

std::shared_ptr<MPVPlayerManager> playingController() {
    return AppPlayerState::associatedPlayer();
}

} // namespace

// The three setters work alike: a running engine gets the value at once, and the store gets it
// whether or not a player exists. The keys must stay the ones that make reads, or the next player
// would start with other values.
void MPVPlayerManager::setCacheOnDisk(bool onDisk) {
    if (auto player = playingController(); player && player->mpvManager)
        player->mpvManager->setString(name(MPVOption::Cache::cacheOnDisk), onDisk ? "yes" : "no");
    auto defaults = UserDefaults::standard();
    defaults->set(onDisk, "MpvCacheInDir");
    defaults->synchronize();
}

void MPVPlayerManager::setCacheSize(int64_t mebibytes) {
    if (auto player = playingController(); player && player->mpvManager)
        player->mpvManager->setString(name(MPVOption::Demuxer::demuxerMaxBytes),
                                      std::to_string(mebibytes) + "MiB");
    auto defaults = UserDefaults::standard();
    defaults->set(mebibytes, "MpvCacheMiB");
    defaults->synchronize();
}

// The two places use different units: 90500 is stored as it is in milliseconds, while the engine
// gets 90 whole seconds, the same division that make applies.
void MPVPlayerManager::setCacheDuration(int64_t milliseconds) {
    if (auto player = playingController(); player && player->mpvManager)
        player->mpvManager->setInt(name(MPVOption::Cache::cacheSecs), milliseconds / 1000);
    auto defaults = UserDefaults::standard();
    defaults->set(milliseconds, "MpvCacheSeconds");
    defaults->synchronize();
}

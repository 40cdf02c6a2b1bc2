#pragma once
// A classic player controller over a real engine (no audio device), with a screen that records
// what the controller asks of it.

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/MetalRenderView.h"
#include "tests/support/MediaServerFake.h"
#include "tests/support/PlexFakes.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <charconv>
#include <mutex>
#include <string>
#include <vector>

// The report calls a media server is sent, one line each in call order; each completes on a
// global queue with the outcome the test chose (success by default). Nothing goes on the
// network.
class ReportLog {
public:
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void clearCalls() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    void setSucceeds(bool succeeds) {
        std::lock_guard lock(mutex_);
        succeeds_ = succeeds;
    }

protected:
    // Shortest text that reads back as the same number.
    static std::string number(double value) {
        char text[32];
        auto end = std::to_chars(text, text + sizeof text, value).ptr;
        return std::string(text, end);
    }
    void record(std::string call, std::function<void(std::optional<NSError>)> completion) {
        bool succeeds;
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
            succeeds = succeeds_;
        }
        if (!completion) return;
        DispatchQueue::global()->async([completion, succeeds] {
            completion(succeeds ? std::nullopt : std::optional<NSError>(NSError("MediaServer", 500)));
        });
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    bool succeeds_ = true;
};

// The loopback media server a RecordingMediaServer talks to; a base so that it is up before
// the client is made with its address.
struct MediaServerFakeHolder {
    MediaServerFake fake;
    MediaServerFakeHolder() { fake.addUser({"ann", "pw", "u1", "token"}); }
};

// The real client bound to its own loopback media server: calls() lists the reports and the
// played marks the server received, in arrival order, as "start|progress|stopped <item> <version>
// <session> pos=…" and "played <item>"; setSucceeds(false) makes the server refuse all of them.
class RecordingMediaServer : private MediaServerFakeHolder, public MediaServerFileProvider, public ReportLog {
public:
    RecordingMediaServer()
        : MediaServerFileProvider(*URL::string(fake.baseURL() + "/"), std::nullopt, "Lumora_iOS", "iPhone",
                                  "device-1", "1.0", "token", "u1", nullptr) {}
    ~RecordingMediaServer() { fake.reportProtocolFailures(); }

    // The server this client talks to, for a test to fill its library or read its marks.
    MediaServerFake& server() { return fake; }

    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        for (const auto& request : recorded()) lines.push_back(line(request));
        return lines;
    }
    void clearCalls() {
        ReportLog::clearCalls();
        std::lock_guard lock(mutex_);
        skipped_ += recordedSince(skipped_).size();
    }
    void setSucceeds(bool succeeds) {
        ReportLog::setSucceeds(succeeds);
        if (succeeds) return fake.clearInjections();
        for (const char* route : {"Sessions/Playing", "Sessions/Playing/Progress", "Sessions/Playing/Stopped",
                                  kPlayedRoute})
            fake.inject(route, MediaServerFake::Answer::text("", 500));
    }

private:
    static constexpr const char* kPlayedRoute = "Users/{userId}/PlayedItems/{itemId}";
    static bool isRecorded(const MediaServerFake::Request& request) {
        return request.route.rfind("Sessions/Playing", 0) == 0 ||
               (request.method == "POST" && request.route == kPlayedRoute);
    }
    // Reports and marks after the first `skip`, in arrival order.
    std::vector<MediaServerFake::Request> recordedSince(size_t skip) const {
        std::vector<MediaServerFake::Request> out;
        size_t seen = 0;
        for (const auto& request : fake.requests()) {
            if (!isRecorded(request)) continue;
            if (seen++ >= skip) out.push_back(request);
        }
        return out;
    }
    std::vector<MediaServerFake::Request> recorded() const {
        std::lock_guard lock(mutex_);
        return recordedSince(skipped_);
    }
    static std::string line(const MediaServerFake::Request& request) {
        if (request.route == kPlayedRoute)
            return "played " + request.rawPath.substr(request.rawPath.rfind('/') + 1);
        auto body = nlohmann::json::parse(request.body, nullptr, false);
        auto seconds = [&](const char* key) { return number(body.value(key, int64_t(0)) / 10'000'000.0); };
        std::string head = request.route == "Sessions/Playing"            ? "start"
                           : request.route == "Sessions/Playing/Progress" ? "progress"
                                                                          : "stopped";
        std::string text = head + " " + body.value("ItemId", "") + " " + body.value("MediaSourceId", "") + " " +
                           body.value("PlaySessionId", "");
        if (head == "progress") text += std::string(" paused=") + (body.value("IsPaused", false) ? "1" : "0");
        text += " pos=" + seconds("PositionTicks");
        if (head == "progress") text += " duration=" + seconds("RunTimeTicks");
        return text;
    }
    mutable std::mutex mutex_;
    size_t skipped_ = 0;
};

// A Plex Media Server on loopback and the real client bound to it: calls() lists what the
// server was sent, one line each in arrival order; setSucceeds(false) makes it answer 500.
class RecordingPlexServer {
public:
    PlexMediaServerFake server;
    std::shared_ptr<PlexServerFileProvider> client =
        PlexServerFileProvider::make(*URL::string(server.origin()), "server-1", "account-token", "server-token",
                                     "Lumora_iOS", "iPad", "client-uuid", "1.0");

    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        for (const auto& request : server.requests()) {
            if (request.path == "/:/timeline")
                lines.push_back("timeline " + request.queryValue("ratingKey") + " " + request.queryValue("state") +
                                " time=" + request.queryValue("time") + " duration=" + request.queryValue("duration"));
            else if (request.path == "/:/scrobble")
                lines.push_back("scrobble " + request.queryValue("key"));
            else
                lines.push_back(request.line());
        }
        return lines;
    }
    void setSucceeds(bool succeeds) { server.setCallAnswer(succeeds ? 200 : 500); }
};

class RecordingScreen : public MPVPlayerVideoDelegate {
public:
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    size_t count(const std::string& call) const {
        auto all = calls();
        return static_cast<size_t>(std::count(all.begin(), all.end(), call));
    }
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

    void playMediaItemOnMain(const MediaItem& item,
                             const std::optional<CloudDriveMediaSource>& source) override {
        record("playMediaItem " + item.path + (source ? " source " + source->id : ""));
    }
    void playFileObjectOnMain(const std::shared_ptr<FileObject>& file,
                              const std::vector<std::shared_ptr<FileObject>>& list) override {
        record("playFileObject " + (file ? file->path() : "-") + " list " + std::to_string(list.size()));
    }
    void playMediaServerItemOnMain(const MediaServerItem& item,
                                   const std::optional<MediaServerMediaSource>& source,
                                   const std::shared_ptr<MediaServerFileProvider>&,
                                   const std::shared_ptr<PlexServerFileProvider>&,
                                   const std::vector<MediaServerItem>& list) override {
        record("playMediaServerItem " + item.id + (source ? " source " + source->id.value_or("") : "") +
               " list " + std::to_string(list.size()));
    }
    void updateVideoLayout() override { record("updateVideoLayout"); }
    void closePlayerOnMain() override { record("closePlayerOnMain"); }
    void playbackStateDidChange(bool isPaused) override { record(isPaused ? "paused" : "playing"); }
    void showLoadingOnMain() override { record("showLoadingOnMain"); }
    void hideLoadingOnMain() override { record("hideLoadingOnMain"); }
    void playbackSpeedDidChange(double speed) override { record("speed " + std::to_string(speed)); }
    void fileDidStart() override { record("fileDidStart"); }
    void videoDidLoad() override { record("videoDidLoad"); }
    void playbackDidFail() override { record("playbackDidFail"); }
    void seekWasRefused() override { record("seekWasRefused"); }
    void subtitleTracksDidChange() override { record("subtitleTracksDidChange"); }
    void playTimeDidUpdate(const MediaTime& current, const MediaTime& total, float progress) override {
        record("time " + current.stringRepresentation(0) + " / " + total.stringRepresentation(0));
        std::lock_guard lock(mutex_);
        lastProgress = progress;
    }
    float lastProgress = -1;

private:
    void record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

struct Player {
    std::shared_ptr<MetalRenderView> view;
    std::shared_ptr<MPVPlayerManager> manager;
    std::shared_ptr<RecordingScreen> screen = std::make_shared<RecordingScreen>();

    explicit Player(CGRect frame = {{0, 0}, {844, 390}}) : view(MetalRenderView::make(frame)) {
        manager = MPVPlayerManager::make(view);
        manager->mpvManager->setString("ao", "null");
        // The fixtures share one cache folder with subtitle files of other tests.
        manager->mpvManager->setString("sub-auto", "no");
        manager->videoDelegate = screen;
    }
    MPVManager& mpv() { return *manager->mpvManager; }
    int64_t playlistCount() { return mpv().getInt("playlist-count"); }
    // Pumps the main queue until `condition` holds (bounded, generous for a busy machine).
    static bool waitFor(const std::function<bool()>& condition, double seconds = 60) {
        return MainLoop::runUntil(condition, seconds);
    }
    // Until the loaded file shows its first frames (a seek sent before them can be lost).
    bool waitPlaying() { return waitFor([&] { return manager->isVideoLoaded && mpv().getDouble("time-pos") > 0; }); }
};

// Settings a test sets for its run; each key is removed again at the end, also on failure.
class SettingsScope {
public:
    SettingsScope() = default;
    SettingsScope(const SettingsScope&) = delete;
    SettingsScope& operator=(const SettingsScope&) = delete;
    ~SettingsScope() {
        auto defaults = UserDefaults::standard();
        for (const auto& key : keys_)
            defaults->removeObject(key);
        defaults->synchronize();
    }
    template <class T> SettingsScope& set(const std::string& key, T value) {
        keys_.push_back(key);
        UserDefaults::standard()->set(value, key);
        return *this;
    }
    SettingsScope& remove(const std::string& key) {
        keys_.push_back(key);
        UserDefaults::standard()->removeObject(key);
        return *this;
    }

private:
    std::vector<std::string> keys_;
};

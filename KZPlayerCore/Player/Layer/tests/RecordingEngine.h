/*
 * Each command is written to a call list and also moves the plain fields behind the state getters,
 * so whoever asks after a command gets a matching answer. A seek is only queued with its
 * completion and stays pending until the test answers it. Readiness, load, playhead and duration
 * do not advance by themselves: the test writes them, though a shutdown resets the first two. The
 * delegate is only kept, never called from here. The view and the audio streams are the plain
 * objects that the getters hand out.
 */
#pragma once
// A recording stand-in for the engine, for the layer's own rules: it records every command and
// answers with the values the test sets; the test plays the engine's part by calling the
// layer's MediaPlayerDelegate operations and by answering seeks. The end-to-end tests use the
// real KZPlayer.

#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerCore/Player/StreamType.h"
#include "KZPlayerCore/Player/VideoOutput.h"
#include "KZPlayerCore/Subtitles/EmbedSubtitleDataSource.h"
#include "Platform/UIKit/UIView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A real view with a fixed frame whose playback operations do nothing. 640 by 360 has the same
// 16:9 shape as the engine's default natural size of 1920 by 1080.
class RecordingVideoView : public UIView, public VideoOutput {
public:
    RecordingVideoView() : UIView(CGRect{0, 0, 640, 360}) {}
    // The setter drops its argument, so this stays an expired pointer even after a source has been
    // set.
    std::weak_ptr<AudioVideoRenderSourceDelegate> renderSource() const override { return {}; }
    void setRenderSource(std::weak_ptr<AudioVideoRenderSourceDelegate>) override {}
    void pause() override {}
    void flush() override {}
    void play() override {}
    std::shared_ptr<KZOptions> options() const override { return nullptr; }
    std::shared_ptr<AVSampleBufferDisplayLayer> displayLayer() const override { return nullptr; }
    std::shared_ptr<VideoFrame> videoFrame() const override { return nullptr; }
    void setVideoFrame(std::shared_ptr<VideoFrame>) override {}
    void invalidate() override {}
    void entersForeground() override {}
    void readNextFrame() override {}
};

// An audio stream as the engine lists it.
class RecordingStream : public StreamType {
public:
    // The enabled flag changes later only through setIsEnabled; a select on the engine leaves it
    // as it was.
    RecordingStream(std::string name, std::optional<std::string> code, bool enabled)
        : name_(std::move(name)), code_(std::move(code)), enabled_(enabled) {}
    std::string description() const override { return name_; }
    // The same index for each stream, so streams must be told apart by name or identity.
    int32_t streamIndex() const override { return 0; }
    std::string name() const override { return name_; }
    std::optional<std::string> languageCode() const override { return code_; }
    AVMediaType mediaType() const override { return AVMEDIA_TYPE_AUDIO; }
    float nominalFrameRate() const override { return 0; }
    int64_t bitRate() const override { return 0; }
    int32_t bitDepth() const override { return 0; }
    bool isEnabled() const override { return enabled_; }
    void setIsEnabled(bool enabled) override { enabled_ = enabled; }
    bool isImageSubtitle() const override { return false; }
    bool isHearingImpairedSubtitle() const override { return false; }
    int16_t rotation() const override { return 0; }

private:
    std::string name_;
    std::optional<std::string> code_;
    bool enabled_;
};

class RecordingEngine : public MediaPlayerProtocol {
public:
    // A requested seek, held with its completion until answerSeek takes it.
    struct Seek {
        double time;
        std::function<void(bool)> completion;
    };

    // What the engine was told, in order: "prepareToPlay", "play", "pause", "shutdown",
    // "replace <url>", "seek <t>", "select <name>", "entersBackground", "entersForeground".
    std::vector<std::string> calls;
    // Pending seeks, oldest first. A newer seek does not cancel an older one.
    std::vector<Seek> seeks;
    std::vector<URL> replacedWith;

    // Values the test sets.
    double durationValue = 0;
    // A seek does not move this. A test that wants the seek to land sets it before answering.
    double playhead = 0;
    double playable = 0;
    bool ready = false;
    bool canSeek = true;
    MediaPlaybackState playback = MediaPlaybackState::idle;
    MediaLoadState load = MediaLoadState::idle;
    CGSize natural{1920, 1080};
    float rate = 1;
    float volume = 1;
    int mode = 0;
    std::vector<std::shared_ptr<StreamType>> audioStreams;
    std::shared_ptr<DynamicInfo> dynamic;
    std::shared_ptr<EmbedSubtitleDataSource> subtitles;
    // Independent of durationValue: it spans 0 to 60 seconds until a test changes it.
    CMTimeRange range{CMTime::make(0, 1), CMTime::make(60, 1)};
    std::shared_ptr<RecordingVideoView> video = std::make_shared<RecordingVideoView>();
    // Weak, so the engine does not keep its delegate alive.
    std::weak_ptr<MediaPlayerDelegate> delegateRef;

    // Answers the oldest unanswered seek.
    void answerSeek(bool finished) {
        // A fatal assertion leaves only this function; the calling test runs on after the failure.
        ASSERT_FALSE(seeks.empty());
        // The entry is taken out before its completion runs, because the completion may ask for
        // another seek, which would grow the same vector. The playback state stays as it is:
        // leaving seeking is up to whoever reacts to the completion.
        auto seek = std::move(seeks.front());
        seeks.erase(seeks.begin());
        if (seek.completion) seek.completion(finished);
    }
    // Compares whole entries, so "seek 42" is counted but a bare "seek" matches none.
    int count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }

    double duration() const override { return durationValue; }
    int64_t fileSize() const override { return 0; }
    CGSize naturalSize() const override { return natural; }
    std::vector<Chapter> chapters() const override { return {}; }
    double playheadTime() const override { return playhead; }
    void prepareToPlay() override { calls.push_back("prepareToPlay"); }
    // Pending seeks survive a shutdown and can still be answered afterwards.
    void shutdown() override {
        calls.push_back("shutdown");
        ready = false;
        playback = MediaPlaybackState::stopped;
        load = MediaLoadState::idle;
    }
    // Until another command or the test changes the state, it is seeking, so isPlaying is false
    // during a seek even if playback was running before.
    void seek(double time, std::function<void(bool)> completion) override {
        calls.push_back("seek " + format(time));
        playback = MediaPlaybackState::seeking;
        seeks.push_back({time, std::move(completion)});
    }
    std::weak_ptr<MediaPlayerDelegate> delegate() const override { return delegateRef; }
    void setDelegate(std::weak_ptr<MediaPlayerDelegate> d) override { delegateRef = std::move(d); }
    std::shared_ptr<VideoOutput> view() const override { return video; }
    CMTimeRange timeRange() const override { return range; }
    double playableTime() const override { return playable; }
    bool isReadyToPlay() const override { return ready; }
    MediaPlaybackState playbackState() const override { return playback; }
    MediaLoadState loadState() const override { return load; }
    bool isPlaying() const override { return playback == MediaPlaybackState::playing; }
    bool seekable() const override { return canSeek; }
    bool isMuted() const override { return false; }
    void setIsMuted(bool) override {}
    bool allowsExternalPlayback() const override { return false; }
    void setAllowsExternalPlayback(bool) override {}
    bool usesExternalPlaybackWhileExternalScreenIsActive() const override { return false; }
    void setUsesExternalPlaybackWhileExternalScreenIsActive(bool) override {}
    std::shared_ptr<EmbedSubtitleDataSource> subtitleDataSource() const override { return subtitles; }
    float playbackRate() const override { return rate; }
    void setPlaybackRate(float r) override { rate = r; }
    float playbackVolume() const override { return volume; }
    void setPlaybackVolume(float v) override { volume = v; }
    int contentMode() const override { return mode; }
    void setContentMode(int m) override { mode = m; }
    std::shared_ptr<DynamicInfo> dynamicInfo() const override { return dynamic; }
    ColorRange colorRange() const override { return ColorRange::sdr; }
    float refreshRate() const override { return 0; }
    // Logs "replace" and then "shutdown", so a count of shutdowns includes replacements. Playhead,
    // duration, streams and delegate carry over from the old media; only the shutdown fields, rate
    // and volume are reset.
    void replace(const URL& url, std::shared_ptr<KZOptions>) override {
        calls.push_back("replace " + url.absoluteString());
        replacedWith.push_back(url);
        shutdown();
        // A new audio output starts at its own defaults.
        rate = 1;
        volume = 1;
    }
    // Takes effect at once, whatever the ready and load fields say.
    void play() override {
        calls.push_back("play");
        playback = MediaPlaybackState::playing;
    }
    void pause() override {
        calls.push_back("pause");
        playback = MediaPlaybackState::paused;
    }
    void playerEntersBackground() override { calls.push_back("entersBackground"); }
    void playerEntersForeground() override { calls.push_back("entersForeground"); }
    // Completes with no image before the call returns.
    void thumbnailImageAtCurrentTime(std::function<void(std::shared_ptr<CGImage>)> completion) override {
        completion(nullptr);
    }
    std::vector<std::shared_ptr<StreamType>> stream(AVMediaType type) const override {
        return type == AVMEDIA_TYPE_AUDIO ? audioStreams : std::vector<std::shared_ptr<StreamType>>{};
    }
    // Logged by name only, so the stream must not be null.
    void select(const std::shared_ptr<StreamType>& stream) override {
        calls.push_back("select " + stream->name());
    }

    // Gives the short form that expected call strings use: 115 becomes "115" and 7.5 stays "7.5".
    // Only six significant digits are kept, so 1234567 becomes "1.23457e+06".
    static std::string format(double t) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", t);
        return text;
    }
};

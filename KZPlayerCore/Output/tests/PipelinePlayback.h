#pragma once
// A media file played through the real pipeline: demuxed with libavformat, decoded by the
// audio and video decode tracks, and handed to the outputs as a render source. A stand-in for
// the demuxer item (KZPlayerItem) until the facade brings it, for tests and benchmarks of the
// outputs; it keeps only what they need (reading, seeking, the two tracks). Header only.

#include "KZPlayerCore/Decode/AsynchronizedPlayerTrack.h"
#include "KZPlayerCore/Decode/AudioFrame.h"
#include "KZPlayerCore/Output/VideoFrame.h"
#include "KZPlayerCore/Player/AudioVideoRenderSourceDelegate.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Player/KZOptions.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

class PipelinePlayback : public AudioVideoRenderSourceDelegate,
                         public PlayerTrackDelegate,
                         public std::enable_shared_from_this<PipelinePlayback> {
public:
    static std::shared_ptr<PipelinePlayback> open(const std::string& path) {
        auto playback = std::make_shared<PipelinePlayback>();
        playback->start(path);
        return playback;
    }
    ~PipelinePlayback() override { shutdown(); }

    // The outputs pull on their own threads, maybe waiting in the track's frame ring: they hold
    // the track while they do, so a shutdown meanwhile wakes them instead of freeing the ring.
    std::shared_ptr<VideoFrame> getVideoOutputRender(bool force) override {
        auto track = videoTrack();
        return track ? track->getOutputRender(force) : nullptr;
    }
    std::shared_ptr<AudioFrame> getAudioOutputRender() override {
        auto track = audioTrack();
        return track ? track->getOutputRender(false) : nullptr;
    }
    void setAudio(CMTime time, int64_t) override {
        std::lock_guard lock(mutex_);
        audioTime_ = time;
    }
    void setVideo(CMTime time, int64_t) override {
        std::lock_guard lock(mutex_);
        videoTime_ = time;
    }
    void trackDidFinish(PlayerItemTrackProtocol&) override { ++finished; }

    std::shared_ptr<AsynchronizedPlayerTrack<VideoFrame>> videoTrack() {
        std::lock_guard lock(mutex_);
        return video_;
    }
    std::shared_ptr<AsynchronizedPlayerTrack<AudioFrame>> audioTrack() {
        std::lock_guard lock(mutex_);
        return audio_;
    }

    CMTime lastAudioTime() {
        std::lock_guard lock(mutex_);
        return audioTime_;
    }
    CMTime lastVideoTime() {
        std::lock_guard lock(mutex_);
        return videoTime_;
    }

    // Moves reading and both tracks to `seconds`; the outputs are flushed by the caller.
    void seek(double seconds) {
        stopReading();
        av_seek_frame(context_, -1, static_cast<int64_t>(seconds * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
        video_->seek(seconds);
        audio_->seek(seconds);
        startReading();
    }

    void shutdown() {
        stopReading();
        for (auto* track : {static_cast<PlayerItemTrackProtocol*>(video_.get()),
                            static_cast<PlayerItemTrackProtocol*>(audio_.get())})
            if (track) track->shutdown();
        if (video_) video_->waitUntilDecodeEnds();
        if (audio_) audio_->waitUntilDecodeEnds();
        {
            std::lock_guard lock(mutex_);
            video_.reset();
            audio_.reset();
        }
        streams_.clear();
        if (context_) avformat_close_input(&context_);
    }

    std::shared_ptr<KZMediaStream> audioStream() const { return audioStream_; }
    std::atomic<int> finished{0};

private:
    void start(const std::string& path) {
        if (avformat_open_input(&context_, path.c_str(), nullptr, nullptr) < 0)
            throw std::runtime_error("open " + path);
        avformat_find_stream_info(context_, nullptr);
        for (unsigned i = 0; i < context_->nb_streams; ++i) {
            context_->streams[i]->discard = AVDISCARD_ALL;
            auto stream = KZMediaStream::make(context_->streams[i], options_);
            if (!stream) continue;
            if (stream->mediaType() == AVMEDIA_TYPE_VIDEO && !videoStream_)
                videoStream_ = stream;
            else if (stream->mediaType() == AVMEDIA_TYPE_AUDIO && !audioStream_)
                audioStream_ = stream;
            else
                continue;
            stream->setIsEnabled(true);
            streams_[static_cast<int>(i)] = stream;
        }
        if (!videoStream_ || !audioStream_) throw std::runtime_error("needs audio and video: " + path);
        video_ = std::make_shared<AsynchronizedPlayerTrack<VideoFrame>>(AVMEDIA_TYPE_VIDEO, 16, options_,
                                                                        videoStream_->nominalFrameRate());
        uint8_t capacity = options_->audioFrameRenderQueueSize(
            audioStream_->nominalFrameRate(), audioStream_->channelLayout()->dstAVFFormat()->channelCount());
        audio_ = std::make_shared<AsynchronizedPlayerTrack<AudioFrame>>(
            AVMEDIA_TYPE_AUDIO, capacity, options_, audioStream_->nominalFrameRate());
        video_->setDelegate(weak_from_this());
        audio_->setDelegate(weak_from_this());
        video_->decode();
        audio_->decode();
        startReading();
    }

    void startReading() {
        stop_ = false;
        reader_ = std::thread([this] {
            while (!stop_) {
                auto packet = std::make_shared<KZPacket>();
                if (av_read_frame(context_, packet->corePacket()) < 0) break;
                auto it = streams_.find(packet->corePacket()->stream_index);
                if (it == streams_.end()) continue;
                packet->loadFromCorePacket();
                packet->setStream(it->second);
                (it->second == videoStream_ ? static_cast<PlayerItemTrackProtocol*>(video_.get())
                                            : static_cast<PlayerItemTrackProtocol*>(audio_.get()))
                    ->putPacket(packet);
            }
            if (!stop_) {
                video_->setIsEOF(true);
                audio_->setIsEOF(true);
            }
        });
    }

    void stopReading() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
    }

    std::shared_ptr<KZOptions> options_ = std::make_shared<KZOptions>();
    AVFormatContext* context_ = nullptr;
    std::map<int, std::shared_ptr<KZMediaStream>> streams_;
    std::shared_ptr<KZMediaStream> videoStream_, audioStream_;
    std::shared_ptr<AsynchronizedPlayerTrack<VideoFrame>> video_;
    std::shared_ptr<AsynchronizedPlayerTrack<AudioFrame>> audio_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    CMTime audioTime_ = CMTime::invalid();
    CMTime videoTime_ = CMTime::invalid();
};

// A clip with a white flash on the first video frame of every second and a 1 kHz beep over the
// first 50 ms of every second; black and silent otherwise. H.264 and AAC in Matroska.
inline std::vector<std::string> flashAndBeepArguments(int seconds) {
    std::string d = std::to_string(seconds);
    return {"-f",
            "lavfi",
            "-i",
            "color=c=black:s=320x240:r=25:d=" + d +
                ",format=yuv420p,geq=lum='if(lt(mod(N,25),1),235,16)':cb=128:cr=128",
            "-f",
            "lavfi",
            "-i",
            "aevalsrc='if(lt(mod(t,1),0.05),0.5*sin(2*PI*1000*t),0)':s=48000:c=stereo:d=" + d,
            "-c:v",
            "libx264",
            "-preset",
            "ultrafast",
            "-g",
            "25",
            "-pix_fmt",
            "yuv420p",
            "-c:a",
            "aac",
            "-b:a",
            "128k",
            "-shortest"};
}

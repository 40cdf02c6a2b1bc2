/*
 * Plays sample buffers through an SDL audio device in step with an attached timebase. enqueue
 * converts each buffer to interleaved float at the device's rate and channel count and queues it
 * as a Chunk. SDL's callback runs render, which asks the timebase which moment is due and copies
 * or time-stretches queued audio to match. Each callback also advances the device clock, which a
 * timebase can use as its root. When less than a second is queued, the requester is signalled for
 * more. The queue, the converter and the observer each have their own mutex.
 */
#include "Platform/AVFoundation/AVSampleBufferAudioRenderer.h"

#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/AVFoundation/AVFoundationError.h"
#include "Platform/AVFoundation/MediaDataRequester.h"

#include <SDL2/SDL.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace {

constexpr int kDeviceRate = 48000;
// At 48000 frames a second, one callback of 1024 frames covers about 21 ms.
constexpr int kDeviceFrames = 1024;
// The feed keeps about a second queued; a little is enough to start without a gap.
constexpr double kReadyBelow = 1.0;
constexpr double kSufficientAbove = 0.1;
// Offsets smaller than this are played through; larger ones are closed by dropping or waiting.
constexpr double kSyncTolerance = 0.002;
// Time-stretched audio is placed less exactly (the filter's window).
constexpr double kTempoTolerance = 0.04;

// The steady clock is used because changes to the system's time of day must not move the playback
// position.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Renderers may be made and destroyed on different threads, and SDL counts its subsystem's users
// globally, so starting and quitting it is serialised here across all renderers.
std::mutex& sdlAudioMutex() {
    static std::mutex mutex;
    return mutex;
}

// The device's played position: frames handed to the device, interpolated across the run that
// is playing now and never past it.
struct DeviceClockState {
    std::mutex mutex;
    int rate = kDeviceRate;
    // Frames of all finished runs; the run now playing is counted separately in runFrames until
    // the next one begins.
    int64_t framesBeforeRun = 0;
    int runFrames = 0;
    double runStartHost = 0;
    bool started = false;
    mutable double lastReported = 0;

    double seconds() {
        std::lock_guard lock(mutex);
        double frames = static_cast<double>(framesBeforeRun);
        // With 2048 frames before the run, 10 ms into it the position is 2048 + 480 = 2528 frames.
        // If the next callback is late, say after 30 ms, the 1440 elapsed frames are capped at the
        // run's 1024, so the clock waits instead of running ahead of the sound.
        if (started)
            frames += std::min((steadySeconds() - runStartHost) * rate, static_cast<double>(runFrames));
        // The clock never goes back: a smaller result gives the last reported value again.
        // Comparing and storing under the same lock keeps this true for several readers.
        double value = std::max(lastReported, frames / rate);
        lastReported = value;
        return value;
    }

    // A new run starts now; returns the clock's time at its start.
    double beginRun(int frames, double host) {
        std::lock_guard lock(mutex);
        // The previous run is counted in full once a new one begins. The first run starts at 0,
        // the second at 1024 frames, or about 0.021 seconds.
        framesBeforeRun = started ? framesBeforeRun + runFrames : 0;
        runFrames = frames;
        runStartHost = host;
        started = true;
        return static_cast<double>(framesBeforeRun) / rate;
    }
};

// A timeline's time when the clock at the root of its masters reads `rootSeconds`.
double secondsAtRootTime(const CMTimebase& timebase, double rootSeconds) {
    // Climbs to the timebase without a master, which takes rootSeconds directly; on the way back
    // each timebase converts its master's time to its own.
    auto master = timebase.masterTimebase();
    return timebase.seconds(master ? secondsAtRootTime(*master, rootSeconds) : rootSeconds);
}

// Shares ownership of the clock state, so a timebase can go on reading this clock after the
// renderer is gone; with no new runs it then stands still.
class DeviceClock final : public CMClock {
public:
    explicit DeviceClock(std::shared_ptr<DeviceClockState> state) : state_(std::move(state)) {}
    double seconds() const override { return state_->seconds(); }

private:
    std::shared_ptr<DeviceClockState> state_;
};

// The pts belongs to the first frame of the samples and never changes. offset counts the frames
// already used, so the next frame is due at pts + offset / kDeviceRate.
struct Chunk {
    double pts = 0;
    std::vector<float> samples; // interleaved, device channels
    int64_t frames = 0;
    int64_t offset = 0;
};

// atempo between two buffers of device-format audio; rates below 0.5 chain two filters.
class TempoFilter {
public:
    ~TempoFilter() { avfilter_graph_free(&graph_); }

    bool configure(double rate, int channels, int sampleRate) {
        // The graph owns its filters, so freeing it also ends source_ and sink_, which are not
        // freed on their own.
        avfilter_graph_free(&graph_);
        rate_ = rate;
        fedFrames_ = 0;
        producedFrames_ = 0;
        channels_ = channels;
        graph_ = avfilter_graph_alloc();
        if (!graph_) return false;
        AVChannelLayout layout;
        av_channel_layout_default(&layout, channels);
        char layoutName[64] = {0};
        av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
        av_channel_layout_uninit(&layout);
        std::string args = "time_base=1/" + std::to_string(sampleRate) +
                           ":sample_rate=" + std::to_string(sampleRate) +
                           ":sample_fmt=flt:channel_layout=" + layoutName;
        if (avfilter_graph_create_filter(&source_, avfilter_get_by_name("abuffer"), "in", args.c_str(),
                                         nullptr, graph_) < 0)
            return false;
        if (avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                         graph_) < 0)
            return false;
        std::vector<double> stages;
        double remaining = rate;
        // A rate of 0.2 gives 0.5, 0.5 and 0.8, whose product is 0.2 again. The rate must be above
        // 0, since 0 would never leave this loop; render calls in here only for a running
        // timeline.
        while (remaining < 0.5) {
            stages.push_back(0.5);
            remaining /= 0.5;
        }
        stages.push_back(remaining);
        AVFilterContext* previous = source_;
        for (size_t i = 0; i < stages.size(); ++i) {
            AVFilterContext* tempo = nullptr;
            std::string name = "tempo" + std::to_string(i);
            std::string tempoArgs = "tempo=" + std::to_string(stages[i]);
            if (avfilter_graph_create_filter(&tempo, avfilter_get_by_name("atempo"), name.c_str(),
                                             tempoArgs.c_str(), nullptr, graph_) < 0)
                return false;
            if (avfilter_link(previous, 0, tempo, 0) < 0) return false;
            previous = tempo;
        }
        if (avfilter_link(previous, 0, sink_, 0) < 0) return false;
        // Formats are settled across the links here, so this has to come after every filter is
        // created and linked.
        return avfilter_graph_config(graph_, nullptr) >= 0;
    }

    bool isConfigured(double rate) const { return graph_ && rate_ == rate; }
    void reset() { avfilter_graph_free(&graph_); }

    void push(const float* samples, int frames) {
        AVFrame* frame = av_frame_alloc();
        frame->format = AV_SAMPLE_FMT_FLT;
        av_channel_layout_default(&frame->ch_layout, channels_);
        frame->sample_rate = kDeviceRate;
        frame->nb_samples = frames;
        // Counted in input frames, which matches the source's time base of 1/sampleRate.
        frame->pts = fedFrames_;
        if (av_frame_get_buffer(frame, 0) == 0) {
            std::memcpy(frame->data[0], samples, sizeof(float) * frames * channels_);
            // On success the filter takes over the frame's data and the call below frees only the
            // empty frame. Input that was refused is not counted, so bufferedInputFrames stays
            // right.
            if (av_buffersrc_add_frame(source_, frame) >= 0) fedFrames_ += frames;
        }
        av_frame_free(&frame);
    }

    // Frames written to `out` (at most `maxFrames`).
    int pull(float* out, int maxFrames) {
        int written = 0;
        while (written < maxFrames) {
            // The sink's frames rarely fit the request, so what was left of the last one goes out
            // first.
            if (pendingOffset_ < pendingFrames()) {
                int n = std::min(maxFrames - written, pendingFrames() - pendingOffset_);
                std::memcpy(out + written * channels_, pending_.data() + pendingOffset_ * channels_,
                            sizeof(float) * n * channels_);
                pendingOffset_ += n;
                written += n;
                continue;
            }
            AVFrame* frame = av_frame_alloc();
            int result = av_buffersink_get_frame(sink_, frame);
            // Normally this means that the filter needs more input. The caller gets fewer frames
            // than it asked for, possibly 0, and takes that as the sign to push more.
            if (result < 0) {
                av_frame_free(&frame);
                break;
            }
            pending_.assign(reinterpret_cast<float*>(frame->data[0]),
                            reinterpret_cast<float*>(frame->data[0]) + frame->nb_samples * channels_);
            pendingOffset_ = 0;
            producedFrames_ += frame->nb_samples;
            av_frame_free(&frame);
        }
        return written;
    }

    // Input frames taken in but not yet heard.
    double bufferedInputFrames() const {
        // Output already handed out, times the rate, is the input it stood for. At rate 2 with
        // 4096 frames fed, 1500 produced and 500 of those pending, 1000 were handed out for 2000
        // input frames, so 2096 remain.
        double outstanding = static_cast<double>(producedFrames_ - (pendingFrames() - pendingOffset_));
        return std::max(0.0, static_cast<double>(fedFrames_) - outstanding * rate_);
    }

private:
    int pendingFrames() const { return channels_ ? static_cast<int>(pending_.size()) / channels_ : 0; }

    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    double rate_ = 1;
    int channels_ = 2;
    int64_t fedFrames_ = 0;
    int64_t producedFrames_ = 0;
    std::vector<float> pending_;
    int pendingOffset_ = 0;
};

struct SwrDeleter {
    // swr_free wants the address of the pointer and clears it, which here touches only the local
    // copy.
    void operator()(SwrContext* context) const { swr_free(&context); }
};

// AV_SAMPLE_FMT_NONE for formats the device path does not read.
AVSampleFormat sampleFormat(const AudioStreamBasicDescription& d) {
    bool planar = d.mFormatFlags & kAudioFormatFlagIsNonInterleaved;
    if (d.mFormatFlags & kAudioFormatFlagIsFloat) {
        if (d.mBitsPerChannel == 32) return planar ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT;
        if (d.mBitsPerChannel == 64) return planar ? AV_SAMPLE_FMT_DBLP : AV_SAMPLE_FMT_DBL;
        return AV_SAMPLE_FMT_NONE;
    }
    if (d.mBitsPerChannel == 16) return planar ? AV_SAMPLE_FMT_S16P : AV_SAMPLE_FMT_S16;
    if (d.mBitsPerChannel == 32) return planar ? AV_SAMPLE_FMT_S32P : AV_SAMPLE_FMT_S32;
    // Other integer widths, 24 bits for instance, end here; enqueue then counts the buffer as
    // dropped.
    return AV_SAMPLE_FMT_NONE;
}

} // namespace

// Shared by the threads that call the renderer and SDL's audio thread, which runs render. Fields
// that both sides touch are atomic or guarded by one of the mutexes.
struct AVSampleBufferAudioRenderer::Impl {
    SDL_AudioDeviceID device = 0;
    int channels = 2;
    std::shared_ptr<DeviceClockState> clockState = std::make_shared<DeviceClockState>();
    std::shared_ptr<CMClock> clock;
    // Written only by openDevice, which make runs before it returns the renderer, so it is read
    // without a lock.
    std::optional<NSError> error;
    std::atomic<bool> failed{false};

    std::atomic<float> volume{1.0f};
    std::atomic<bool> muted{false};
    std::atomic<AVAudioTimePitchAlgorithm> pitchAlgorithm{AVAudioTimePitchAlgorithm::timeDomain};
    std::atomic<AVAudioSpatializationFormats> spatialization{AVAudioSpatializationFormats::monoAndStereo};
    std::atomic<int> dropped{0};

    mutable std::mutex queueMutex;
    std::deque<Chunk> queue;
    // Always the sum of the unused frames in queue; every change to the queue or to an offset must
    // change it too.
    int64_t queuedFrames = 0;
    TempoFilter tempo;
    // Weak, so the renderer doesn't keep a timeline alive; once it has expired, render plays
    // silence.
    std::weak_ptr<CMTimebase> timebase;

    // Conversion state, used by enqueue only (serialised by its own lock).
    std::mutex convertMutex;
    std::unique_ptr<SwrContext, SwrDeleter> swr;
    AVSampleFormat swrFormat = AV_SAMPLE_FMT_NONE;
    int swrChannels = 0;
    double swrRate = 0;
    std::optional<double> expectedNextPts;

    std::mutex observerMutex;
    std::function<void(const PlayedAudio&)> observer;

    std::unique_ptr<MediaDataRequester> requester;

    ~Impl() {
        // This body runs before the members are destroyed, so no callback can reach a queue that
        // no longer exists. Without a device there is nothing to undo, because openDevice has
        // already balanced its own SDL start.
        if (device) {
            // Waits for a running callback; none starts afterwards.
            SDL_CloseAudioDevice(device);
            std::lock_guard lock(sdlAudioMutex());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    double queuedSeconds() const {
        std::lock_guard lock(queueMutex);
        return static_cast<double>(queuedFrames) / kDeviceRate;
    }

    // The caller holds queueMutex. A count may span chunks: dropping 1500 with 1000 left in the
    // head removes that chunk and 500 frames of the next. A count beyond the queue's content
    // empties it.
    void dropFramesLocked(int64_t count) {
        while (count > 0 && !queue.empty()) {
            Chunk& head = queue.front();
            int64_t n = std::min(count, head.frames - head.offset);
            head.offset += n;
            queuedFrames -= n;
            count -= n;
            if (head.offset >= head.frames) queue.pop_front();
        }
    }

    void fillDirectLocked(float* out, int frames, double mediaAt) {
        int i = 0;
        while (i < frames && !queue.empty()) {
            Chunk& head = queue.front();
            double cursor = head.pts + static_cast<double>(head.offset) / kDeviceRate;
            // The distance between when the next queued frame is due and the moment output frame i
            // is heard; positive means the audio is early. At 10 ms early, 480 frames are skipped,
            // and they stay silent because render has zeroed the buffer.
            double diff = cursor - (mediaAt + static_cast<double>(i) / kDeviceRate);
            if (diff > kSyncTolerance) {
                // Early: silence until it is due.
                i += std::min(frames - i, static_cast<int>(std::ceil(diff * kDeviceRate)));
                continue;
            }
            if (diff < -kSyncTolerance) {
                // Audio 50 ms late loses 2400 frames, and the loop then looks at the new head.
                // Rounding up means that each pass moves forward by at least one frame.
                dropFramesLocked(static_cast<int64_t>(std::ceil(-diff * kDeviceRate)));
                continue;
            }
            // Within the tolerance the chunk is copied to its end or to the end of the run, and
            // the small offset is left as it is. If the queue runs out, the rest of the run stays
            // silent.
            int n = static_cast<int>(std::min<int64_t>(frames - i, head.frames - head.offset));
            std::memcpy(out + static_cast<size_t>(i) * channels, head.samples.data() + head.offset * channels,
                        sizeof(float) * n * channels);
            i += n;
            head.offset += n;
            queuedFrames -= n;
            if (head.offset >= head.frames) queue.pop_front();
        }
    }

    void fillTempoLocked(float* out, int frames, double mediaAt, double rate) {
        if (!tempo.isConfigured(rate) && !tempo.configure(rate, channels, kDeviceRate)) return;
        int i = 0;
        if (!queue.empty()) {
            Chunk& head = queue.front();
            // The time of the next frame to come out of the filter, which lags the queue by the
            // input the filter still holds: a head at 5.000 with 4800 frames buffered means 4.900
            // is heard next. Comparing the head alone would make stretched audio look early.
            double heard = head.pts + static_cast<double>(head.offset) / kDeviceRate -
                           tempo.bufferedInputFrames() / kDeviceRate;
            double diff = heard - mediaAt;
            if (diff < -kTempoTolerance) {
                dropFramesLocked(static_cast<int64_t>(std::ceil(-diff * kDeviceRate)));
                tempo.configure(rate, channels, kDeviceRate);
            } else if (diff > kTempoTolerance) {
                // The gap is in timeline seconds, which pass faster or slower than the output: 0.1
                // seconds at rate 2 last 0.05 seconds, or 2400 frames of silence.
                i = std::min(frames, static_cast<int>(std::ceil(diff / rate * kDeviceRate)));
            }
        }
        while (i < frames) {
            // Output is pulled before anything is fed, and at most 1024 frames go in at a time.
            // This keeps audio in the queue, where it can still be dropped exactly, rather than
            // inside the filter.
            int n = tempo.pull(out + static_cast<size_t>(i) * channels, frames - i);
            i += n;
            if (n > 0) continue;
            if (queue.empty()) break;
            Chunk& head = queue.front();
            int feed = static_cast<int>(std::min<int64_t>(kDeviceFrames, head.frames - head.offset));
            tempo.push(head.samples.data() + head.offset * channels, feed);
            head.offset += feed;
            queuedFrames -= feed;
            if (head.offset >= head.frames) queue.pop_front();
        }
    }

    void render(float* out, int frames) {
        double host = steadySeconds();
        // Has to come before the timebase is read: when the timebase runs on this clock, its time
        // for this run follows from the start returned here.
        double runStart = clockState->beginRun(frames, host);
        // The fill functions write only the frames they have, so gaps and an empty queue are heard
        // as silence and not as whatever the buffer held.
        std::fill(out, out + static_cast<size_t>(frames) * channels, 0.0f);
        std::shared_ptr<CMTimebase> tb;
        {
            std::lock_guard lock(queueMutex);
            // attachTimebase may replace the pointer at any time, hence the lock. The shared_ptr
            // then keeps this timebase alive to the end of the run.
            tb = timebase.lock();
        }
        // Without a timebase, or with it paused, the run is silent and the queue is left untouched
        // for when the timeline moves again.
        double rate = tb ? tb->rate() : 0;
        double mediaAt = 0;
        if (tb && rate > 0) {
            // This run starts to be heard now, so it starts at the timeline's time of the run's start.
            // Read later, a delay of this thread would drop samples now and leave a gap in the next run.
            mediaAt = tb->rootClock() == clock ? secondsAtRootTime(*tb, runStart) : tb->seconds();
            std::lock_guard lock(queueMutex);
            // A rate this close to 1 is copied straight through, which avoids the filter's delay
            // and its looser timing.
            if (std::abs(rate - 1.0) < 1e-6)
                fillDirectLocked(out, frames, mediaAt);
            else
                fillTempoLocked(out, frames, mediaAt, rate);
        }
        float gain = muted ? 0.0f : volume.load();
        if (gain != 1.0f)
            for (size_t k = 0; k < static_cast<size_t>(frames) * channels; ++k)
                out[k] *= gain;
        {
            std::lock_guard lock(observerMutex);
            // Called on the audio thread, after the gain, so a muted renderer shows zeros. The
            // samples lie in SDL's buffer and must be copied if needed after the call. The
            // observer must not call setPlaybackObserver, which takes the mutex held here.
            if (observer) observer(PlayedAudio{host, mediaAt, out, frames, channels, kDeviceRate});
        }
        // queuedSeconds takes queueMutex itself, so this has to stay outside the block above that
        // holds it.
        if (requester && queuedSeconds() < kReadyBelow) requester->signal();
    }

    static void callback(void* userdata, Uint8* stream, int length) {
        auto* self = static_cast<Impl*>(userdata);
        // SDL gives the length in bytes: 8192 bytes of stereo float are 8192 / 8 = 1024 frames.
        self->render(reinterpret_cast<float*>(stream),
                     length / static_cast<int>(sizeof(float) * self->channels));
    }

    bool openDevice() {
        {
            std::lock_guard lock(sdlAudioMutex());
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
                error =
                    avError(AVError::deviceNotAvailable, std::string("No audio output: ") + SDL_GetError());
                return false;
            }
        }
        // Read once, when the device is opened; changing the preference later affects only
        // renderers made afterwards.
        channels = AVAudioSession::sharedInstance()->preferredOutputNumberOfChannels();
        SDL_AudioSpec want{};
        want.freq = kDeviceRate;
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(channels);
        want.samples = kDeviceFrames;
        want.callback = &Impl::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // Passing 0 for the allowed changes makes SDL convert to the hardware's format if needed,
        // so the callback can count on float samples at the rate and channel count asked for.
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device == 0) {
            error = avError(AVError::deviceNotAvailable, std::string("No audio output: ") + SDL_GetError());
            std::lock_guard lock(sdlAudioMutex());
            // Balances the successful start above; the destructor does so only when a device was
            // opened.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        // Set before the device is started, because render compares the timebase's root clock with
        // it. SDL opens devices paused, so no callback has run yet.
        clock = std::make_shared<DeviceClock>(clockState);
        SDL_PauseAudioDevice(device, 0);
        return true;
    }

    void enqueue(const CMSampleBufferRef& buffer) {
        const AudioStreamBasicDescription* asbd = nullptr;
        if (buffer && buffer->formatDescription() && buffer->formatDescription()->streamBasicDescription())
            asbd = &*buffer->formatDescription()->streamBasicDescription();
        AVSampleFormat format = asbd ? sampleFormat(*asbd) : AV_SAMPLE_FMT_NONE;
        if (!buffer || !buffer->dataBuffer() || format == AV_SAMPLE_FMT_NONE ||
            asbd->mChannelsPerFrame == 0 || asbd->mSampleRate <= 0 || buffer->numSamples() <= 0 ||
            !buffer->presentationTimeStamp().isValid()) {
            ++dropped;
            return;
        }
        // With no device nothing would ever drain the queue, so buffers are discarded here without
        // being counted as dropped.
        if (failed) return;
        int inChannels = static_cast<int>(asbd->mChannelsPerFrame);
        int frames = static_cast<int>(buffer->numSamples());
        double inRate = asbd->mSampleRate;
        double pts = buffer->presentationTimeStamp().seconds();
        std::vector<uint8_t> bytes = buffer->dataBuffer()->bytes();
        int sampleBytes = av_get_bytes_per_sample(format);
        bool planar = av_sample_fmt_is_planar(format);
        // For 1024 frames of 16-bit stereo, interleaved data is one plane of 4096 bytes and planar
        // data two of 2048.
        size_t planeBytes = static_cast<size_t>(frames) * sampleBytes * (planar ? 1 : inChannels);
        size_t planes = planar ? static_cast<size_t>(inChannels) : 1;
        // The converter trusts the frame count, so a buffer with less data than it claims would be
        // read past its end.
        if (bytes.size() < planeBytes * planes) {
            ++dropped;
            return;
        }

        Chunk chunk;
        {
            std::lock_guard lock(convertMutex);
            bool sameInput = swr && swrFormat == format && swrChannels == inChannels && swrRate == inRate;
            // Timestamps are often rounded, so up to 10 ms of difference still counts as
            // continuous. Starting afresh for every small difference would lose the converter's
            // tail at each buffer.
            bool continuous = expectedNextPts && std::abs(*expectedNextPts - pts) < 0.01;
            if (!sameInput || !continuous) {
                // A new format or a jump in time: start the converter afresh, dropping its tail.
                SwrContext* context = nullptr;
                AVChannelLayout inLayout, outLayout;
                av_channel_layout_default(&inLayout, inChannels);
                av_channel_layout_default(&outLayout, channels);
                int result = swr_alloc_set_opts2(&context, &outLayout, AV_SAMPLE_FMT_FLT, kDeviceRate,
                                                 &inLayout, format, static_cast<int>(inRate), 0, nullptr);
                av_channel_layout_uninit(&inLayout);
                av_channel_layout_uninit(&outLayout);
                // A mix to fewer channels adds them up (5.1 to stereo: front, centre and side
                // at full level reach 2.4 times full scale) and float output is not clipped by
                // the converter: the matrix is scaled so that no output can pass full scale.
                if (result >= 0) result = av_opt_set_double(context, "rematrix_maxval", 1.0, 0);
                if (result < 0 || swr_init(context) < 0) {
                    swr_free(&context);
                    swr.reset();
                    ++dropped;
                    return;
                }
                swr.reset(context);
                swrFormat = format;
                swrChannels = inChannels;
                swrRate = inRate;
            }
            // Where the next buffer should start: 1024 frames at 48000 from 2.0 give about 2.0213.
            expectedNextPts = pts + frames / inRate;
            const uint8_t* in[AV_NUM_DATA_POINTERS] = {nullptr};
            for (size_t p = 0; p < planes && p < AV_NUM_DATA_POINTERS; ++p)
                in[p] = bytes.data() + p * planeBytes;
            // An upper limit on what can come out, including what the converter already holds; the
            // vector is cut to the real number afterwards.
            int capacity = swr_get_out_samples(swr.get(), frames) + 32;
            chunk.samples.resize(static_cast<size_t>(capacity) * channels);
            uint8_t* out[1] = {reinterpret_cast<uint8_t*>(chunk.samples.data())};
            int produced = swr_convert(swr.get(), out, capacity, in, frames);
            // While resampling, a very short buffer may yield nothing yet. Its audio stays in the
            // converter, so it isn't counted as dropped.
            if (produced <= 0) return;
            chunk.samples.resize(static_cast<size_t>(produced) * channels);
            chunk.frames = produced;
            // What the converter still holds comes out with the next buffer.
            double held = static_cast<double>(swr_get_delay(swr.get(), kDeviceRate)) / kDeviceRate;
            // Worked back from the end of the input, since the output may begin with audio held
            // from the last buffer. For 1024 frames at 44100 from 1.0, the input ends at 1.0232;
            // with 16 frames held (0.0003) and 1098 produced (0.0229), the chunk starts at about
            // 1.0000.
            chunk.pts = pts + frames / inRate - held - static_cast<double>(produced) / kDeviceRate;
        }
        std::lock_guard lock(queueMutex);
        queuedFrames += chunk.frames;
        queue.push_back(std::move(chunk));
    }

    // For a jump in the timeline. Without a converter or an expected time, the next enqueue starts
    // a new one. The two locks are taken one after the other, never together, and audio already
    // given to the device still plays.
    void flush() {
        {
            std::lock_guard lock(convertMutex);
            swr.reset();
            expectedNextPts.reset();
        }
        {
            std::lock_guard lock(queueMutex);
            queue.clear();
            queuedFrames = 0;
            tempo.reset();
        }
        // The queue is empty now, so more data can be asked for at once instead of at the next
        // callback.
        if (requester) requester->signal();
    }
};

std::shared_ptr<AVSampleBufferAudioRenderer> AVSampleBufferAudioRenderer::make() {
    std::shared_ptr<AVSampleBufferAudioRenderer> renderer(new AVSampleBufferAudioRenderer());
    renderer->impl_ = std::make_shared<Impl>();
    std::weak_ptr<Impl> weakImpl = renderer->impl_;
    // The requester belongs to the Impl, so its closure holds only a weak pointer; a shared one
    // would keep both alive for good.
    renderer->impl_->requester = std::make_unique<MediaDataRequester>([weakImpl] {
        auto impl = weakImpl.lock();
        return impl && (impl->failed || impl->queuedSeconds() < kReadyBelow);
    });
    // Comes after the requester is set, because callbacks begin inside openDevice and read it. A
    // renderer without a device is still returned, with its status failed and the reason in
    // error().
    if (!renderer->impl_->openDevice()) renderer->impl_->failed = true;
    return renderer;
}

AVSampleBufferAudioRenderer::~AVSampleBufferAudioRenderer() {
    // Stopped explicitly, since a request running just now may hold the Impl a little longer than
    // this object.
    if (impl_) impl_->requester->stop();
}

AVQueuedSampleBufferRenderingStatus AVSampleBufferAudioRenderer::status() const {
    if (impl_->failed) return AVQueuedSampleBufferRenderingStatus::failed;
    // Depends only on queued audio, so a paused timeline with data waiting also counts as
    // rendering.
    return impl_->queuedSeconds() > 0 ? AVQueuedSampleBufferRenderingStatus::rendering
                                      : AVQueuedSampleBufferRenderingStatus::unknown;
}

std::optional<NSError> AVSampleBufferAudioRenderer::error() const {
    return impl_->error;
}
float AVSampleBufferAudioRenderer::volume() const {
    return impl_->volume;
}
void AVSampleBufferAudioRenderer::setVolume(float volume) {
    impl_->volume = std::clamp(volume, 0.0f, 1.0f);
}
bool AVSampleBufferAudioRenderer::isMuted() const {
    return impl_->muted;
}
void AVSampleBufferAudioRenderer::setIsMuted(bool muted) {
    impl_->muted = muted;
}
AVAudioTimePitchAlgorithm AVSampleBufferAudioRenderer::audioTimePitchAlgorithm() const {
    return impl_->pitchAlgorithm;
}
void AVSampleBufferAudioRenderer::setAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithm algorithm) {
    impl_->pitchAlgorithm = algorithm;
}
AVAudioSpatializationFormats AVSampleBufferAudioRenderer::allowedAudioSpatializationFormats() const {
    return impl_->spatialization;
}
void AVSampleBufferAudioRenderer::setAllowedAudioSpatializationFormats(AVAudioSpatializationFormats formats) {
    impl_->spatialization = formats;
}

void AVSampleBufferAudioRenderer::enqueue(const CMSampleBufferRef& buffer) {
    impl_->enqueue(buffer);
}
void AVSampleBufferAudioRenderer::flush() {
    impl_->flush();
}

bool AVSampleBufferAudioRenderer::isReadyForMoreMediaData() const {
    // A failed renderer stays ready, so a feeder that waits for it goes on through its data
    // instead of stalling; enqueue discards what it gets.
    return impl_->failed || impl_->queuedSeconds() < kReadyBelow;
}

bool AVSampleBufferAudioRenderer::hasSufficientMediaDataForReliablePlaybackStart() const {
    // Needs 0.1 seconds, or 4800 frames, in the queue. It stays false for a failed renderer, so a
    // start that waits only for this would never come.
    return !impl_->failed && impl_->queuedSeconds() >= kSufficientAbove;
}

void AVSampleBufferAudioRenderer::requestMediaDataWhenReady(std::shared_ptr<DispatchQueue> queue,
                                                            std::function<void()> block) {
    impl_->requester->start(std::move(queue), std::move(block));
}

void AVSampleBufferAudioRenderer::stopRequestingMediaData() {
    impl_->requester->stop();
}
double AVSampleBufferAudioRenderer::queuedDuration() const {
    // Leaves out audio that the tempo filter has already taken in.
    return impl_->queuedSeconds();
}
std::shared_ptr<CMClock> AVSampleBufferAudioRenderer::deviceClock() const {
    // Null when the device could not be opened.
    return impl_->clock;
}
int AVSampleBufferAudioRenderer::outputSampleRate() const {
    return kDeviceRate;
}
int AVSampleBufferAudioRenderer::outputChannelCount() const {
    return impl_->channels;
}
int AVSampleBufferAudioRenderer::droppedBufferCount() const {
    // Counts whole buffers refused by enqueue, not frames that render skipped for being late.
    return impl_->dropped;
}

void AVSampleBufferAudioRenderer::setPlaybackObserver(std::function<void(const PlayedAudio&)> observer) {
    // Waits for an observer call in progress, so once this returns the previous observer is not
    // called again.
    std::lock_guard lock(impl_->observerMutex);
    impl_->observer = std::move(observer);
}

void AVSampleBufferAudioRenderer::attachTimebase(std::weak_ptr<CMTimebase> timebase) {
    std::lock_guard lock(impl_->queueMutex);
    impl_->timebase = std::move(timebase);
}

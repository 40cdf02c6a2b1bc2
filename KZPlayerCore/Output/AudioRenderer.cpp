#include "KZPlayerCore/Output/AudioRenderer.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Decode/AudioFrame.h"
#include "KZPlayerCore/Player/AudioVideoRenderSourceDelegate.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/AVFoundation/CMTimebase.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Audio frames follow each other without gaps; a frame this much before the end of what was
// queued starts the media over.
constexpr double kBackwardTolerance = 0.01;
// A held frame this close to the clock belongs to the pass the clock is in.
constexpr double kNearClock = 0.1;
// What the audio device plays in one run (at most): the clock reads this much before the end
// of the audio when its last samples leave the queue, and it is the longest wait until the
// device next takes samples.
constexpr double kDeviceRun = 0.03;

double secondsOf(const CMTime& time) {
    return time.seconds();
}

// Where a frame's audio ends, in seconds.
double endOf(const AudioFrame& frame) {
    double start = secondsOf(AudioRenderer::presentationTime(frame));
    const auto& format = frame.audioFormat();
    if (!format || format->sampleRate() <= 0) return start;
    return start + static_cast<double>(frame.samplePerFrame) / format->sampleRate();
}

} // namespace

std::shared_ptr<AudioRenderer>
AudioRenderer::make(std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer) {
    return std::make_shared<AudioRenderer>(PrivateKey(), std::move(synchronizer));
}

AudioRenderer::AudioRenderer(PrivateKey, std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer)
    : serializationQueue_(DispatchQueue::make("serialization.queue.audio", DispatchQueue::Attributes::serial,
                                              DispatchQoS::userInteractive)),
      renderer_(AVSampleBufferAudioRenderer::make()), synchronizer_(std::move(synchronizer)) {
    if (synchronizer_) {
        synchronizer_->addRenderer(renderer_);
        // A rate change takes effect at once.
        synchronizer_->setDelaysRateChangeUntilHasSufficientMediaData(false);
    }
    renderer_->setAllowedAudioSpatializationFormats(AVAudioSpatializationFormats::monoStereoAndMultichannel);
    // Rates other than 1 keep the pitch.
    renderer_->setAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithm::timeDomain);
}

AudioRenderer::~AudioRenderer() {
    renderer_->stopRequestingMediaData();
}

std::weak_ptr<AudioVideoRenderSourceDelegate> AudioRenderer::renderSource() const {
    std::lock_guard lock(mutex_);
    return renderSource_;
}

void AudioRenderer::setRenderSource(std::weak_ptr<AudioVideoRenderSourceDelegate> source) {
    std::lock_guard lock(mutex_);
    renderSource_ = source.lock();
}

std::shared_ptr<AudioVideoRenderSourceDelegate> AudioRenderer::source() const {
    std::lock_guard lock(mutex_);
    return renderSource_;
}

std::shared_ptr<AVSampleBufferRenderSynchronizer> AudioRenderer::synchronizer() const {
    std::lock_guard lock(mutex_);
    return synchronizer_;
}

void AudioRenderer::setSynchronizer(std::shared_ptr<AVSampleBufferRenderSynchronizer> synchronizer) {
    std::lock_guard lock(mutex_);
    synchronizer_ = std::move(synchronizer);
}

CMTime AudioRenderer::presentationTime(const AudioFrame& frame) {
    AVRational tb = frame.timebase();
    return CMTime::make(frame.timestamp() * tb.num, tb.den);
}

void AudioRenderer::setPlaybackRate(float rate) {
    playbackRate_ = rate;
    auto sync = synchronizer();
    // Under the lock: the feed stops the clock for a moment when it moves it to a new pass.
    std::lock_guard lock(mutex_);
    if (sync && sync->rate() != 0) sync->setRate(rate);
}

void AudioRenderer::prepare(const AVAudioFormat& format) {
    KZLogger::info("Setting preferred output channel count to " + std::to_string(format.channelCount()),
                   __FILE__, "prepare(with:)", __LINE__);
    // Linux has nothing to negotiate; a refusal changes nothing audible.
    (void)AVAudioSession::sharedInstance()->setPreferredOutputNumberOfChannels(
        static_cast<int>(format.channelCount()));
}

void AudioRenderer::pause() {
    KZLogger::info("[AO]: PAUSE");
    if (auto sync = synchronizer()) {
        // Under the lock: the feed stops the clock for a moment when it moves it to a new
        // pass, and would set it going again after this pause.
        std::lock_guard lock(mutex_);
        sync->setRate(0);
    }
    renderer_->stopRequestingMediaData();
}

void AudioRenderer::flush() {
    KZLogger::info("[AO]: FLUSH");
    // Under the lock, so that a feed still running on the queue cannot queue what it pulled
    // before the flush after it.
    std::lock_guard lock(mutex_);
    ++flushes_;
    renderer_->flush();
    // A frame held for the old position belongs to what was just flushed.
    pendingFrame_.reset();
    queuedUpTo_.reset();
    holdClock_.reset();
    queuedRate_.reset();
    stampedUpTo_.reset();
    followingSamples_ = false;
}

std::shared_ptr<AudioFrame>
AudioRenderer::nextFrame(const std::shared_ptr<AudioVideoRenderSourceDelegate>& source, uint64_t* generation) {
    {
        std::lock_guard lock(mutex_);
        if (generation) *generation = flushes_;
        if (pendingFrame_) return std::move(pendingFrame_);
    }
    return source ? source->getAudioOutputRender() : nullptr;
}

void AudioRenderer::play() {
    KZLogger::info("[AO]: PLAY");
    auto sync = synchronizer();
    if (!sync) return;
    // On the feed's queue: a feed already running (the engine plays again at a loop) pulls from
    // the same source, and the frame taken here to time the clock must not be pulled from under
    // it, amid a buffer it is filling.
    serializationQueue_->sync([&] {
        CMTime start = sync->currentTime();
        bool holding;
        {
            std::lock_guard lock(mutex_);
            holding = holdClock_.has_value();
        }
        // While a new pass waits for the previous one to play out (a loop), the clock runs on:
        // the feed moves it back to the new pass once that audio has been heard, right before
        // it queues the pass's first samples.
        if (!holding && !renderer_->hasSufficientMediaDataForReliablePlaybackStart()) {
            std::optional<double> begin;
            {
                std::lock_guard lock(mutex_);
                begin = std::exchange(startAt_, std::nullopt);
            }
            if (auto frame = nextFrame(source())) {
                double at = secondsOf(presentationTime(*frame));
                auto src = source();
                // A seek into a gap of the timestamps starts at the first frame after it.
                bool acrossGap = begin && *begin < at && src && src->skipsGap(*begin, at);
                std::lock_guard lock(mutex_);
                bool goesBack = queuedUpTo_ && at < *queuedUpTo_ - kBackwardTolerance;
                if (goesBack) {
                    holdClock_ = secondsOf(start);
                } else {
                    // From the item's start, not from a later first sample: the pictures
                    // before it would all be late and shown at once. The device plays silence
                    // until the sample is due.
                    start = begin && *begin < at && !acrossGap ? CMTimeMakeWithSeconds(*begin)
                                                               : presentationTime(*frame);
                    queuedUpTo_.reset();
                }
                // Keep the frame: it is the first to be played.
                pendingFrame_ = std::move(frame);
            } else if (begin) {
                start = CMTimeMakeWithSeconds(*begin);
            }
        }
        sync->setRate(playbackRate_, start);
    });
    std::weak_ptr<AudioRenderer> weakSelf = weak_from_this();
    renderer_->requestMediaDataWhenReady(serializationQueue_, [weakSelf] {
        if (auto self = weakSelf.lock()) self->feedRenderer();
    });
}

void AudioRenderer::startClockAt(CMTime time) {
    std::lock_guard lock(mutex_);
    if (time.isValid()) startAt_ = secondsOf(time);
}

void AudioRenderer::resetSynchronizer(const std::shared_ptr<KZPlayerItem>&) {
    auto sync = synchronizer();
    auto src = source();
    if (!sync || !src) return;
    auto frame = nextFrame(src);
    if (!frame) return;
    sync->setRate(playbackRate_, presentationTime(*frame));
    std::lock_guard lock(mutex_);
    pendingFrame_ = std::move(frame);
    queuedUpTo_.reset();
    holdClock_.reset();
}

bool AudioRenderer::passMayStart(AVSampleBufferRenderSynchronizer& sync,
                                 const AudioVideoRenderSourceDelegate& src, const AudioFrame& frame,
                                 uint64_t generation, bool& retime) {
    retime = false;
    CMTime at = presentationTime(frame);
    double start = secondsOf(at);
    std::optional<double> held, end, queued;
    {
        std::lock_guard lock(mutex_);
        if (flushes_ != generation) return true;
        queued = queuedUpTo_;
    }
    // Past a gap of the timestamps the frame is held like a new pass: once the audio before
    // the gap has been heard, the clock goes on from this frame rather than waiting out the gap.
    bool acrossGap = queued && start > *queued + kNearClock && src.skipsGap(*queued, start);
    // The first samples since a start or a seek may lie past a gap from the clock: a seek into
    // the gap made while playing set the clock there before any frame had come. The clock goes
    // on from these samples rather than waiting the gap out.
    const double clock = secondsOf(sync.currentTime());
    const bool startsPastGap = !queued && start > clock + kNearClock && src.skipsGap(clock, start);
    {
        std::lock_guard lock(mutex_);
        // Flushed meanwhile: the caller drops the frame.
        if (flushes_ != generation) return true;
        if (!holdClock_) {
            if (!queuedUpTo_ && startsPastGap) retime = true;
            if (!queuedUpTo_ || (start >= *queuedUpTo_ - kBackwardTolerance && !acrossGap)) return true;
            holdClock_ = secondsOf(sync.currentTime());
        }
        held = holdClock_;
        end = queuedUpTo_;
    }
    double now = secondsOf(sync.currentTime());
    std::lock_guard lock(mutex_);
    if (flushes_ != generation) return true;
    if (*held > start + kNearClock && now <= start + kNearClock) {
        // The clock was moved back to the new pass since the frame was held: what is left of
        // the previous pass would wait a whole pass and hold it up. A clock that was near the
        // new pass's start all along is still in the previous pass (a short one), whose
        // audio must be heard first.
        renderer_->flush();
    } else if (renderer_->queuedDuration() > 0 || (end && now < *end - kDeviceRun)) {
        // Not yet heard to its end (a renderer without a device holds nothing, so the clock
        // decides).
        return false;
    } else {
        // The previous pass has been heard: the clock starts the new one as its first samples
        // are queued.
        retime = true;
    }
    holdClock_.reset();
    queuedUpTo_.reset();
    return true;
}

void AudioRenderer::followSamples(AudioFrame& frame, uint64_t generation) {
    const auto& format = frame.audioFormat();
    double rate = format ? format->sampleRate() : 0;
    double at = secondsOf(presentationTime(frame));
    std::lock_guard lock(mutex_);
    if (flushes_ != generation) return;
    // Judged on the timestamps as they came: the frames follow each other there too, only
    // at another pace.
    bool goesOn = queuedUpTo_ && stampedUpTo_ && std::fabs(at - *stampedUpTo_) < kNearClock;
    // After a change of the sample rate the container's timestamps may run on at the old
    // rate's pace (FFmpeg times raw AAC so): placed at them, each buffer left a gap and the
    // device's converter started afresh, cutting the sound. Until the next jump the sound
    // follows its samples, each buffer going on where the last one ended.
    if (goesOn && queuedRate_ && rate != *queuedRate_) followingSamples_ = true;
    if (!goesOn) followingSamples_ = false;
    queuedRate_ = rate;
    stampedUpTo_ = rate > 0 ? at + frame.samplePerFrame / rate : at;
    if (!followingSamples_) return;
    AVRational tb = frame.timebase();
    if (tb.num <= 0 || tb.den <= 0) return;
    frame.setTimestamp(std::llround(*queuedUpTo_ * tb.den / tb.num));
}

bool AudioRenderer::hasPendingMedia() const {
    if (feeding_.load() || renderer_->queuedDuration() > 0) return true;
    std::lock_guard lock(mutex_);
    return pendingFrame_ != nullptr;
}

void AudioRenderer::feedRenderer() {
    if (!renderer_->isReadyForMoreMediaData()) return;
    // The source may report its end from inside this feed, before what it took is enqueued.
    feeding_.store(true);
    struct Fed {
        std::atomic<bool>& flag;
        ~Fed() { flag.store(false); }
    } fed{feeding_};
    while (renderer_->isReadyForMoreMediaData()) {
        auto sync = synchronizer();
        if (!sync || sync->rate() == 0) return;
        auto src = source();
        if (!src) return;
        uint64_t generation = 0;
        auto first = nextFrame(src, &generation);
        if (!first) return;
        bool retime = false;
        if (!passMayStart(*sync, *src, *first, generation, retime)) {
            std::lock_guard lock(mutex_);
            if (flushes_ == generation) pendingFrame_ = std::move(first);
            return;
        }
        // A renderer without a device (another one of the process holds the only one) drops
        // what it is given and is always ready: taken as fast as decoded, the audio ran far
        // ahead of the clock, and the next play from a buffering stand started the clock at
        // that audio, a minute on. Without a device each frame is taken when the clock comes to it.
        bool silent = renderer_->status() == AVQueuedSampleBufferRenderingStatus::failed;
        if (silent && !retime && secondsOf(presentationTime(*first)) > secondsOf(sync->currentTime()) + kDeviceRun) {
            std::lock_guard lock(mutex_);
            if (flushes_ == generation) pendingFrame_ = std::move(first);
            return;
        }

        std::vector<std::shared_ptr<AudioFrame>> frames{first};
        const auto& format = first->audioFormat();
        if (!silent && first->samplePerFrame > 0 && format) {
            // About half a second per buffer: (frames per second ÷ 2) − 1 more pulls.
            uint32_t perSecond = static_cast<uint32_t>(format->sampleRate()) / first->samplePerFrame;
            if (perSecond >= 4) {
                double end = endOf(*first);
                for (uint32_t i = 0; i < perSecond / 2 - 1; ++i) {
                    auto more = src->getAudioOutputRender();
                    if (!more) continue;
                    double moreAt = secondsOf(presentationTime(*more));
                    if (!more->audioFormat() || !(*more->audioFormat() == *format) ||
                        moreAt < end - kBackwardTolerance ||
                        (moreAt > end + kNearClock && src->skipsGap(end, moreAt))) {
                        // A new format cannot share a buffer with the old one, nor a new pass
                        // of the media (or what follows a gap in its timestamps) with the end
                        // of the previous one: it starts the next.
                        std::lock_guard lock(mutex_);
                        if (flushes_ == generation) pendingFrame_ = std::move(more);
                        break;
                    }
                    end = endOf(*more);
                    frames.push_back(std::move(more));
                }
            }
        }
        auto merged = frames.size() > 1 ? std::make_shared<AudioFrame>(frames) : first;
        if (!retime) followSamples(*merged, generation);
        auto buffer = merged->toSampleBuffer();
        {
            std::lock_guard lock(mutex_);
            // Pulled before a flush: it belongs to the old position.
            if (flushes_ != generation) return;
            if (retime) {
                // The device is amid a run and takes these samples only with its next one;
                // the clock must not reach them before then, or they are late and dropped.
                // So it is set up to one run before them, and the device plays silence until
                // they are due. Set only now that they are ready: a clock set while the
                // buffer was being filled would have run on meanwhile. It stands still while
                // the device takes the buffer in (a conversion that a loaded machine can make
                // slower than the lead), and runs from there once the samples are queued.
                double rate = sync->rate();
                double lead = kDeviceRun * (rate > 0 ? rate : double(playbackRate_));
                CMTime start = CMTimeMakeWithSeconds(secondsOf(presentationTime(*first)) - lead);
                sync->setRate(0, start);
                if (buffer) renderer_->enqueue(buffer);
                sync->setRate(rate, start);
            } else if (buffer) {
                renderer_->enqueue(buffer);
            }
            queuedUpTo_ = endOf(*merged);
        }
        if (buffer) {
            auto session = AVAudioSession::sharedInstance();
            int channels = format ? static_cast<int>(format->channelCount()) : 0;
            if (channels > 0 && channels != session->preferredOutputNumberOfChannels())
                (void)session->setPreferredOutputNumberOfChannels(channels);
        }
        src->setAudio(presentationTime(*merged), merged->position());
    }
}

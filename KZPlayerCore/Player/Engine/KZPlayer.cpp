#include "KZPlayerCore/Player/Engine/KZPlayer.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Output/AudioRenderer.h"
#include "KZPlayerCore/Output/VideoFrame.h"
#include "KZPlayerCore/Output/VideoRenderView.h"
#include "KZPlayerCore/Player/BufferingState.h"
#include "KZPlayerCore/Player/Engine/RouteChangeReason.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/KZPlayerItem.h"
#include "KZPlayerCore/Player/MediaPlayerDelegate.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/AVFoundation/AVFoundationError.h"
#include "Platform/AVFoundation/AVSampleBufferDisplayLayer.h"
#include "Platform/AVFoundation/AVSampleBufferRenderSynchronizer.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

// How often the end of the media looks whether the outputs have presented their last frames.
constexpr double kDrainCheckInterval = 0.02;

CMTime timeFromSeconds(double seconds) {
    return CMTime::make(static_cast<int64_t>(std::llround(seconds * 1000000.0)), 1000000);
}

// The buffering percentage of a measurement: NaN is 0, infinities 100, else truncated and capped.
int progressPercent(double progress) {
    if (std::isnan(progress)) return 0;
    if (std::isinf(progress)) return 100;
    double truncated = std::trunc(progress);
    if (truncated > 100) return 100;
    return static_cast<int>(truncated);
}

std::string objectDescription(const void* object) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "<KZPlayer: %p>", object);
    return buffer;
}

}  // namespace

std::shared_ptr<KZPlayer> KZPlayer::make(const URL& url, std::shared_ptr<KZOptions> options) {
    auto player = std::make_shared<KZPlayer>(PrivateKey{}, url, std::move(options));
    player->item_->setDelegate(player->weak_from_this());
    player->setupAudioSession();
    std::weak_ptr<KZPlayer> weak = player;
    auto center = NotificationCenter::defaultCenter();
    player->routeChangeObserver_ =
        ObserverGuard(center, center->addObserver(AVAudioSessionRouteChangeNotification,
                                                  AVAudioSession::sharedInstance(), nullptr,
                                                  [weak](const Notification& notification) {
                                                      if (auto self = weak.lock())
                                                          self->audioRouteChange(notification);
                                                  }));
    return player;
}

KZPlayer::KZPlayer(PrivateKey, const URL& url, std::shared_ptr<KZOptions> options)
    : options_(std::move(options)) {
    item_ = KZPlayerItem::make(url, options_);
    auto audio = AudioRenderer::make(item_->synchronizer());
    ao_ = audio;
    auto video = VideoRenderView::make(options_, audio->synchronizer());
    // The view is made under a live synchronizer, which is the one case where it cannot fail.
    if (!video) KZLogger::fault("video output: " + video.error().localizedDescription());
    vo_ = video.value();
    ao_->setRenderSource(item_);
    vo_->setRenderSource(item_);
}

KZPlayer::~KZPlayer() {
    (void)AVAudioSession::sharedInstance()->setPreferredOutputNumberOfChannels(2);
    if (item_) {
        item_->setDelegate({});
        item_->shutdown();
    }
}

void KZPlayer::setupAudioSession() {
    auto session = AVAudioSession::sharedInstance();
    Status status = session->setCategory(AVAudioSession::CategoryPlayback);
    if (!status) status = session->setMode(AVAudioSession::ModeMoviePlayback);
    if (!status) status = session->setActive(true);
    if (status)
        KZLogger::error("[AVAudioSession] setup error: " + status->localizedDescription(), __FILE__,
                        "setupAudioSession()", __LINE__);
}

// MARK: - Reports

void KZPlayer::report(std::function<void(MediaPlayerDelegate&, const std::shared_ptr<KZPlayer>&)> report,
                      bool holdWeakly) {
    std::weak_ptr<KZPlayer> weak = weak_from_this();
    std::shared_ptr<KZPlayer> strong = holdWeakly ? nullptr : shared_from_this();
    DispatchQueue::main()->async([weak, strong, report = std::move(report)] {
        auto self = strong ? strong : weak.lock();
        if (!self) return;
        auto delegate = self->delegate_.lock();
        if (!delegate) return;
        report(*delegate, self);
    });
}

void KZPlayer::scheduleBuffering(int progress) {
    report([progress](MediaPlayerDelegate& d, const std::shared_ptr<KZPlayer>& p) { d.changeBuffering(p, progress); },
           false);
    bufferingProgress_ = progress;
}

void KZPlayer::setPlaybackState(MediaPlaybackState state) {
    if (playbackState_.exchange(state) == state) return;
    report([](MediaPlayerDelegate& d, const std::shared_ptr<KZPlayer>& p) { d.changePlaybackState(p); }, true);
    updateOutputsPlayState();
    if (state == MediaPlaybackState::finished && !finishReported_.exchange(true))
        report([](MediaPlayerDelegate& d, const std::shared_ptr<KZPlayer>& p) { d.finish(p, std::nullopt); }, true);
}

void KZPlayer::setLoadState(MediaLoadState state) {
    if (loadState_.exchange(state) == state) return;
    updateOutputsPlayState();
}

void KZPlayer::updateOutputsPlayState() {
    auto audio = audioOutput();
    if (playbackState() == MediaPlaybackState::playing && loadState() == MediaLoadState::playable) {
        audio->play();
        vo_->play();
    } else {
        audio->pause();
        vo_->pause();
    }
    report([](MediaPlayerDelegate& d, const std::shared_ptr<KZPlayer>& p) { d.changedLoadState(p); }, false);
}

// MARK: - MediaPlayback

double KZPlayer::duration() const { return item()->duration(); }
int64_t KZPlayer::fileSize() const { return item()->fileSize(); }
CGSize KZPlayer::naturalSize() const { return item()->naturalSize(); }
std::vector<Chapter> KZPlayer::chapters() const { return item()->chapters(); }
double KZPlayer::playheadTime() const { return item()->currentPlaybackTime(); }

void KZPlayer::prepareToPlay() {
    ++endGeneration_;
    ended_ = false;
    finishReported_ = false;
    awaitingReady_ = true;
    quietReopen_ = false;
    auto opts = options();
    opts->timeMetrics.modify([](KZOptions::TimeMetrics& m) { m.prepareTime = Clock::currentTime(); });
    item()->prepareToPlay();
    scheduleBuffering(0);
}

void KZPlayer::play() {
    // The item closed at its end: starting the clock alone would run it on past the end.
    if (ended_.load()) {
        playAgainFromTheStart();
        return;
    }
    setPlaybackState(MediaPlaybackState::playing);
}

void KZPlayer::playAgainFromTheStart() {
    prepareToPlay();
    // From the start, not from a start position the options may give.
    std::weak_ptr<KZPlayer> weak = weak_from_this();
    seek(0, [weak](bool landed) {
        if (auto self = weak.lock(); self && landed) self->setPlaybackState(MediaPlaybackState::playing);
    });
}
void KZPlayer::pause() { setPlaybackState(MediaPlaybackState::paused); }

void KZPlayer::seek(double time, std::function<void(bool)> completion) {
    uint64_t generation = ++endGeneration_;
    const MediaPlaybackState before = playbackState();
    auto current = item();
    bool reopened = closedAtItsEnd(*current, before);
    if (reopened) generation = reopenForSeek(*current);
    setPlaybackState(MediaPlaybackState::seeking);
    scheduleBuffering(0);
    double target = std::max(0.0, time);
    // An unknown duration (0: live or not yet opened) sets no upper bound.
    double length = current->duration();
    if (length > 0 && target > length) target = length;
    seekItem(current, target, before, generation, !reopened, std::move(completion));
}

bool KZPlayer::closedAtItsEnd(const KZPlayerItem& item, MediaPlaybackState before) const {
    // The item closes at its end while the outputs still play its last moments; after the
    // finish the play has ended, and before it a shutdown or a new open closed it.
    return (ended_.load() || item.state() == KZPlayerItemState::closed) &&
           before != MediaPlaybackState::idle && before != MediaPlaybackState::stopped &&
           before != MediaPlaybackState::finished;
}

uint64_t KZPlayer::reopenForSeek(KZPlayerItem& item) {
    KZLogger::info("Seek after the media was read to its end: opening it again");
    ended_ = false;
    finishReported_ = false;
    // The delegate has heard readyToPlay for this media already.
    quietReopen_ = true;
    item.prepareToPlay();
    // An end reported before this open, and the finish it waits for, are of the closed media.
    return ++endGeneration_;
}

void KZPlayer::seekItem(const std::shared_ptr<KZPlayerItem>& current, double target,
                        MediaPlaybackState before, uint64_t generation, bool mayReopen,
                        std::function<void(bool)> completion) {
    std::weak_ptr<KZPlayer> weak = weak_from_this();
    std::weak_ptr<KZPlayerItem> seekedItem = current;
    current->seek(target, [weak, seekedItem, target, before, generation, mayReopen,
                           completion = std::move(completion)](bool finished) mutable {
        auto self = weak.lock();
        // The caller hears of every seek, also when the engine went away meanwhile.
        if (!self) {
            if (completion) completion(false);
            return;
        }
        auto item = seekedItem.lock();
        // A seek of an item that replace() has since dropped did not move this engine's media.
        if (finished && item && item == self->item()) {
            auto audio = self->audioOutput();
            audio->flush();
            self->vo_->flush();
            self->pictureBeforeSeek_ = self->vo_->videoFrame();
            self->seekPictureDue_ = true;
            const CMTime landing = timeFromSeconds(item->startTime().seconds() + target);
            if (auto synchronizer = item->synchronizer())
                synchronizer->setRate(synchronizer->rate(), landing);
            audio->startClockAt(landing);
        } else {
            finished = false;
            bool latest = self->endGeneration_.load() == generation;
            // Asked just as the item closed at its end: it is opened again and the seek made there.
            if (mayReopen && latest && item && item == self->item() &&
                self->playbackState() == MediaPlaybackState::seeking && self->closedAtItsEnd(*item, before)) {
                uint64_t reopened = self->reopenForSeek(*item);
                self->seekItem(item, target, before, reopened, false, std::move(completion));
                return;
            }
            // Refused (an input that cannot go back, media that ended and closed meanwhile),
            // and no later seek, open or shutdown since: the play goes on as it was before, to
            // its end (the outputs still hold its last moments), and finishes once.
            if (item && item == self->item() && (latest || item->state() == KZPlayerItemState::closed) &&
                before != MediaPlaybackState::seeking && before != MediaPlaybackState::stopped &&
                self->playbackState() == MediaPlaybackState::seeking) {
                self->setPlaybackState(before);
                if (self->ended_.load()) self->finishWhenOutputsDrain(self->endGeneration_.load());
            }
        }
        if (completion) completion(finished);
    });
}

void KZPlayer::shutdown() {
    KZLogger::info("shutdown " + objectDescription(this), __FILE__, "shutdown()", __LINE__);
    ++endGeneration_;
    ++shutdownCount_;
    awaitingReady_ = false;
    setPlaybackState(MediaPlaybackState::stopped);
    setLoadState(MediaLoadState::idle);
    isReadyToPlay_ = false;
    loopCount_ = 0;
    auto current = item();
    current->setDelegate({});
    current->shutdown();
    vo_->invalidate();
    options()->timeMetrics.modify([](KZOptions::TimeMetrics& m) {
        KZOptions::TimeMetrics reset;
        reset.openningInputTime = m.openningInputTime;
        m = reset;
    });
}

void KZPlayer::replace(const URL& url, std::shared_ptr<KZOptions> options) {
    KZLogger::info("replace " + url.absoluteString(), __FILE__, "replace(url:options:)",
                   __LINE__);
    shutdown();
    auto old = item();
    old->setDelegate({});
    audioOutput()->flush();
    vo_->flush();

    // The old output gives up its audio device before the new one opens one: an audio driver
    // with a single device (SDL's dummy driver among them) refuses a second.
    if (auto oldAudio = std::dynamic_pointer_cast<AudioRenderer>(audioOutput())) {
        if (auto synchronizer = old->synchronizer()) synchronizer->removeRenderer(oldAudio->renderer());
        oldAudio->setRenderSource({});
        // A feed that was running when shutdown() paused the output ends first (its source is
        // closed, so it ends at once); afterwards nothing but this engine holds the output.
        oldAudio->serializationQueue()->sync([] {});
    }
    {
        std::lock_guard lock(mutex_);
        ao_.reset();
    }

    auto newItem = KZPlayerItem::make(url, options);
    auto audio = AudioRenderer::make(newItem->synchronizer());
    audio->resetSynchronizer(newItem);
    {
        std::lock_guard lock(mutex_);
        options_ = std::move(options);
        item_ = newItem;
        ao_ = audio;
    }
    ended_ = false;
    finishReported_ = false;
    if (auto layer = vo_->displayLayer(); layer && newItem->synchronizer())
        layer->setControlTimebase(newItem->synchronizer()->timebase());
    audio->setRenderSource(newItem);
    vo_->setRenderSource(newItem);
    newItem->setDelegate(weak_from_this());
}

// MARK: - MediaPlayerProtocol

std::weak_ptr<MediaPlayerDelegate> KZPlayer::delegate() const { return delegate_; }
void KZPlayer::setDelegate(std::weak_ptr<MediaPlayerDelegate> delegate) { delegate_ = std::move(delegate); }
std::shared_ptr<VideoOutput> KZPlayer::view() const { return vo_; }
CMTimeRange KZPlayer::timeRange() const { return item()->timeRange(); }

bool KZPlayer::seekable() const { return item()->seekable(); }

bool KZPlayer::isMuted() const { return audioOutput()->isMuted(); }
void KZPlayer::setIsMuted(bool muted) { audioOutput()->setIsMuted(muted); }

std::shared_ptr<EmbedSubtitleDataSource> KZPlayer::subtitleDataSource() const {
    return std::const_pointer_cast<KZPlayer>(shared_from_this());
}

void KZPlayer::setPlaybackRate(float rate) {
    playbackRate_ = rate;
    auto audio = audioOutput();
    if (audio->playbackRate() != rate) audio->setPlaybackRate(rate);
}

float KZPlayer::playbackVolume() const { return audioOutput()->volume(); }
void KZPlayer::setPlaybackVolume(float volume) { audioOutput()->setVolume(volume); }
int KZPlayer::contentMode() const { return static_cast<int>(vo_->contentMode); }
void KZPlayer::setContentMode(int mode) { vo_->setContentMode(static_cast<UIViewContentMode>(mode)); }
std::shared_ptr<DynamicInfo> KZPlayer::dynamicInfo() const { return item()->dynamicInfo(); }
ColorRange KZPlayer::colorRange() const { return item()->colorRange(); }
float KZPlayer::refreshRate() const { return item()->refreshRate(); }

void KZPlayer::playerEntersBackground() {}

void KZPlayer::playerEntersForeground() {
    if (!seekable() || duration() <= 0 || !options()->hardwareDecoding.get()) return;
    std::weak_ptr<KZPlayer> weak = weak_from_this();
    seek(playheadTime(), [weak](bool) {
        auto self = weak.lock();
        if (!self) return;
        self->setPlaybackState(MediaPlaybackState::paused);
        self->vo_->entersForeground();
    });
}

void KZPlayer::thumbnailImageAtCurrentTime(std::function<void(std::shared_ptr<CGImage>)> completion) {
    std::shared_ptr<CGImage> image;
    if (auto frame = vo_->videoFrame(); frame && frame->corePixelBuffer && frame->corePixelBuffer->cvPixelBuffer())
        image = frame->corePixelBuffer->cgImage();
    DispatchQueue::main()->async([image, completion = std::move(completion)] {
        if (completion) completion(image);
    });
}

std::vector<std::shared_ptr<StreamType>> KZPlayer::stream(AVMediaType mediaType) const {
    std::vector<std::shared_ptr<StreamType>> result;
    for (const auto& s : item()->streams()) {
        if (!s) continue;
        if (s->mediaType() == mediaType) {
            result.push_back(s);
        } else if (mediaType == AVMEDIA_TYPE_SUBTITLE) {
            if (auto captions = s->embededCloseCaptionStream()) result.push_back(captions);
        }
    }
    return result;
}

void KZPlayer::select(const std::shared_ptr<StreamType>& stream) {
    auto current = item();
    const MediaPlaybackState before = playbackState();
    if (before != MediaPlaybackState::playing && before != MediaPlaybackState::paused) {
        if (current->select(stream)) audioOutput()->flush();
        return;
    }
    if (!current->select(stream, false)) return;
    audioOutput()->flush();
    // The new stream plays from where the play is, through the engine's seek: made by the item
    // alone, the seek emptied the tracks while both outputs ran on, and the picture waited
    // behind the pictures the view still held, for good when the clock passed them first. The
    // engine's seek stands the outputs, empties them at the landing and sets the clock there;
    // the play then goes on as it was.
    std::weak_ptr<KZPlayer> weak = weak_from_this();
    seek(current->currentPlaybackTime(), [weak, before](bool finished) {
        auto self = weak.lock();
        if (self && finished && self->playbackState() == MediaPlaybackState::seeking)
            self->setPlaybackState(before);
    });
}

Result<std::shared_ptr<AVPlaybackCoordinator>> KZPlayer::playbackCoordinator() const {
    return avError(AVError::deviceNotAvailable, "Coordinated playback is not available on this platform");
}

std::vector<std::shared_ptr<SubtitleInfo>> KZPlayer::infos() const {
    std::vector<std::shared_ptr<SubtitleInfo>> result;
    for (const auto& s : stream(AVMEDIA_TYPE_SUBTITLE))
        if (auto media = std::dynamic_pointer_cast<KZMediaStream>(s)) result.push_back(media);
    return result;
}

std::shared_ptr<KZPlayerItem> KZPlayer::item() const {
    std::lock_guard lock(mutex_);
    return item_;
}

std::shared_ptr<KZOptions> KZPlayer::options() const {
    std::lock_guard lock(mutex_);
    return options_;
}

std::shared_ptr<AudioOutput> KZPlayer::audioOutput() const {
    std::lock_guard lock(mutex_);
    return ao_;
}

// MARK: - Item reports

void KZPlayer::itemDidOpen() {
    uint64_t shutdowns = shutdownCount_.load();
    isReadyToPlay_ = true;
    auto opts = options();
    auto current = item();
    opts->timeMetrics.modify([](KZOptions::TimeMetrics& m) { m.sourceReadyTime = Clock::currentTime(); });
    opts->playerDidOpenedItem(current);
    // The clock starts where the item does (its earliest stream, or the start position it
    // seeks to), also when the audio begins later.
    double begin = current->startTime().seconds();
    if (double at = opts->startAtTime.get(); at > 0 && at < current->duration()) begin += at;
    if (auto audio = audioOutput()) audio->startClockAt(timeFromSeconds(begin));

    std::shared_ptr<const AVAudioFormat> format;
    for (const auto& s : stream(AVMEDIA_TYPE_AUDIO)) {
        if (!s->isEnabled()) continue;
        if (auto media = std::dynamic_pointer_cast<KZMediaStream>(s); media && media->channelLayout())
            format = media->channelLayout()->dstAVFFormat();
        break;
    }
    std::weak_ptr<KZPlayer> weak = weak_from_this();
    const bool quiet = quietReopen_.exchange(false);
    DispatchQueue::main()->async([weak, format, shutdowns, quiet] {
        auto self = weak.lock();
        if (!self || self->shutdownCount_.load() != shutdowns) return;
        if (format) self->audioOutput()->prepare(*format);
        self->awaitingReady_ = false;
        // The first picture may have come while the buffering reports waited for this one.
        if (self->loadState() != MediaLoadState::playable && !self->vo_->videoFrame()) self->vo_->readNextFrame();
        if (quiet) return;
        if (auto delegate = self->delegate_.lock()) delegate->readyToPlay(self);
    });
}

void KZPlayer::itemDidFail(const NSError& error) {
    report([error](MediaPlayerDelegate& d, const std::shared_ptr<KZPlayer>& p) { d.finish(p, error); }, false);
}

void KZPlayer::itemDidReachEnd() {
    auto self = shared_from_this();
    const uint64_t generation = endGeneration_.load();
    DispatchQueue::main()->async([self, generation] {
        if (self->options()->isLoopPlay.get()) {
            int count = ++self->loopCount_;
            self->report([count](MediaPlayerDelegate& d,
                                 const std::shared_ptr<KZPlayer>& p) { d.playBack(p, count); },
                         false);
            self->audioOutput()->play();
            self->vo_->play();
        } else {
            // A seek since (which opens the item again) or a new open has moved on from this end.
            if (generation != self->endGeneration_.load() ||
                self->item()->state() != KZPlayerItemState::closed)
                return;
            self->ended_ = true;
            self->finishWhenOutputsDrain(generation);
        }
    });
}

void KZPlayer::finishWhenOutputsDrain(uint64_t generation) {
    if (generation != endGeneration_.load()) return;
    auto audio = audioOutput();
    if ((audio && audio->hasPendingMedia()) || vo_->hasPendingMedia()) {
        // The last pictures and samples are still to come: finishing now would stop both
        // outputs before them.
        std::weak_ptr<KZPlayer> weak = weak_from_this();
        DispatchQueue::main()->asyncAfter(kDrainCheckInterval, [weak, generation] {
            if (auto self = weak.lock()) self->finishWhenOutputsDrain(generation);
        });
        return;
    }
    setPlaybackState(MediaPlaybackState::finished);
}

void KZPlayer::itemDidUpdateBuffering(const BufferingState& b) {
    if (awaitingReady_) return;
    playableTime_ = b.isEndOfFile ? duration() : b.loadedTime + playheadTime();
    showSeekPicture(b);
    int progress = 0;
    if (loadState() == MediaLoadState::playable) {
        if (b.isEndOfFile || b.frameCount != 0 || b.packetCount != 0) return;
        if (options()->preferredForwardBufferDuration.get() == 0) return;
        // The audio device still has what it was given (up to a second and a half), and the
        // pictures of that time wait with it: a stalled input's last second plays first, and a
        // stall's error then comes with nothing left unplayed.
        if (auto audio = audioOutput(); audio && audio->hasPendingMedia()) return;
        setLoadState(MediaLoadState::loading);
        progress = 0;
    } else {
        if (b.isFirstFrame && !vo_->videoFrame()) vo_->readNextFrame();
        if (b.isPlayable) {
            setLoadState(MediaLoadState::playable);
            progress = 100;
        } else {
            progress = progressPercent(b.progress);
        }
    }
    if (playbackState() == MediaPlaybackState::playing) scheduleBuffering(progress);
}

void KZPlayer::showSeekPicture(const BufferingState& b) {
    if (!seekPictureDue_) return;
    // A seek's picture at its target shows once decoded, as the first one does, while the
    // outputs stand: waiting for the buffer (over a slow link a seek made while buffering
    // otherwise showed nothing new until seconds of media had arrived), or paused (a seek from
    // the desktop's media controls, which leaves a paused play paused).
    const bool rendering =
        playbackState() == MediaPlaybackState::playing && loadState() == MediaLoadState::playable;
    if (!rendering && vo_->videoFrame() == pictureBeforeSeek_) vo_->readNextFrame();
    if (rendering || !b.isSeek || vo_->videoFrame() != pictureBeforeSeek_) {
        seekPictureDue_ = false;
        pictureBeforeSeek_.reset();
    }
}

void KZPlayer::audioRouteChange(const Notification& notification) {
    unsigned long reason = 0;
    if (auto it = notification.userInfo.find(AVAudioSessionRouteChangeReasonKey); it != notification.userInfo.end()) {
        if (auto* value = std::any_cast<unsigned long>(&it->second)) reason = *value;
        else if (auto* value = std::any_cast<unsigned int>(&it->second)) reason = *value;
    }
    KZLogger::info("Audio route change: Optional(" + routeChangeReasonText(reason) + ")", __FILE__,
                   "audioRouteChange(notification:)", __LINE__);
    // Posted from any thread: replace() may be between two audio outputs.
    if (auto audio = audioOutput()) audio->flush();
}

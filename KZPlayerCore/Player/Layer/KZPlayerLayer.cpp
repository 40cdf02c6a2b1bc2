/*
 * Runs one engine through opening, playing, seeking, finishing and stopping, and turns its reports
 * into a published state, delegate calls, subtitles and the system's media controls. Commands and
 * engine reports meet in setState(), which starts or suspends the progress timer and tells the
 * delegate later from the main queue; the timer's tick then refreshes cues, times and the reported
 * position. A layer is usable only after finishConstruction(), which needs the shared pointer to
 * exist. Late seek replies are matched against mediaGeneration_, and after stop() the next
 * prepareToPlay() hands the engine its media again.
 */
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"

#include "KZPlayerCore/Core/CurrentLanguage.h"
#include "KZPlayerCore/Core/DynamicInfo.h"
#include "KZPlayerCore/Core/FrameworkSetup.h"
#include "KZPlayerCore/Core/Geometry.h"
#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/KZPictureInPictureProtocol.h"
#include "KZPlayerCore/Player/Layer/KZPictureInPictureController.h"
#include "KZPlayerCore/Player/StreamType.h"
#include "KZPlayerCore/Player/VideoOutput.h"
#include "KZPlayerCore/Subtitles/EmbedSubtitleDataSource.h"
#include "KZPlayerCore/Subtitles/SubtitleManager.h"
#include "KZPlayerCore/Subtitles/SubtitleOverlayView.h"
#include "KZPlayerCore/Core/KZErrorCode.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/CoreMedia/MediaEnd.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.h"
#include "Platform/MediaPlayer/MPRemoteCommandCenter.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationDelegate.h"
#include "Platform/UIKit/UIViewController.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

constexpr double kTickInterval = 1.0 / 24;
// Seconds of play between two reports of the position reached.
constexpr double kPositionReportInterval = 5.0;
// A timer moved this far ahead is suspended (the platform's distant future).
constexpr double kDistantFuture = 64092211200.0;
// Autoresizing: flexible width and flexible height.
constexpr unsigned kFlexibleSize = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
constexpr int kContentModeScaleAspectFit = 1;

void log(void (*sink)(std::string_view, std::string_view, std::string_view, int, const std::any&),
         const std::string& text, const char* function, int line) {
    sink(text, __FILE__, function, line, {});
}

// User-info numbers arrive as whichever integer type the poster used; anything else is ignored.
std::optional<uint64_t> unsignedValue(const std::map<std::string, std::any>& info, const char* key) {
    auto it = info.find(key);
    if (it == info.end()) return std::nullopt;
    const std::any& v = it->second;
    // any_cast matches the stored type exactly and converts nothing, so each width and sign is
    // tried in turn; unsigned long and unsigned long long are distinct types even at the same
    // size. A negative value gives nothing: -1 would otherwise turn into 18446744073709551615.
    if (auto p = std::any_cast<unsigned long>(&v)) return *p;
    if (auto p = std::any_cast<unsigned long long>(&v)) return *p;
    if (auto p = std::any_cast<unsigned>(&v)) return *p;
    if (auto p = std::any_cast<long>(&v); p && *p >= 0) return uint64_t(*p);
    if (auto p = std::any_cast<long long>(&v); p && *p >= 0) return uint64_t(*p);
    if (auto p = std::any_cast<int>(&v); p && *p >= 0) return uint64_t(*p);
    return std::nullopt;
}

// Calls its completion exactly once: with the value given, or with false from the main queue
// when it is dropped uncalled (an engine released before it answered).
class OnceCompletion {
public:
    explicit OnceCompletion(std::function<void(bool)> fn) : fn_(std::move(fn)) {}
    ~OnceCompletion() {
        if (!fn_) return;
        // fn_ is moved into the block because this object is gone when the block runs. Queuing
        // also keeps the answer off whatever thread dropped the last reference.
        DispatchQueue::main()->async([fn = std::move(fn_)] { fn(false); });
    }
    void operator()(bool value) {
        // fn_ is emptied before the call, so a second call, even one made from inside fn, and the
        // destructor find nothing left to run.
        if (auto fn = std::exchange(fn_, nullptr)) fn(value);
    }

private:
    std::function<void(bool)> fn_;
};

} // namespace

// MARK: construction

std::shared_ptr<KZPlayerLayer> KZPlayerLayer::make(const URL& url, std::shared_ptr<KZOptions> options,
                                                   std::weak_ptr<KZPlayerLayerDelegate> delegate) {
    return make(url, std::move(options), std::move(delegate), &KZPlayerLayer::makeDefaultEngine);
}

std::shared_ptr<KZPlayerLayer> KZPlayerLayer::make(const URL& url, std::shared_ptr<KZOptions> options,
                                                   std::weak_ptr<KZPlayerLayerDelegate> delegate,
                                                   EngineFactory makeEngine) {
    struct Made : KZPlayerLayer {
        Made(const URL& url, std::shared_ptr<KZOptions> options,
             std::weak_ptr<KZPlayerLayerDelegate> delegate, const EngineFactory& makeEngine)
            : KZPlayerLayer(url, std::move(options), std::move(delegate), makeEngine) {}
    };
    std::shared_ptr<KZPlayerLayer> layer =
        std::make_shared<Made>(url, std::move(options), std::move(delegate), makeEngine);
    // weak_from_this() is empty until a shared_ptr owns the object, so the timer, observers and
    // command handlers that capture it cannot be set up in the constructor.
    finishConstruction(layer);
    return layer;
}

KZPlayerLayer::KZPlayerLayer(const URL& url, std::shared_ptr<KZOptions> options,
                             std::weak_ptr<KZPlayerLayerDelegate> delegate, const EngineFactory& makeEngine)
    : url_(url) {
    // Every layer checks the FFmpeg it runs with and logs the banner, not only the first.
    checkVersions();
    logCredits();
    options_ = std::move(options);
    delegate_ = std::move(delegate);
    // options_ has to be in place by now, since the engine and the subtitle manager are both built
    // from it. An empty factory falls back to the default engine.
    player_ = makeEngine ? makeEngine(url_, options_) : makeDefaultEngine(url_, options_);
    subManager_ = SubtitleManager::make(url_, options_);
    subtitleViewController_ = UIViewController::make();
    subtitleViewController_->setView(SubtitleOverlayView::make(subManager_));
    subtitleViewController_->view()->setBackgroundColor(UIColor::clear());
}

void KZPlayerLayer::finishConstruction(const std::shared_ptr<KZPlayerLayer>& layer) {
    auto options = layer->options();
    layer->player_->setPlaybackRate(options->defaultPlayRate.get());
    layer->player_->setDelegate(layer);
    layer->player_->setContentMode(options->defaultContentMode.get());
    if (options->isAutoPlay.get()) layer->prepareToPlay();
    // With auto play on, prepareToPlay() has registered already and this call finds both lists
    // filled; with it off, this is the call that registers.
    layer->registerObservations();
    if (auto overlay = std::dynamic_pointer_cast<SubtitleOverlayView>(layer->subtitleViewController_->view()))
        overlay->onResize = [weak = std::weak_ptr<KZPlayerLayer>(layer)] {
            // The layer owns the view through its controller, so a strong capture would keep both
            // alive for good. While paused no tick comes, and without this a resize would leave
            // the cue laid out for the old size.
            auto self = weak.lock();
            if (self && self->player_->playbackState() != MediaPlaybackState::seeking)
                self->updateSubtitleEntries(self->player_->playheadTime());
        };
}

KZPlayerLayer::~KZPlayerLayer() {
    pipPossibleObservation_.cancel();
    // The member is tested instead of calling progressTimer(), which would create a timer in an
    // object already being destroyed.
    if (progressTimer_) progressTimer_->invalidate();
    // Left in the shared centres, dead handlers would answer "failed" beside other screens'.
    removeObservations();
    removeRemoteCommandHandlers();
}

// MARK: fields

std::shared_ptr<KZOptions> KZPlayerLayer::options() const {
    // options_, url_ and urls_ may be used off the main thread, so they are read under this lock
    // and handed out as copies. The options object behind the pointer stays shared.
    std::lock_guard lock(fieldsMutex_);
    return options_;
}

URL KZPlayerLayer::url() const {
    std::lock_guard lock(fieldsMutex_);
    return url_;
}

std::vector<URL> KZPlayerLayer::urls() const {
    std::lock_guard lock(fieldsMutex_);
    return urls_;
}

std::shared_ptr<Timer> KZPlayerLayer::progressTimer() {
    if (!progressTimer_) {
        // Made on first use. The layer owns the timer, so the block holds the layer weakly;
        // otherwise neither would be released. Ticks before the engine is ready do nothing.
        progressTimer_ = Timer::scheduledTimer(kTickInterval, true, [weak = weak_from_this()](const auto&) {
            auto self = weak.lock();
            if (!self || !self->player_ || !self->player_->isReadyToPlay()) return;
            self->play(self->player_->playheadTime());
        });
    }
    return progressTimer_;
}

void KZPlayerLayer::resumeTimer() {
    progressTimer()->setFireDate(Clock::currentTime());
}

void KZPlayerLayer::suspendTimer() {
    progressTimer()->setFireDate(kDistantFuture);
}

// MARK: state

void KZPlayerLayer::setState(KZPlayerState state) {
    // change() runs on a real transition and before state_ is updated, so inside it state_ still
    // holds the old value. Setting the same state again, such as paused twice, skips the timer
    // work and the delegate but still tells the system.
    if (state != state_.get()) change(state);
    state_.set(state);
    publishPlaybackState(state);
}

void KZPlayerLayer::publishPlaybackState(KZPlayerState state) {
    // Only the layer that answers the media commands speaks for the app.
    if (commandTargets_.empty()) return;
    using State = MPNowPlayingPlaybackState;
    State told = State::unknown;
    switch (state) {
    case KZPlayerState::buffering:
    case KZPlayerState::bufferingCompleted: told = State::playing; break;
    case KZPlayerState::readyToPlay:
    case KZPlayerState::paused:
    case KZPlayerState::playFinished:
    case KZPlayerState::error: told = State::paused; break;
    case KZPlayerState::inited:
    case KZPlayerState::preparing: break;
    }
    MPNowPlayingInfoCenter::defaultCenter().setPlaybackState(told);
}

void KZPlayerLayer::change(KZPlayerState state) {
    switch (state) {
    case KZPlayerState::buffering:
    case KZPlayerState::bufferingCompleted:
        resumeTimer();
        break;
    case KZPlayerState::preparing:
    case KZPlayerState::readyToPlay:
    case KZPlayerState::paused:
    case KZPlayerState::playFinished:
    case KZPlayerState::error:
        suspendTimer();
        break;
    case KZPlayerState::inited:
        // What belonged to the former media goes: the buffering count, a remembered seek, and the
        // user's speed and volume. A caller that wants a seek kept must therefore set
        // shouldSeekTo_ after this transition.
        bufferedCount_ = 0;
        shouldSeekTo_ = 0;
        player_->setPlaybackRate(1.0f);
        player_->setPlaybackVolume(1.0f);
        UIApplication::shared().setIdleTimerDisabled(false);
        break;
    }
    // The delegate is called from a later turn of the main queue, so it may give the layer new
    // commands without breaking into a transition. It hears the captured state, which may no
    // longer be the current one.
    DispatchQueue::main()->async([weak = weak_from_this(), state] {
        auto self = weak.lock();
        if (!self) return;
        if (auto delegate = self->delegate_.lock()) delegate->player(self, state);
    });
}

// MARK: the progress tick

void KZPlayerLayer::updateSubtitleEntries(double currentTime) {
    CGSize size = subtitleViewController_->view()->frame().size;
    if (size.width == 0 || size.height == 0) {
        auto view = engineView();
        size = view ? view->frame().size : CGSize{};
    }
    subManager_->displaySize = size;
    CGSize fitted = aspectFitSize(size, player_->naturalSize());
    DispatchQueue::main()->async([weak = std::weak_ptr<SubtitleManager>(subManager_), currentTime, fitted] {
        if (auto manager = weak.lock()) manager->updateEntries(currentTime, fitted);
    });
}

// The work of one tick, not the play command: play() starts the engine, while this overload
// refreshes cues, times and the position report for the time it is given. During a seek the cues
// are left alone, since seek() updates them itself on landing.
void KZPlayerLayer::play(double currentTime) {
    if (player_->playbackState() != MediaPlaybackState::seeking) updateSubtitleEntries(currentTime);
    // The item forgets the length when it closes, on its own thread: read it once.
    if (double length = player_->duration(); length > 0) mediaDuration_ = length;
    if (auto delegate = delegate_.lock())
        delegate->player(shared_from_this(), currentTime, player_->playableTime(), mediaDuration_);
    // play() may have shown buffering before the engine had data; when it then runs with playable
    // data, this ends the buffering without waiting for a load report.
    if (player_->playbackState() == MediaPlaybackState::playing &&
        player_->loadState() == MediaLoadState::playable && state_.get() == KZPlayerState::buffering)
        setState(KZPlayerState::bufferingCompleted);
    if (player_->isPlaying()) updateElapsedTime();
    // The distance counts in both directions: with 60 reported last, 64 waits, while 65, or 55
    // after a jump back, is reported.
    if (player_->isPlaying() && std::fabs(currentTime - reportedPosition_) >= kPositionReportInterval)
        reportPosition();
}

void KZPlayerLayer::reportPosition() {
    // Callers need no checks of their own: an engine that is not ready, a failed or idle layer,
    // and a position that is zero, negative or not finite are dropped, and reportedPosition_ stays
    // as it was.
    if (!player_->isReadyToPlay()) return;
    const auto state = state_.get();
    if (state == KZPlayerState::error || state == KZPlayerState::inited) return;
    const double at = player_->playheadTime();
    if (!std::isfinite(at) || !(at > 0)) return;
    reportedPosition_ = at;
    options()->playerDidReachPosition(at);
}

// MARK: commands

void KZPlayerLayer::play() {
    UIApplication::shared().setIdleTimerDisabled(true);
    // readyToPlay() reads this flag: when the media still has to open, it is what makes playback
    // start by itself later.
    options()->isAutoPlay = true;
    auto current = state_.get();
    if (current == KZPlayerState::error || current == KZPlayerState::inited) prepareToPlay();
    if (player_->isReadyToPlay()) {
        // atEnd_ is tested besides the state because a seek made after the end clears it while the
        // state may stay playFinished. Play then goes on from the sought position instead of
        // returning to 0.
        if (state_.get() == KZPlayerState::playFinished && atEnd_) {
            // The media closes at its end: when the replay seek is refused, open it again.
            auto generation = mediaGeneration_;
            // The generation is compared on refusal, so a late answer for media since replaced
            // cannot reopen the new one.
            player_->seek(0, [weak = weak_from_this(), generation](bool finished) {
                auto self = weak.lock();
                if (!self) return;
                if (finished)
                    self->player_->play();
                else if (generation == self->mediaGeneration_)
                    self->reopenAfterEnd(0);
            });
        } else {
            player_->play();
        }
        resumeTimer();
    }
    // Runs after prepareToPlay() as well, so a play() from inited passes through preparing and,
    // with no data yet, already shows buffering when it returns.
    setState(player_->loadState() == MediaLoadState::playable ? KZPlayerState::bufferingCompleted
                                                              : KZPlayerState::buffering);
}

void KZPlayerLayer::pause() {
    // A failed play has recorded where it got to; the pause that holds it there adds nothing.
    const bool failed = state_.get() == KZPlayerState::error;
    player_->pause();
    suspendTimer();
    setState(KZPlayerState::paused);
    // The state has been overwritten with paused, so reportPosition() could no longer tell a
    // failure by itself; failed was read beforehand for that.
    if (!failed) reportPosition();
    UIApplication::shared().setIdleTimerDisabled(false);
}

void KZPlayerLayer::stop() {
    // Comes first, while this layer's commands are still registered: publishPlaybackState() stays
    // silent without them, and the system would keep showing the last state.
    setState(KZPlayerState::inited);
    if (auto source = player_->subtitleDataSource()) subManager_->removedataSource(source);
    subManager_->setSelectedSubInfo(nullptr);
    subtitleViewController_->view()->removeFromSuperview();
    // Read before shutdown() and before endLength_ is cleared. If the media ended with a length of
    // 100 and the playhead stands at 99.6, playerDidFinished() is given 100.
    double t = player_->playheadTime();
    // Played to its end: the whole of it, though the header may have promised more.
    if (atEnd_ && endLength_ > 0) t = std::max(t, endLength_);
    player_->shutdown();
    engineShutDown_ = true;
    atEnd_ = false;
    endLength_ = 0;
    reportedPosition_ = 0;
    // Seek replies still on their way now carry an old number, so they neither clear atEnd_ nor
    // reopen the media.
    ++mediaGeneration_;
    // Entering inited did the same, but a layer that was inited already skips change(); repeating
    // it gives these fields the same values from every state.
    bufferedCount_ = 0;
    shouldSeekTo_ = 0;
    player_->setPlaybackRate(1.0f);
    player_->setPlaybackVolume(1.0f);
    UIApplication::shared().setIdleTimerDisabled(false);
    if (pipController_) {
        pipController_->setDelegate({});
        pipController_.reset();
    }
    removeObservations();
    MPNowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::nullopt);
    removeRemoteCommandHandlers();
    options()->playerDidFinished(t);
}

void KZPlayerLayer::seek(double time, bool autoPlay, std::function<void(bool)> completion) {
    // After the end the playhead stays where the clock stopped, which says nothing of the
    // closed media: a seek near it must still be made.
    seek(time, autoPlay, std::move(completion), state_.get() == KZPlayerState::playFinished);
}

void KZPlayerLayer::seek(double time, bool autoPlay, std::function<void(bool)> completion, bool exact) {
    // Serves the paths that answer at once. It refers to completion itself, so it must not be used
    // once that has been moved into the engine's callback.
    auto complete = [&completion](bool value) {
        if (completion) completion(value);
    };
    if (!std::isfinite(time)) {
        complete(false);
        return;
    }
    if (player_->isReadyToPlay() && player_->seekable()) {
        // A target less than a second away counts as reached: at 30.0, a seek to 30.6 answers true
        // without moving, and one to 31.0 goes to the engine. exact turns this shortcut off.
        if (!exact && std::fabs(time - player_->playheadTime()) < 1.0) {
            if (autoPlay) play();
            complete(true);
            return;
        }
        // The cues of the old position are taken down at once; updateSubtitleEntries() in the
        // reply brings those of the new one.
        subManager_->setEntries({});
        bool afterEnd = state_.get() == KZPlayerState::playFinished;
        auto generation = mediaGeneration_;
        player_->seek(time, [weak = weak_from_this(), time, autoPlay, afterEnd, generation,
                             completion = std::move(completion)](bool finished) {
            auto self = weak.lock();
            // With the layer gone the completion is destroyed uncalled; seekAsync() wraps its own
            // in OnceCompletion so that it is still answered.
            if (!self) return;
            // Positioned again: a play() from here is no replay from the start.
            if (finished && generation == self->mediaGeneration_) {
                self->atEnd_ = false;
                self->reportPosition();
                // The cue running at the landing point shows now, also while paused, when no
                // progress tick would come.
                self->updateSubtitleEntries(time);
            }
            if (finished && autoPlay) self->play();
            // A seek after the end meets closed media: open it again and land there when ready.
            if (!finished && afterEnd && autoPlay && generation == self->mediaGeneration_)
                self->reopenAfterEnd(time);
            // False is passed even when the media is being reopened for this seek, since the
            // landing then comes later through shouldSeekTo_.
            if (completion) completion(finished);
        });
        return;
    }
    // The engine cannot seek now, so the target is kept: readyToPlay() goes there when isAutoPlay
    // is on. The caller hears false at once, not the later outcome.
    options()->isAutoPlay = autoPlay;
    shouldSeekTo_ = time;
    complete(false);
}

void KZPlayerLayer::seek(double time) {
    seek(time, true, [](bool) {});
}

void KZPlayerLayer::seekAsync(double time, bool autoPlay, std::function<void(bool)> resume) {
    // Held by the queued block and by the seek's completion. If the layer or engine drops them
    // without an answer, the last one to go destroys the object and resume gets false.
    auto once = std::make_shared<OnceCompletion>(std::move(resume));
    DispatchQueue::main()->async([weak = weak_from_this(), time, autoPlay, once]() mutable {
        auto self = weak.lock();
        if (!self) return; // `once` resumes with false as it goes
        self->seek(time, autoPlay, [once](bool finished) { (*once)(finished); });
    });
}

void KZPlayerLayer::seekAsync(double time, std::function<void()> resume) {
    seekAsync(time, true, [resume = std::move(resume)](bool) {
        if (resume) resume();
    });
}

void KZPlayerLayer::prepareToPlay() {
    // A layer used again after stop() hears its notifications and commands again.
    registerObservations();
    // A shut-down engine has let its media go (item detached, video output invalidated):
    // preparing it again would never become ready, so it gets the current media anew.
    if (engineShutDown_) {
        engineShutDown_ = false;
        player_->replace(url(), options());
    }
    setState(KZPlayerState::preparing);
    // Opens the start-up measurement: with the count at 0, the first playable report in
    // changedLoadState() goes out as buffering 0, lasting from here.
    startTime_ = Clock::currentTime();
    mediaDuration_ = 0;
    bufferedCount_ = 0;
    player_->prepareToPlay();
    player_->play();
}

void KZPlayerLayer::reopenAfterEnd(double seekTo) {
    // Outdates other seeks refused by the same closed media, so one of them cannot open it a
    // second time.
    ++mediaGeneration_;
    atEnd_ = false;
    float rate = player_->playbackRate();
    float volume = player_->playbackVolume();
    auto opts = options();
    opts->isAutoPlay = true;
    // replace() below gives the engine its media, so prepareToPlay() must not do it again after
    // the speed and volume are set.
    engineShutDown_ = false;
    player_->replace(url(), opts);
    // A replay keeps the user's speed and volume.
    player_->setPlaybackRate(rate);
    player_->setPlaybackVolume(volume);
    prepareToPlay();
    // readyToPlay() makes this seek once the media is open; 0 means none, and playback simply
    // starts at the beginning.
    shouldSeekTo_ = seekTo;
}

// MARK: URLs

void KZPlayerLayer::set(const URL& url, std::shared_ptr<KZOptions> options) {
    {
        std::lock_guard lock(fieldsMutex_);
        // Stored before setURL(), whose queued block reads both options and URL when it runs. The
        // lock ends first because assignURLOnMain() takes it again.
        options_ = std::move(options);
    }
    setURL(url);
}

void KZPlayerLayer::set(const std::vector<URL>& urls, std::shared_ptr<KZOptions> options) {
    {
        std::lock_guard lock(fieldsMutex_);
        options_ = std::move(options);
        urls_ = urls;
    }
    if (!urls.empty()) setURL(urls.front());
}

void KZPlayerLayer::setURL(const URL& url) {
    if (MainLoop::isMainThread()) {
        assignURLOnMain(url);
        return;
    }
    // The layer's fields belong to the main thread: the change is made there.
    DispatchQueue::main()->async([weak = weak_from_this(), url] {
        if (auto self = weak.lock()) self->assignURLOnMain(url);
    });
}

void KZPlayerLayer::assignURLOnMain(const URL& url) {
    // url() gives the new value at once, while the engine is switched later in the queued block;
    // the old one is kept to tell whether anything changed.
    URL old = [&] {
        std::lock_guard lock(fieldsMutex_);
        return std::exchange(url_, url);
    }();
    DispatchQueue::main()->async([weak = weak_from_this(), old] {
        auto self = weak.lock();
        if (!self) return;
        // Read when the block runs, so after two changes in quick succession both blocks work on
        // the latest URL and options.
        auto current = self->url();
        auto opts = self->options();
        self->subManager_->setUrl(current);
        // The same URL on a layer that has left inited keeps the engine and at most resumes play.
        // In inited the code below runs even for an unchanged URL, so that the engine gets its
        // media.
        if (current == old && self->state_.get() != KZPlayerState::inited) {
            if (opts->isAutoPlay.get()) self->play();
            return;
        }
        // Before replace(), so the old media's remembered seek and buffering count are gone when
        // the new media starts.
        self->setState(KZPlayerState::inited);
        ++self->mediaGeneration_;
        self->atEnd_ = false;
        self->engineShutDown_ = false;
        self->player_->replace(current, opts);
        if (opts->isAutoPlay.get()) self->prepareToPlay();
    });
}

// Takes the first entry equal to the current URL: in A, B, C, B leads to C, while C, or a URL
// outside the list, changes nothing. With fewer than two entries there is nowhere to go.
void KZPlayerLayer::playNextURL() {
    auto list = urls();
    if (list.size() < 2) return;
    auto current = url();
    for (size_t i = 0; i < list.size(); ++i) {
        if (!(list[i] == current)) continue;
        if (i + 1 >= list.size()) return;
        // Set before setURL(), because the queued block looks at it to decide whether the next
        // item is prepared.
        options()->isAutoPlay = true;
        setURL(list[i + 1]);
        return;
    }
}

void KZPlayerLayer::playPreviousURL() {
    auto list = urls();
    if (list.size() < 2) return;
    auto current = url();
    for (size_t i = 0; i < list.size(); ++i) {
        if (!(list[i] == current)) continue;
        // The first entry has no predecessor, and the list does not wrap round.
        if (i == 0) return;
        options()->isAutoPlay = true;
        setURL(list[i - 1]);
        return;
    }
}

// MARK: engine reports

void KZPlayerLayer::readyToPlay(const std::shared_ptr<MediaPlayerProtocol>& player) {
    mediaDuration_ = player_->duration();
    if (auto view = engineView()) attachSubtitleView(view);
    auto opts = options();
    if (auto source = player_->subtitleDataSource()) {
        subManager_->addSubDataSource(source);
        // A choice already made is kept. Otherwise the preferred track is picked, but only when
        // every entry is a stream of the media itself; an empty list passes that test too, and
        // preferredSubtitleInfo() then chooses among none.
        if (!subManager_->selectedSubInfo()) {
            auto infos = source->infos();
            bool allStreams =
                std::all_of(infos.begin(), infos.end(), [](const std::shared_ptr<SubtitleInfo>& info) {
                    return std::dynamic_pointer_cast<KZMediaStream>(info) != nullptr;
                });
            if (allStreams)
                subManager_->setSelectedSubInfo(opts->preferredSubtitleInfo(infos, currentLanguage()));
        }
    }
    // Set before play(), so the delegate hears readyToPlay ahead of buffering.
    setState(KZPlayerState::readyToPlay);
    // The set-up task keeps the layer alive until it has run.
    DispatchQueue::main()->async([self = shared_from_this()] { self->setupPictureInPicture(); });
    updateNowPlayingInfo();
    if (!opts->isAutoPlay.get()) return;
    if (shouldSeekTo_ > 0) {
        // Freshly opened media has no trustworthy playhead yet (a reopened one may still show
        // the old clock): the remembered position is always sought.
        seek(
            shouldSeekTo_, true,
            [weak = weak_from_this()](bool) {
                // The request is used up whatever the answer, so the next media to get ready does
                // not jump to this place.
                if (auto self = weak.lock()) self->shouldSeekTo_ = 0;
            },
            true);
    } else {
        play();
    }
}

void KZPlayerLayer::changedLoadState(const std::shared_ptr<MediaPlayerProtocol>&) {
    auto playback = player_->playbackState();
    if (playback == MediaPlaybackState::seeking) return;
    auto load = player_->loadState();
    // startTime_ is also the flag for a measurement under way, 0 meaning none. Prepared at 100.0
    // and playable at 101.5 gives buffering 0 with 1.5 s; a stall from 130 to 132 then gives
    // buffering 1 with 2 s.
    if (load == MediaLoadState::playable && startTime_ > 0) {
        double consumeTime = Clock::currentTime() - startTime_;
        if (auto delegate = delegate_.lock())
            delegate->player(shared_from_this(), bufferedCount_, consumeTime);
        ++bufferedCount_;
        startTime_ = 0;
    }
    if (playback == MediaPlaybackState::paused) {
        setState(KZPlayerState::paused);
    } else if (playback == MediaPlaybackState::playing) {
        if (load == MediaLoadState::playable) {
            setState(KZPlayerState::bufferingCompleted);
        } else {
            // Timed from leaving bufferingCompleted, and tested before setState() overwrites it.
            // Further reports while still buffering must not restart the measurement, or the stall
            // would come out too short.
            if (state_.get() == KZPlayerState::bufferingCompleted) startTime_ = Clock::currentTime();
            setState(KZPlayerState::buffering);
        }
    }
}

void KZPlayerLayer::changeBuffering(const std::shared_ptr<MediaPlayerProtocol>&, int progress) {
    bufferingProgress_.set(progress);
}

void KZPlayerLayer::changePlaybackState(const std::shared_ptr<MediaPlayerProtocol>&) {
    if (auto delegate = delegate_.lock()) delegate->player(shared_from_this(), player_->playbackState());
}

void KZPlayerLayer::playBack(const std::shared_ptr<MediaPlayerProtocol>&, int loopCount) {
    loopCount_.set(loopCount);
}

std::optional<NSError> KZPlayerLayer::earlyEndFailure(double reached, double length) const {
    const URL media = url();
    // Only a local file can be asked whether all its bytes are there; a stream read short of
    // its answer's length has failed in its reading already.
    const MediaBytes bytes = media.isFileURL() ? mediaBytesOfFile(media.path()) : MediaBytes::unknown;
    const auto early = earlyEnd(reached, length, bytes);
    if (!early) return std::nullopt;
    KZLogger::error("The input ended at " + std::to_string(early->reached) + " s of " +
                    std::to_string(early->length) + " s: the play failed");
    NSError failure = kzError(KZErrorCode::demuxingFailed, {{KZEarlyEndReachedKey, std::to_string(early->reached)},
                                                            {KZEarlyEndLengthKey, std::to_string(early->length)}});
    failure.userInfo[NSLocalizedDescriptionKey] =
        "The file ends at " + playTimeText(early->reached) + " of " + playTimeText(early->length) + ".";
    return failure;
}

void KZPlayerLayer::finish(const std::shared_ptr<MediaPlayerProtocol>&, const std::optional<NSError>& reported) {
    // Keeps the layer alive to the end of this method, even if a delegate call lets go of the last
    // outside reference.
    auto self = shared_from_this();
    std::optional<NSError> error = reported;
    if (!error) {
        double length = player_->duration();
        // The engine may already have forgotten its length, in which case the one saved by the
        // tick or by readyToPlay() is used.
        double total = length > 0 ? length : mediaDuration_;
        // Where playback really stopped: the engine finishes once its last picture and sample
        // came out, so this is the end of the media as played, not a figure made up from it.
        // The clock runs on until the drain is noticed (late on a busy machine), never past
        // the media's end.
        double stopped = player_->playheadTime();
        // With a total of 60 and a clock at 60.3 this gives 60; an unknown total leaves the
        // clock's value.
        if (total > 0) stopped = std::min(stopped, total);
        if (auto delegate = delegate_.lock()) delegate->player(self, stopped, player_->playableTime(), total);
        // The input ran out: the end of the media only when it got (nearly) to its length.
        error = earlyEndFailure(stopped, total);
        // Kept for stop(), which reports it as the position reached; a failure leaves 0, so there
        // the playhead counts.
        endLength_ = error ? 0 : std::max(stopped, total);
    }
    // A failed end is no end: atEnd_ stays false, and the next play() prepares the media again
    // from the error state.
    atEnd_ = !error;
    setState(error ? KZPlayerState::error : KZPlayerState::playFinished);
    subManager_->setSelectedSubInfo(nullptr);
    suspendTimer();
    // The start-up buffering is number 0, so one met in a replay is not reported as a start-up.
    bufferedCount_ = 1;
    if (auto delegate = delegate_.lock()) delegate->player(self, error);
    if (!error) playNextURL();
}

// MARK: subtitles

void KZPlayerLayer::attachSubtitleView(const std::shared_ptr<UIView>& view) {
    if (!view) return;
    auto subtitleView = subtitleViewController_->view();
    // Already in this host: a further readyToPlay() must not add it again.
    if (subtitleView->superview() == view.get()) return;
    view->addSubview(subtitleView);
    // The platform's picture-in-picture window view (inset 6 points vertically) does not exist
    // here: the view always fills its host.
    subtitleView->setFrame(view->bounds());
    subtitleView->autoresizingMask = kFlexibleSize;
}

std::shared_ptr<UIView> KZPlayerLayer::engineView() const {
    return player_ ? std::dynamic_pointer_cast<UIView>(player_->view()) : nullptr;
}

// MARK: app life cycle

bool KZPlayerLayer::pipActive() const {
    return pipController_ && pipController_->isPictureInPictureActive();
}

void KZPlayerLayer::entersBackground() {
    // Outside playback there is nothing to do, and the floating window goes on showing the video.
    // Otherwise canPlayInBackground decides between telling the engine and pausing the layer.
    if (!isPlaying(state_.get()) || pipActive()) return;
    if (options()->canPlayInBackground.get())
        player_->playerEntersBackground();
    else
        pause();
}

void KZPlayerLayer::entersForeground() {
    if (pipActive()) return;
    player_->playerEntersForeground();
}

void KZPlayerLayer::enteredForeground() {
    if (!pipActive()) return;
    pipController_->stop();
    setIsPipActive(false);
}

void KZPlayerLayer::audioInterrupted(const Notification& notification) {
    if (notification.userInfo.empty()) return;
    auto type = unsignedValue(notification.userInfo, AVAudioSessionInterruptionTypeKey);
    if (!type) return;
    // In AVAudioSession's terms 1 is an interruption that began and 0 one that ended. After the
    // end play resumes only if the lowest option bit, shouldResume, is set; a missing option
    // leaves the player as it is.
    if (*type == 1) {
        pause();
    } else if (*type == 0) {
        auto options = unsignedValue(notification.userInfo, AVAudioSessionInterruptionOptionKey);
        if (options && (*options & 1)) play();
    }
}

void KZPlayerLayer::registerObservations() {
    // Each list is filled only while empty, so this can be called at construction and at every
    // prepareToPlay() without a notification being handled twice.
    if (observations_.empty()) {
        auto center = NotificationCenter::defaultCenter();
        auto observe = [&](const char* name,
                           std::function<void(KZPlayerLayer&, const Notification&)> action) {
            observations_.push_back(center->addObserver(
                name, nullptr, nullptr,
                [weak = weak_from_this(), action = std::move(action)](const Notification& n) {
                    if (auto self = weak.lock()) action(*self, n);
                }));
        };
        observe(UIApplicationDidEnterBackgroundNotification,
                [](KZPlayerLayer& l, const Notification&) { l.entersBackground(); });
        observe(UIApplicationWillEnterForegroundNotification,
                [](KZPlayerLayer& l, const Notification&) { l.entersForeground(); });
        observe(UIApplicationDidBecomeActiveNotification,
                [](KZPlayerLayer& l, const Notification&) { l.enteredForeground(); });
        observe(AVAudioSessionInterruptionNotification,
                [](KZPlayerLayer& l, const Notification& n) { l.audioInterrupted(n); });
    }
    if (commandTargets_.empty()) registerRemoteControllEvent();
}

void KZPlayerLayer::removeObservations() {
    auto center = NotificationCenter::defaultCenter();
    for (auto& token : observations_)
        center->removeObserver(token);
    observations_.clear();
}

// MARK: remote commands and now playing

void KZPlayerLayer::registerRemoteControllEvent() {
    removeRemoteCommandHandlers();
    auto& center = MPRemoteCommandCenter::shared();
    using Status = MPRemoteCommandHandlerStatus;
    // Each handler is kept with its command, since removal needs both. A handler that outlives its
    // layer answers commandFailed.
    auto add = [&](const std::shared_ptr<MPRemoteCommand>& command,
                   std::function<Status(KZPlayerLayer&, const MPRemoteCommandEvent&)> action) {
        auto target = command->addTarget(
            [weak = weak_from_this(), action = std::move(action)](const MPRemoteCommandEvent& event) {
                auto self = weak.lock();
                if (!self) return Status::commandFailed;
                return action(*self, event);
            });
        commandTargets_.emplace_back(command, target);
    };

    add(center.playCommand, [](KZPlayerLayer& l, const MPRemoteCommandEvent&) {
        l.play();
        return Status::success;
    });
    add(center.pauseCommand, [](KZPlayerLayer& l, const MPRemoteCommandEvent&) {
        l.pause();
        return Status::success;
    });
    add(center.togglePlayPauseCommand, [](KZPlayerLayer& l, const MPRemoteCommandEvent&) {
        // isPlaying() includes buffering, so the button pauses during a stall instead of issuing
        // another play.
        if (isPlaying(l.state_.get()))
            l.pause();
        else
            l.play();
        return Status::success;
    });
    // The layer's own stop, so that its state, timer and idle timer end with the engine.
    add(center.stopCommand, [](KZPlayerLayer& l, const MPRemoteCommandEvent&) {
        l.stop();
        return Status::success;
    });
    add(center.nextTrackCommand, [](KZPlayerLayer& l, const MPRemoteCommandEvent&) {
        if (auto action = l.options()->overrideRemoteCommandNextTrackAction.get())
            action();
        else
            l.playNextURL();
        return Status::success;
    });
    add(center.previousTrackCommand, [](KZPlayerLayer& l, const MPRemoteCommandEvent&) {
        if (auto action = l.options()->overrideRemoteCommandPreviousTrackAction.get())
            action();
        else
            l.playPreviousURL();
        return Status::success;
    });
    add(center.changeRepeatModeCommand, [](KZPlayerLayer& l, const MPRemoteCommandEvent& event) {
        // The event arrives as its base type; a command sent with another kind of event is refused
        // rather than misread. The handlers below that need a value from the event do the same.
        auto repeat = dynamic_cast<const MPChangeRepeatModeCommandEvent*>(&event);
        if (!repeat) return Status::commandFailed;
        l.options()->isLoopPlay = repeat->repeatType != MPRepeatType::off;
        return Status::success;
    });
    center.changeShuffleModeCommand->setEnabled(false);
    center.changePlaybackRateCommand->setSupportedPlaybackRates(
        {0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f});
    add(center.changePlaybackRateCommand, [](KZPlayerLayer& l, const MPRemoteCommandEvent& event) {
        auto rate = dynamic_cast<const MPChangePlaybackRateCommandEvent*>(&event);
        if (!rate) return Status::commandFailed;
        l.player_->setPlaybackRate(rate->playbackRate);
        return Status::success;
    });
    auto opts = options();
    center.skipForwardCommand->setPreferredIntervals({opts->customSkipForwardInterval.get()});
    add(center.skipForwardCommand, [](KZPlayerLayer& l, const MPRemoteCommandEvent& event) {
        auto skip = dynamic_cast<const MPSkipIntervalCommandEvent*>(&event);
        if (!skip) return Status::commandFailed;
        // The interval counts from the playhead: 40 with an interval of 10 asks for 50, and the
        // backward command for 30.
        l.remoteSeek(l.player_->playheadTime() + skip->interval);
        return Status::success;
    });
    center.skipBackwardCommand->setPreferredIntervals({opts->customSkipBackwardInterval.get()});
    add(center.skipBackwardCommand, [](KZPlayerLayer& l, const MPRemoteCommandEvent& event) {
        auto skip = dynamic_cast<const MPSkipIntervalCommandEvent*>(&event);
        if (!skip) return Status::commandFailed;
        l.remoteSeek(l.player_->playheadTime() - skip->interval);
        return Status::success;
    });
    add(center.changePlaybackPositionCommand, [](KZPlayerLayer& l, const MPRemoteCommandEvent& event) {
        auto position = dynamic_cast<const MPChangePlaybackPositionCommandEvent*>(&event);
        if (!position) return Status::commandFailed;
        l.remoteSeek(position->positionTime);
        return Status::success;
    });
    add(center.enableLanguageOptionCommand, [](KZPlayerLayer& l, const MPRemoteCommandEvent& event) {
        auto change = dynamic_cast<const MPChangeLanguageOptionCommandEvent*>(&event);
        if (!change) return Status::commandFailed;
        const auto& option = change->languageOption;
        // Subtitle choices are not taken from the system.
        if (option.languageOptionType != MPNowPlayingInfoLanguageOptionType::audible) return Status::success;
        if (!option.displayName) return Status::success;
        for (const auto& stream : l.player_->stream(AVMEDIA_TYPE_AUDIO)) {
            // updateNowPlayingInfo() gave the system the stream's name as display name, so it
            // leads back to the stream. The first match is taken, and an unknown name still
            // answers success without changing the track.
            if (stream && stream->name() == *option.displayName) {
                l.player_->select(stream);
                break;
            }
        }
        return Status::success;
    });
}

// The desktop's media controls seek without a say on playing (a position set in a widget, a
// jump asked by a script): a paused player stays paused there, as in every other player, and
// shows where it landed. In any other state it plays on from there.
void KZPlayerLayer::remoteSeek(double time) {
    const bool paused = state_.get() == KZPlayerState::paused;
    seek(time, !paused, [weak = weak_from_this(), paused](bool finished) {
        auto self = weak.lock();
        // The state is tested again: if play was pressed while the seek ran, pausing here would
        // undo it.
        if (!self || !finished || !paused || self->state_.get() != KZPlayerState::paused) return;
        // The engine stays in its seek until told how to go on: left there, the screen showed
        // its spinner until play resumed.
        self->player_->pause();
        // No progress tick runs while paused: the time bar and the desktop hear of the landing here.
        self->play(self->player_->playheadTime());
        // The tick called above writes the elapsed time only while the engine plays, so here it is
        // written directly.
        self->updateElapsedTime();
    });
}

void KZPlayerLayer::removeRemoteCommandHandlers() {
    // Only this layer's handlers: other screens share the centre.
    for (auto& [command, target] : commandTargets_)
        command->removeTarget(target);
    commandTargets_.clear();
}

void KZPlayerLayer::updateNowPlayingInfo() {
    auto& center = MPNowPlayingInfoCenter::defaultCenter();
    auto opts = options();
    // Each step reads the centre's dictionary, changes it and writes it back; a step that finds
    // none (cleared meanwhile) writes nothing.
    auto edit = [&center](const std::function<void(MPNowPlayingInfo&)>& change) {
        auto info = center.nowPlayingInfo();
        if (!info) return;
        change(*info);
        center.setNowPlayingInfo(std::move(info));
    };

    // Entries already in the dictionary are kept. Writing the duration first also makes sure a
    // dictionary exists for the edit steps, which would otherwise do nothing.
    auto info = center.nowPlayingInfo().value_or(MPNowPlayingInfo{});
    info[MPMediaItemPropertyPlaybackDuration] = player_->duration();
    center.setNowPlayingInfo(info);

    auto metadata = [this]() -> std::map<std::string, std::string> {
        auto dynamic = player_->dynamicInfo();
        return dynamic ? dynamic->metadata() : std::map<std::string, std::string>{};
    };
    edit([&](MPNowPlayingInfo& d) {
        // A title already there wins, then the override from the options, then the media's own
        // title tag; with none of them the entry stays absent.
        if (d.count(MPMediaItemPropertyTitle)) return;
        if (auto title = opts->overrideNowPlayingItemTitle.get()) {
            d[MPMediaItemPropertyTitle] = *title;
        } else {
            auto m = metadata();
            if (auto it = m.find("title"); it != m.end()) d[MPMediaItemPropertyTitle] = it->second;
        }
    });
    edit([&](MPNowPlayingInfo& d) {
        if (d.count(MPMediaItemPropertyArtist)) return;
        auto m = metadata();
        if (auto it = m.find("artist"); it != m.end()) d[MPMediaItemPropertyArtist] = it->second;
    });

    std::vector<MPNowPlayingInfoLanguageOptionGroup> groups;
    std::vector<MPNowPlayingInfoLanguageOption> current;
    for (const auto& stream : player_->stream(AVMEDIA_TYPE_AUDIO)) {
        if (!stream) continue;
        auto language = stream->language();
        if (!language) continue;
        MPNowPlayingInfoLanguageOption option;
        option.languageOptionType = MPNowPlayingInfoLanguageOptionType::audible;
        option.languageTag = *language;
        option.displayName = stream->name();
        option.identifier = stream->name();
        groups.push_back({{option}, std::nullopt, false});
        if (stream->isEnabled()) current.push_back(option);
    }
    if (!groups.empty()) MPRemoteCommandCenter::shared().enableLanguageOptionCommand->setEnabled(true);
    // Written even when empty, so the tracks of the former media do not stay on offer.
    edit([&](MPNowPlayingInfo& d) {
        d[MPNowPlayingInfoPropertyAvailableLanguageOptions] = groups;
        d[MPNowPlayingInfoPropertyCurrentLanguageOptions] = current;
    });

    if (auto artwork = opts->nowPlayingItemArtworkUpdateClosure.get()) artwork();
}

void KZPlayerLayer::updateElapsedTime() {
    auto& center = MPNowPlayingInfoCenter::defaultCenter();
    auto info = center.nowPlayingInfo();
    // No dictionary, no update: after stop() has cleared it, a late call must not bring an entry
    // back.
    if (!info) return;
    (*info)[MPNowPlayingInfoPropertyElapsedPlaybackTime] = player_->playheadTime();
    center.setNowPlayingInfo(std::move(info));
}

// MARK: picture in picture

std::shared_ptr<KZPictureInPictureProtocol> KZPlayerLayer::makePictureInPictureController() {
    auto output = player_->view();
    // The layer goes in as a weak pointer, so the controller does not keep it alive; without an
    // output the display layer is null.
    AVPictureInPictureController::ContentSource source{output ? output->displayLayer() : nullptr,
                                                       weak_from_this()};
    auto controller = KZPictureInPictureController::make(std::move(source));
    if (controller)
        controller->controller()->canStartPictureInPictureAutomaticallyFromInline =
            options()->canStartPictureInPictureFromInline.get();
    return controller;
}

void KZPlayerLayer::setupPictureInPicture() {
    if (!options()->enablePictureInPicture.get()) return;
    auto controller = makePictureInPictureController();
    if (!controller) return; // no picture in picture on this system: the layer plays inline
    // Stored before the calls below, since setupPipObservation() works on pipController_.
    pipController_ = std::move(controller);
    pipController_->setDelegate(weak_from_this());
    setupPipObservation();
    log(&KZLogger::info, "[PIP]: pip and its delegation set", __func__, __LINE__);
}

void KZPlayerLayer::setupPipObservation() {
    pipPossibleObservation_ = pipController_->isPictureInPicturePossible().sink([weak = weak_from_this()](
                                                                                    bool possible) {
        auto self = weak.lock();
        if (!self) return;
        log(&KZLogger::info,
            std::string("[PIP]: pipPossibleObservation: pip set possible to ") + (possible ? "YES" : "NO"),
            __func__, __LINE__);
        self->isPipPossible_.set(possible);
    });
}

void KZPlayerLayer::setIsPipActive(bool active) {
    // This is what was asked for, published before the platform acts. Whether the window is really
    // up is answered by pipActive(), which asks the controller.
    isPipActive_.set(active);
    if (!pipController_) {
        log(&KZLogger::error, "pipController is nil", __func__, __LINE__);
        return;
    }
    if (active)
        pipController_->start(shared_from_this());
    else
        pipController_->stop();
}

void KZPlayerLayer::pictureInPictureControllerWillStartPictureInPicture(AVPictureInPictureController&) {
    // The mode in use is put away here and given back when the window is about to stop.
    prePipContentMode_ = player_->contentMode();
    player_->setContentMode(kContentModeScaleAspectFit);
    log(&KZLogger::info, "[PIP]: Will start PictureInPicture", __func__, __LINE__);
}

void KZPlayerLayer::pictureInPictureControllerDidStartPictureInPicture(AVPictureInPictureController&) {
    log(&KZLogger::info, "[PIP]: Did start PictureInPicture", __func__, __LINE__);
    if (!pipController_) return;
    // KZPictureInPictureController has no window view, so with it the subtitles stay in the
    // engine's view and didStart() is not called. A controller with a view gets both.
    if (auto view = pipController_->pipView()) {
        attachSubtitleView(view);
        pipController_->didStart(shared_from_this());
    }
}

void KZPlayerLayer::failedToStartPictureInPicture(AVPictureInPictureController&, const NSError& error) {
    log(&KZLogger::error, "[PIP]: Failed to start PictureInPicture: " + error.localizedDescription(),
        __func__, __LINE__);
}

void KZPlayerLayer::pictureInPictureControllerWillStopPictureInPicture(AVPictureInPictureController&) {
    if (prePipContentMode_) player_->setContentMode(*prePipContentMode_);
}

void KZPlayerLayer::pictureInPictureControllerDidStopPictureInPicture(AVPictureInPictureController&) {
    log(&KZLogger::info, "[PIP]: Did stop PictureInPicture", __func__, __LINE__);
    if (auto view = engineView()) attachSubtitleView(view);
    // Once the window closes with the app in the background, the video can no longer be seen
    // anywhere, so playback halts.
    if (UIApplication::shared().applicationState == UIApplicationState::background) pause();
}

void KZPlayerLayer::restoreUserInterfaceForPictureInPictureStop(AVPictureInPictureController&,
                                                                std::function<void(bool)> completion) {
    log(&KZLogger::info, "[PIP]: Restoring user interface", __func__, __LINE__);
    if (completion) completion(true);
}

void KZPlayerLayer::setPlaying(AVPictureInPictureController&, bool playing) {
    log(&KZLogger::info, std::string("[PIP]: setPlaying to ") + (playing ? "true" : "false"), __func__,
        __LINE__);
    if (playing)
        play();
    else
        pause();
}

CMTimeRange KZPlayerLayer::timeRangeForPlayback(AVPictureInPictureController&) {
    return player_->timeRange();
}

bool KZPlayerLayer::isPlaybackPaused(AVPictureInPictureController&) {
    return !player_->isPlaying();
}

void KZPlayerLayer::didTransitionToRenderSize(AVPictureInPictureController&, CMVideoDimensions size) {
    log(&KZLogger::debug,
        "[PIP]: didTransitionToRenderSize CMVideoDimensions(width: " + std::to_string(size.width) +
            ", height: " + std::to_string(size.height) + ")",
        __func__, __LINE__);
}

void KZPlayerLayer::skipByInterval(AVPictureInPictureController&, CMTime interval,
                                   std::function<void()> completion) {
    log(&KZLogger::info, "[PIP]: skipByInterval " + interval.description(), __func__, __LINE__);
    // A backward skip comes as a negative interval: 40 with -15 gives 25. autoPlay is off, so the
    // skip itself does not call play(). Through seekAsync() the completion runs exactly once, also
    // when the seek fails or the layer is gone.
    seekAsync(player_->playheadTime() + interval.seconds(), false,
              [completion = std::move(completion)](bool) {
                  if (completion) completion();
              });
}

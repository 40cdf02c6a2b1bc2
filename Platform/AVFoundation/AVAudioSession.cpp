/*
 * Keeps the audio session's preferences, route and call log under one mutex, and the output volume
 * under a second one. Each setter that returns a Status logs its call first, then looks for a
 * failure set through setFailure, and only then stores the new value. Reading or writing the
 * volume goes through soundServer(), which connects on first use; without a server the plain value
 * takes its place. Volume changes reach observers through announce, while the initial value is
 * handed over directly by observeOutputVolume.
 */
#include "Platform/AVFoundation/AVAudioSession.h"

#include "Platform/AVFoundation/AVFoundationError.h"
#include "Platform/AVFoundation/SoundServerVolume.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <algorithm>

// Defined here rather than in the header, where SoundServerVolume is only declared: destroying the
// unique_ptr that holds it needs the complete type.
AVAudioSession::AVAudioSession() = default;
AVAudioSession::~AVAudioSession() = default;

namespace {

// Observers hear every value on the main queue, whichever thread learnt of it.
void announce(const std::weak_ptr<PassthroughSubject<float>>& weak, float value) {
    // The task holds only a weak reference, so a value still waiting when the session goes away is
    // dropped.
    DispatchQueue::main()->async([weak, value] {
        if (auto changes = weak.lock()) changes->send(value);
    });
}

} // namespace

SoundServerVolume* AVAudioSession::soundServer() const {
    std::lock_guard lock(volumeMutex_);
    // A server that went away is looked for again: another may have taken its place.
    if (soundServer_ && !soundServer_->isConnected()) {
        soundServer_.reset();
        volumeConnected_ = false;
    }
    // The flag records that a connection was tried, not that it succeeded. After a failed try the
    // pointer stays null and later calls go straight to the plain value, until
    // reconnectSoundServer clears the flag.
    if (!volumeConnected_) {
        volumeConnected_ = true;
        std::weak_ptr<PassthroughSubject<float>> weak = volumeChanges_;
        soundServer_ = SoundServerVolume::connect([weak](float value) { announce(weak, value); });
    }
    return soundServer_.get();
}

float AVAudioSession::outputVolume() const {
    if (auto server = soundServer()) return server->volume();
    // soundServer() has released this mutex by now; it isn't recursive, so it must not be held
    // across that call.
    std::lock_guard lock(volumeMutex_);
    return plainVolume_;
}

void AVAudioSession::setOutputVolume(float value) {
    value = std::clamp(value, 0.0f, 1.0f);
    if (auto server = soundServer()) {
        // The server's change notice announces it.
        server->setVolume(value);
        return;
    }
    {
        std::lock_guard lock(volumeMutex_);
        // Compared after clamping, so writing 1.5 while the volume is 1.0 announces nothing.
        if (plainVolume_ == value) return;
        plainVolume_ = value;
    }
    announce(volumeChanges_, value);
}

void AVAudioSession::reconnectSoundServer() {
    // Declared before the lock so that it is destroyed after it: the old connection is closed once
    // volumeMutex_ is free again.
    std::unique_ptr<SoundServerVolume> old;
    std::lock_guard lock(volumeMutex_);
    old = std::move(soundServer_);
    volumeConnected_ = false;
}

bool AVAudioSession::outputVolumeFollowsSoundServer() const { return soundServer() != nullptr; }

// Subscribes before reading the current value, so a change between the two steps is not missed,
// though the handler may hear the same value twice. The first call runs on the caller's thread,
// before this returns.
AnyCancellable AVAudioSession::observeOutputVolume(std::function<void(float)> handler) {
    auto subscription = volumeChanges_->sink(handler);
    handler(outputVolume());
    return subscription;
}

std::shared_ptr<AVAudioSession> AVAudioSession::sharedInstance() {
    // Never destroyed: audio feeding still running on a queue at exit reads it.
    static const std::shared_ptr<AVAudioSession>* const session =
        std::make_unique<std::shared_ptr<AVAudioSession>>(std::make_shared<AVAudioSession>()).release();
    return *session;
}

Status AVAudioSession::setPreferredOutputNumberOfChannels(int count) {
    std::lock_guard lock(mutex_);
    // Logged before any check, so refused requests show up in calls() too. A count of 9 is logged,
    // fails with invalidArgument and leaves the earlier preference in place.
    calls_.push_back("setPreferredOutputNumberOfChannels(" + std::to_string(count) + ")");
    if (auto error = failure("setPreferredOutputNumberOfChannels")) return error;
    if (count < 1 || count > maximumOutputNumberOfChannels)
        return avError(AVError::invalidArgument, "Unsupported output channel count " + std::to_string(count));
    preferredChannels_ = count;
    return std::nullopt;
}

int AVAudioSession::preferredOutputNumberOfChannels() const {
    std::lock_guard lock(mutex_);
    return preferredChannels_;
}

Status AVAudioSession::setCategory(const std::string& category, const std::string& mode) {
    std::lock_guard lock(mutex_);
    calls_.push_back("setCategory(" + category + ", " + mode + ")");
    if (auto error = failure("setCategory")) return error;
    category_ = category;
    mode_ = mode;
    return std::nullopt;
}

Status AVAudioSession::setMode(const std::string& mode) {
    std::lock_guard lock(mutex_);
    calls_.push_back("setMode(" + mode + ")");
    if (auto error = failure("setMode")) return error;
    mode_ = mode;
    return std::nullopt;
}

std::string AVAudioSession::category() const {
    std::lock_guard lock(mutex_);
    return category_;
}

std::string AVAudioSession::mode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

Status AVAudioSession::setActive(bool active) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::string("setActive(") + (active ? "true" : "false") + ")");
    if (auto error = failure("setActive")) return error;
    active_ = active;
    return std::nullopt;
}

bool AVAudioSession::isActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

// Returns a copy, so the caller can go through it while other threads keep logging.
std::vector<std::string> AVAudioSession::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void AVAudioSession::clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void AVAudioSession::setFailure(const std::string& name, std::optional<NSError> error) {
    std::lock_guard lock(mutex_);
    // A second error for the same name replaces the first. Names are matched exactly against those
    // the setters pass to failure().
    if (error) failures_.insert_or_assign(name, *error);
    else failures_.erase(name);
}

// Under mutex_.
Status AVAudioSession::failure(const std::string& name) const {
    auto it = failures_.find(name);
    if (it == failures_.end()) return std::nullopt;
    return it->second;
}

AVAudioSessionRouteDescription AVAudioSession::currentRoute() const {
    std::lock_guard lock(mutex_);
    return route_;
}

void AVAudioSession::setCurrentRoute(AVAudioSessionRouteDescription route) {
    std::lock_guard lock(mutex_);
    route_ = std::move(route);
}

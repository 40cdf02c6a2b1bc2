/*
 * Publishes the player on the user's session bus so that the desktop's media controls can show and
 * steer it. One thread owns the bus connection: it answers calls and property reads and sleeps in
 * poll between them. Writers of the now-playing store only note under a mutex what changed and
 * wake that thread, which compares the property values and announces the differences. Commands go
 * the other way: a bus handler queues them on the main queue and blocks until a status comes back
 * or stop() abandons the wait.
 */
#include "Platform/MediaPlayer/MPRISBridge.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.h"
#include "Platform/MediaPlayer/MPRemoteCommandCenter.h"

#include <systemd/sd-bus.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// A jump of the elapsed time by more than this from where playing would have taken it is a seek.
constexpr double kSeekTolerance = 1.0;

using Status = MPRemoteCommandHandlerStatus;

// any_cast matches the exact stored type and does not convert, so each accepted type is tried in
// turn. A missing key or another type, such as unsigned, gives none, which callers treat as not
// told.
std::optional<double> number(const MPNowPlayingInfo& info, const char* key) {
    auto it = info.find(key);
    if (it == info.end()) return std::nullopt;
    const std::any& v = it->second;
    if (auto d = std::any_cast<double>(&v)) return *d;
    if (auto f = std::any_cast<float>(&v)) return double(*f);
    if (auto i = std::any_cast<int>(&v)) return double(*i);
    if (auto l = std::any_cast<long>(&v)) return double(*l);
    return std::nullopt;
}

std::optional<std::string> text(const MPNowPlayingInfo& info, const char* key) {
    auto it = info.find(key);
    if (it == info.end()) return std::nullopt;
    if (auto s = std::any_cast<std::string>(&it->second)) return *s;
    return std::nullopt;
}

// An enabled command that nobody handles counts as unavailable, so both conditions are needed.
bool available(const std::shared_ptr<MPRemoteCommand>& command) {
    return command->isEnabled() && command->targetCount() > 0;
}

int64_t microseconds(double seconds) { return int64_t(std::llround(seconds * 1e6)); }

} // namespace

struct MPRISBridge::Impl {
    MPRemoteCommandCenter& commands;
    MPNowPlayingInfoCenter& nowPlaying;

    // Owned by the bus thread once it runs.
    sd_bus* bus = nullptr;
    std::vector<sd_bus_slot*> slots;
    std::thread thread;
    int wakeFd = -1;
    std::atomic<bool> stopping{false};
    std::string ownedName;
    Identity identity;
    uint64_t nowPlayingToken = 0;
    uint64_t clockToken = 0;
    // Shared with the blocks put on the main queue, so one that runs after stop() can still read
    // it and see that it must not touch the command centre.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

    // What the writers tell the bus thread; guarded by `mutex`.
    mutable std::mutex mutex;
    bool hadInfo = false;
    std::optional<std::string> lastTitle;
    // Numbers the tracks from 1 for trackPath, so a request that names an earlier track can be
    // recognised. Clearing the information does not reset it.
    uint64_t track = 0;
    std::optional<double> lastElapsed;
    double lastWriteTime = 0;
    std::optional<double> lastAdvance;
    std::optional<double> pendingSeek;
    bool changed = false;

    // A bus call waiting for the main queue; stop() abandons it.
    struct MainCall {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Status> status;
        bool abandoned = false;
    };
    // One slot is enough: the bus thread blocks in onMain and cannot begin a second call before
    // the first has ended.
    std::shared_ptr<MainCall> waiting;

    // The last values announced with PropertiesChanged (bus thread only).
    std::map<std::string, std::string> announced;

    Impl(MPRemoteCommandCenter& c, MPNowPlayingInfoCenter& n) : commands(c), nowPlaying(n) {}

    // ---- State read by the properties ----------------------------------------------------

    std::string trackPath() const {
        std::lock_guard lock(mutex);
        return std::string(kPath) + "/Track/" + std::to_string(track);
    }

    std::string playbackStatus() const {
        // No dictionary means stopped, whatever the state says. Next comes the state the player
        // told, then a playback rate in the dictionary, and last the inference: playing if the
        // elapsed time moved on less than progressWindow seconds ago.
        auto info = nowPlaying.nowPlayingInfo();
        if (!info) return "Stopped";
        switch (nowPlaying.playbackState()) {
        case MPNowPlayingPlaybackState::playing: return "Playing";
        case MPNowPlayingPlaybackState::paused:
        case MPNowPlayingPlaybackState::interrupted: return "Paused";
        case MPNowPlayingPlaybackState::stopped: return "Stopped";
        case MPNowPlayingPlaybackState::unknown: break;
        }
        if (auto rate = number(*info, MPNowPlayingInfoPropertyPlaybackRate)) return *rate > 0 ? "Playing" : "Paused";
        std::lock_guard lock(mutex);
        bool moving = lastAdvance && Clock::currentTime() - *lastAdvance < progressWindow;
        return moving ? "Playing" : "Paused";
    }

    // When the inferred status turns from playing to paused, if it is inferred and playing.
    std::optional<double> statusDeadline() const {
        // When the elapsed time merely stops advancing, no write marks the moment, so the bus
        // thread needs a time at which to look again. A told state or a rate leaves nothing to
        // infer.
        auto info = nowPlaying.nowPlayingInfo();
        if (!info || nowPlaying.playbackState() != MPNowPlayingPlaybackState::unknown ||
            number(*info, MPNowPlayingInfoPropertyPlaybackRate))
            return std::nullopt;
        std::lock_guard lock(mutex);
        if (!lastAdvance) return std::nullopt;
        double deadline = *lastAdvance + progressWindow;
        // A deadline already reached gives none, as the inferred status is paused by then;
        // returning it would keep the loop polling with a zero timeout.
        return deadline > Clock::currentTime() ? std::optional<double>(deadline) : std::nullopt;
    }

    // A rate of 0 in the dictionary still reads as 1.0 here: PlaybackStatus tells whether it
    // plays, and setRate takes 0 as a pause.
    double rate() const {
        auto info = nowPlaying.nowPlayingInfo();
        auto r = info ? number(*info, MPNowPlayingInfoPropertyPlaybackRate) : std::nullopt;
        return r && *r > 0 ? *r : 1.0;
    }

    std::pair<double, double> rateRange() const {
        // The range is widened to include normal speed: supported rates 1.25 and 1.5 give 1.0 to
        // 1.5, while 0.5 and 2.0 stay as they are. Without rates or a handler it is 1.0 alone.
        auto rates = commands.changePlaybackRateCommand->supportedPlaybackRates();
        if (rates.empty() || !available(commands.changePlaybackRateCommand)) return {1.0, 1.0};
        auto [lo, hi] = std::minmax_element(rates.begin(), rates.end());
        return {std::min(double(*lo), 1.0), std::max(double(*hi), 1.0)};
    }

    bool canSeek() const {
        return available(commands.changePlaybackPositionCommand) || available(commands.skipForwardCommand) ||
               available(commands.skipBackwardCommand);
    }

    // A short text per announced property, to tell which ones changed.
    std::map<std::string, std::string> announcedValues() const {
        // These texts are only compared, never sent. The keys must be property names in
        // kPlayerVtable. Call it without holding the mutex, which trackPath and playbackStatus
        // lock themselves.
        auto info = nowPlaying.nowPlayingInfo();
        std::string metadata = "none";
        if (info) {
            metadata = trackPath() + "|" + text(*info, MPMediaItemPropertyTitle).value_or("") + "|" +
                       text(*info, MPMediaItemPropertyArtist).value_or("") + "|" +
                       std::to_string(microseconds(number(*info, MPMediaItemPropertyPlaybackDuration).value_or(0)));
        }
        auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
        return {{"PlaybackStatus", playbackStatus()},
                {"Metadata", metadata},
                {"Rate", std::to_string(rate())},
                {"CanGoNext", flag(available(commands.nextTrackCommand))},
                {"CanGoPrevious", flag(available(commands.previousTrackCommand))},
                {"CanPlay", flag(available(commands.playCommand))},
                {"CanPause", flag(available(commands.pauseCommand))},
                {"CanSeek", flag(canSeek())}};
    }

    // ---- Writers ---------------------------------------------------------------------------

    void nowPlayingChanged() {
        // Runs on the thread that wrote to the store, so it touches no bus object; those belong to
        // the bus thread.
        auto info = nowPlaying.nowPlayingInfo();
        double now = Clock::currentTime();
        {
            std::lock_guard lock(mutex);
            if (!info) {
                hadInfo = false;
                lastElapsed.reset();
                lastAdvance.reset();
            } else {
                auto title = text(*info, MPMediaItemPropertyTitle);
                // A first dictionary or a new title starts a track. Forgetting the times keeps a
                // fall from, say, 200 seconds to 0 from passing for a seek.
                if (!hadInfo || (title && title != lastTitle)) {
                    ++track;
                    lastElapsed.reset();
                    lastAdvance.reset();
                }
                hadInfo = true;
                lastTitle = title;
                auto elapsed = number(*info, MPNowPlayingInfoPropertyElapsedPlaybackTime);
                if (elapsed && lastElapsed && *elapsed != *lastElapsed) {
                    bool wasMoving = lastAdvance && lastWriteTime - *lastAdvance < progressWindow;
                    double expected = *lastElapsed + (wasMoving ? now - lastWriteTime : 0);
                    // With 10 seconds written 2 seconds ago while moving, 12 is expected: 12.4
                    // counts as playing on, 40 as a seek. If it was not moving, 10 is expected, so
                    // 10.5 counts as playing and 15 as a seek.
                    if (std::fabs(*elapsed - expected) > kSeekTolerance) pendingSeek = *elapsed;
                    else lastAdvance = now;
                }
                if (elapsed) lastElapsed = elapsed;
                lastWriteTime = now;
            }
            changed = true;
        }
        wake();
    }

    void wake() const {
        if (wakeFd < 0) return;
        uint64_t one = 1;
        // Wakes add up in the eventfd's counter, so one sent before poll begins is not lost. If
        // the counter is full the write fails, but the descriptor is then readable already.
        [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
    }

    // ---- Bus thread -------------------------------------------------------------------------

    void announceChanges() {
        std::optional<double> seek;
        {
            std::lock_guard lock(mutex);
            // Cleared before the values are read: a write that comes in between sets it again and
            // costs one more comparison, where clearing it afterwards could lose that write.
            changed = false;
            seek = pendingSeek;
            pendingSeek.reset();
        }
        auto now = announcedValues();
        std::vector<std::string> names;
        for (auto& [name, value] : now)
            if (announced[name] != value) names.push_back(name);
        announced = now;
        if (!names.empty()) {
            std::vector<char*> list;
            for (auto& n : names) list.push_back(n.data());
            list.push_back(nullptr);
            sd_bus_emit_properties_changed_strv(bus, kPath, kPlayerInterface, list.data());
        }
        if (seek) sd_bus_emit_signal(bus, kPath, kPlayerInterface, "Seeked", "x", microseconds(*seek));
    }

    void run() {
        // The values at the start are the baseline and are not announced.
        announced = announcedValues();
        while (!stopping) {
            int r = 0;
            // A result above 0 means there may be more to do, so this repeats until nothing is
            // left. The handlers below run inside this call, on this thread.
            while (!stopping && (r = sd_bus_process(bus, nullptr)) > 0) {
            }
            if (r < 0) {
                std::fprintf(stderr, "[MediaPlayer] lost the session bus: %s\n", std::strerror(-r));
                break;
            }
            bool due;
            {
                std::lock_guard lock(mutex);
                due = changed;
            }
            // Read before the status is compared. If it passes in between, the timeout below
            // becomes 0 and the next round announces the pause; read afterwards, it would be none
            // and poll could sleep through the change.
            auto deadline = statusDeadline();
            // The inferred status can change without a write, when progressWindow runs out, so it
            // is compared in each round besides the flag.
            if (due || announced["PlaybackStatus"] != playbackStatus()) announceChanges();
            sd_bus_flush(bus);

            int timeout = -1;
            uint64_t busTimeout = 0;
            if (sd_bus_get_timeout(bus, &busTimeout) >= 0 && busTimeout != UINT64_MAX) {
                timespec ts{};
                clock_gettime(CLOCK_MONOTONIC, &ts);
                uint64_t nowUs = uint64_t(ts.tv_sec) * 1000000 + uint64_t(ts.tv_nsec) / 1000;
                // The bus gives an absolute monotonic time in microseconds. Rounding up, so that
                // 1500 left become 2 ms, keeps poll from returning too early and spinning.
                timeout = busTimeout > nowUs ? int((busTimeout - nowUs + 999) / 1000) : 0;
            }
            // A clock that moves by itself is waited for; a manual one wakes the thread when moved.
            if (deadline && Clock::current()->advancesByItself()) {
                // Rounded up too: 0.2504 seconds become 251 ms. A deadline just passed must give
                // 0, since poll takes a negative timeout as no limit.
                int ms = int(std::ceil((*deadline - Clock::currentTime()) * 1000));
                ms = std::max(ms, 0);
                timeout = timeout < 0 ? ms : std::min(timeout, ms);
            }
            pollfd fds[2] = {{sd_bus_get_fd(bus), short(sd_bus_get_events(bus)), 0}, {wakeFd, POLLIN, 0}};
            if (::poll(fds, 2, timeout) < 0 && errno != EINTR) break;
            if (fds[1].revents & POLLIN) {
                uint64_t count;
                // Sets the counter back to 0; left unread, the descriptor would stay ready and
                // poll would no longer sleep.
                [[maybe_unused]] auto n = ::read(wakeFd, &count, sizeof count);
            }
        }
    }

    // Runs `send` on the main queue and waits for its status; commandFailed when stopped first.
    Status onMain(std::function<Status(MPRemoteCommandCenter&)> send) {
        // Must not be called on the main queue, where it would wait for a block that cannot run
        // until it returns. The call object is shared because the block may still write to it
        // after an abandoned wait.
        auto call = std::make_shared<MainCall>();
        {
            std::lock_guard lock(mutex);
            waiting = call;
        }
        auto flag = alive;
        MPRemoteCommandCenter* centre = &commands;
        DispatchQueue::main()->async([call, flag, centre, send] {
            Status status = *flag ? send(*centre) : Status::commandFailed;
            std::lock_guard lock(call->mutex);
            call->status = status;
            call->done.notify_all();
        });
        std::unique_lock lock(call->mutex);
        call->done.wait(lock, [&] { return call->status.has_value() || call->abandoned; });
        Status status = call->status.value_or(Status::commandFailed);
        // Released before the outer mutex is taken: stop() locks the outer one first and this one
        // second, and the opposite order here could deadlock.
        lock.unlock();
        std::lock_guard guard(mutex);
        waiting.reset();
        return status;
    }

    // The result is meant to be returned by a bus handler: the error call fills `error` and gives
    // a negative errno, from which sd-bus makes the error reply.
    static int reply(sd_bus_message* m, Status status, sd_bus_error* error) {
        if (status == Status::success) return sd_bus_reply_method_return(m, "");
        return sd_bus_error_setf(error, SD_BUS_ERROR_FAILED, "the player refused the command (status %ld)", long(status));
    }

    int send(sd_bus_message* m, sd_bus_error* error, const std::shared_ptr<MPRemoteCommand> MPRemoteCommandCenter::*command) {
        return reply(m, onMain([command](MPRemoteCommandCenter& c) { return (c.*command)->send(); }), error);
    }
};

// ---- The vtables -------------------------------------------------------------------------------

namespace {

using Impl = MPRISBridge::Impl;
Impl& self(void* userdata) { return *static_cast<Impl*>(userdata); }

// The vtable takes plain function pointers, which cannot carry a capture, so the command is a
// template argument and each one gets its own handler.
template <const std::shared_ptr<MPRemoteCommand> MPRemoteCommandCenter::*Command>
int plainCommand(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    return self(userdata).send(m, error, Command);
}

int seek(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    int64_t offset = 0;
    if (int r = sd_bus_message_read(m, "x", &offset); r < 0) return r;
    if (offset == 0) return sd_bus_reply_method_return(m, "");
    // The sign picks the command and the event carries a positive length: -5000000 microseconds
    // become a skip backward of 5 seconds.
    double seconds = std::fabs(double(offset)) / 1e6;
    bool forward = offset > 0;
    auto status = self(userdata).onMain([seconds, forward](MPRemoteCommandCenter& c) {
        MPSkipIntervalCommandEvent event(seconds);
        return (forward ? c.skipForwardCommand : c.skipBackwardCommand)->send(event);
    });
    return Impl::reply(m, status, error);
}

int setPosition(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const char* trackId = nullptr;
    int64_t position = 0;
    if (int r = sd_bus_message_read(m, "ox", &trackId, &position); r < 0) return r;
    Impl& impl = self(userdata);
    auto info = impl.nowPlaying.nowPlayingInfo();
    // As the protocol asks: a stale track, a negative position or one past the end is ignored.
    auto duration = info ? number(*info, MPMediaItemPropertyPlaybackDuration) : std::nullopt;
    // Without a known duration there is no upper limit, and a position exactly at the end is still
    // accepted.
    if (!info || impl.trackPath() != trackId || position < 0 || (duration && position > microseconds(*duration)))
        return sd_bus_reply_method_return(m, "");
    double seconds = double(position) / 1e6;
    auto status = impl.onMain([seconds](MPRemoteCommandCenter& c) {
        MPChangePlaybackPositionCommandEvent event(seconds);
        return c.changePlaybackPositionCommand->send(event);
    });
    return Impl::reply(m, status, error);
}

int noOp(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

int raiseWindow(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    Impl& impl = self(userdata);
    // Without a raise function the call succeeds and does nothing; CanRaise is false in that case.
    if (!impl.identity.raise) return sd_bus_reply_method_return(m, "");
    auto status = impl.onMain([raise = impl.identity.raise](MPRemoteCommandCenter&) {
        raise();
        return Status::success;
    });
    return Impl::reply(m, status, error);
}

int getCanRaise(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", int(bool(self(userdata).identity.raise)));
}

int openUri(sd_bus_message*, void*, sd_bus_error* error) {
    return sd_bus_error_set(error, SD_BUS_ERROR_NOT_SUPPORTED, "opening addresses from the desktop's media controls is not supported");
}

int getRate(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
    return sd_bus_message_append(reply, "d", self(userdata).rate());
}

// Passes the wish on and stores nothing: the property shows a new rate only once the player writes
// it to the dictionary.
int setRate(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* userdata, sd_bus_error* error) {
    double rate = 0;
    if (int r = sd_bus_message_read(value, "d", &rate); r < 0) return r;
    Impl& impl = self(userdata);
    // The protocol reads a rate of 0 as a pause.
    if (rate == 0) {
        auto status = impl.onMain([](MPRemoteCommandCenter& c) { return c.pauseCommand->send(); });
        return status == Status::success ? 0 : sd_bus_error_set(error, SD_BUS_ERROR_FAILED, "the player refused to pause");
    }
    auto [lo, hi] = impl.rateRange();
    // NaN is neither below lo nor above hi, so the two comparisons alone would let it through.
    if (!std::isfinite(rate) || rate < lo || rate > hi)
        return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "rate %g is outside %g to %g", rate, lo, hi);
    auto status = impl.onMain([rate](MPRemoteCommandCenter& c) {
        MPChangePlaybackRateCommandEvent event{float(rate)};
        return c.changePlaybackRateCommand->send(event);
    });
    if (status != Status::success) return sd_bus_error_set(error, SD_BUS_ERROR_FAILED, "the player refused the rate");
    return 0;
}

int getStatus(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", self(userdata).playbackStatus().c_str());
}

// Gives the elapsed time as last written, without adding the time since; a missing or negative one
// reads as 0.
int getPosition(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto info = self(userdata).nowPlaying.nowPlayingInfo();
    auto elapsed = info ? number(*info, MPNowPlayingInfoPropertyElapsedPlaybackTime) : std::nullopt;
    return sd_bus_message_append(reply, "x", microseconds(std::max(0.0, elapsed.value_or(0))));
}

int getMetadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
    Impl& impl = self(userdata);
    auto info = impl.nowPlaying.nowPlayingInfo();
    // Opened and closed even without information, as the property's type needs an array, then an
    // empty one. Once r is negative the later entries are skipped and the error is returned.
    int r = sd_bus_message_open_container(reply, 'a', "{sv}");
    if (r < 0) return r;
    if (info) {
        std::string track = impl.trackPath();
        r = sd_bus_message_append(reply, "{sv}", "mpris:trackid", "o", track.c_str());
        if (r >= 0)
            if (auto duration = number(*info, MPMediaItemPropertyPlaybackDuration))
                r = sd_bus_message_append(reply, "{sv}", "mpris:length", "x", microseconds(*duration));
        if (r >= 0)
            if (auto title = text(*info, MPMediaItemPropertyTitle))
                r = sd_bus_message_append(reply, "{sv}", "xesam:title", "s", title->c_str());
        // The protocol defines the artist as a list, so the one name goes out as an array of
        // length 1.
        if (r >= 0)
            if (auto artist = text(*info, MPMediaItemPropertyArtist))
                r = sd_bus_message_append(reply, "{sv}", "xesam:artist", "as", 1, artist->c_str());
        if (r < 0) return r;
    }
    return sd_bus_message_close_container(reply);
}

template <const std::shared_ptr<MPRemoteCommand> MPRemoteCommandCenter::*Command>
int getCan(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", int(available(self(userdata).commands.*Command)));
}

int getCanSeek(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", int(self(userdata).canSeek()));
}

int getMinimumRate(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
    return sd_bus_message_append(reply, "d", self(userdata).rateRange().first);
}

int getMaximumRate(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
    return sd_bus_message_append(reply, "d", self(userdata).rateRange().second);
}

int getTrue(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", 1);
}

int getFalse(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", 0);
}

int getVolume(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "d", 1.0);
}

int getIdentity(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", self(userdata).identity.identity.c_str());
}

int getDesktopEntry(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", self(userdata).identity.desktopEntry.c_str());
}

int getNoStrings(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "as", 0);
}

using C = MPRemoteCommandCenter;

// With the offset 0, sd-bus hands each getter the Impl itself. Clients may keep constant
// properties, so the identity must be set before the object is published and stay unchanged while
// it is.
const sd_bus_vtable kRootVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", raiseWindow, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Quit", "", "", noOp, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("CanQuit", "b", getFalse, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanRaise", "b", getCanRaise, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("HasTrackList", "b", getFalse, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Identity", "s", getIdentity, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("DesktopEntry", "s", getDesktopEntry, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", getNoStrings, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", getNoStrings, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

// The change flag only declares the behaviour: announceChanges sends the signal, and sd-bus then
// calls these getters for the values. A property must carry the flag to be named there.
const sd_bus_vtable kPlayerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Play", "", "", plainCommand<&C::playCommand>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Pause", "", "", plainCommand<&C::pauseCommand>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("PlayPause", "", "", plainCommand<&C::togglePlayPauseCommand>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Stop", "", "", plainCommand<&C::stopCommand>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Next", "", "", plainCommand<&C::nextTrackCommand>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Previous", "", "", plainCommand<&C::previousTrackCommand>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Seek", "x", "", seek, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetPosition", "ox", "", setPosition, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("OpenUri", "s", "", openUri, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", getStatus, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_WRITABLE_PROPERTY("Rate", "d", getRate, setRate, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Metadata", "a{sv}", getMetadata, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Volume", "d", getVolume, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    // Changes of the position are not announced: the protocol has Seeked for jumps.
    SD_BUS_PROPERTY("Position", "x", getPosition, 0, 0),
    SD_BUS_PROPERTY("MinimumRate", "d", getMinimumRate, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("MaximumRate", "d", getMaximumRate, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanGoNext", "b", getCan<&C::nextTrackCommand>, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanGoPrevious", "b", getCan<&C::previousTrackCommand>, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanPlay", "b", getCan<&C::playCommand>, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanPause", "b", getCan<&C::pauseCommand>, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanSeek", "b", getCanSeek, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanControl", "b", getTrue, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

} // namespace

// ---- The bridge --------------------------------------------------------------------------------

MPRISBridge& MPRISBridge::shared() {
    static MPRISBridge bridge(MPRemoteCommandCenter::shared(), MPNowPlayingInfoCenter::defaultCenter());
    return bridge;
}

MPRISBridge::MPRISBridge(MPRemoteCommandCenter& commands, MPNowPlayingInfoCenter& nowPlaying)
    : impl_(std::make_unique<Impl>(commands, nowPlaying)) {}

MPRISBridge::~MPRISBridge() { stop(); }

std::string MPRISBridge::busName() const { return impl_->ownedName; }

bool MPRISBridge::start(const Identity& identity) {
    Impl& d = *impl_;
    // Already started: the first identity stays and the one passed now is ignored.
    if (d.thread.joinable()) return true;
    sd_bus* bus = nullptr;
    int r = sd_bus_open_user(&bus);
    if (r < 0) {
        static std::once_flag logged;
        std::call_once(logged, [r] {
            std::fprintf(stderr, "[MediaPlayer] no session bus (%s): the desktop's media controls are not available\n",
                         std::strerror(-r));
        });
        return false;
    }
    auto fail = [&](const char* what, int error) {
        std::fprintf(stderr, "[MediaPlayer] cannot publish the media controls: %s: %s\n", what, std::strerror(-error));
        for (auto* slot : d.slots) sd_bus_slot_unref(slot);
        d.slots.clear();
        sd_bus_flush_close_unref(bus);
        return false;
    };
    d.identity = identity;
    // The objects are added before the name is claimed, so a client that reacts to the name finds
    // them in place. The slots are kept for removing them later.
    for (auto [interface, vtable] : {std::pair{kRootInterface, kRootVtable}, std::pair{kPlayerInterface, kPlayerVtable}}) {
        sd_bus_slot* slot = nullptr;
        if ((r = sd_bus_add_object_vtable(bus, &slot, kPath, interface, vtable, &d)) < 0) return fail("object", r);
        d.slots.push_back(slot);
    }
    std::string name = std::string("org.mpris.MediaPlayer2.") + identity.name;
    r = sd_bus_request_name(bus, name.c_str(), 0);
    // Another connection holds the name. With the name player and process id 4242, the second try
    // is org.mpris.MediaPlayer2.player.instance4242.
    if (r == -EEXIST) {
        name += ".instance" + std::to_string(getpid());
        r = sd_bus_request_name(bus, name.c_str(), 0);
    }
    if (r < 0) return fail(name.c_str(), r);
    d.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d.wakeFd < 0) return fail("eventfd", -errno);
    d.bus = bus;
    d.ownedName = name;
    d.stopping = false;
    *d.alive = true;
    // Registered once wakeFd is set but before the thread starts: a write in between leaves its
    // note and a count in the eventfd for the first round.
    d.nowPlayingToken = d.nowPlaying.addObserver([&d] { d.nowPlayingChanged(); });
    // A clock moved by hand can pass the status deadline, and run() sets no timeout for such a
    // clock, so the move itself has to wake the thread.
    d.clockToken = Clock::addChangeObserver([&d] { d.wake(); });
    d.thread = std::thread([&d] { d.run(); });
    return true;
}

void MPRISBridge::stop() {
    Impl& d = *impl_;
    if (!d.thread.joinable()) return;
    d.nowPlaying.removeObserver(d.nowPlayingToken);
    Clock::removeChangeObserver(d.clockToken);
    *d.alive = false;
    d.stopping = true;
    {
        std::lock_guard lock(d.mutex);
        // If stop() runs on the main queue, the block the bus thread waits for cannot run until
        // stop() returns, so the join below would hang unless the wait is abandoned.
        if (d.waiting) {
            std::lock_guard callLock(d.waiting->mutex);
            d.waiting->abandoned = true;
            d.waiting->done.notify_all();
        }
    }
    d.wake();
    // The thread uses the slots, the bus and wakeFd until it ends, so it must be joined before
    // they are released.
    d.thread.join();
    for (auto* slot : d.slots) sd_bus_slot_unref(slot);
    d.slots.clear();
    sd_bus_flush_close_unref(d.bus);
    d.bus = nullptr;
    ::close(d.wakeFd);
    d.wakeFd = -1;
    d.ownedName.clear();
    // A new flag for the next start. Blocks still queued keep the old one, which stays false, so
    // they send nothing when they run.
    d.alive = std::make_shared<std::atomic<bool>>(true);
}

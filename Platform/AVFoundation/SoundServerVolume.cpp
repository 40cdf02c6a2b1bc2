/*
 * Follows and sets the volume of the default PulseAudio sink. connect() starts a threaded main
 * loop, waits for the context, reads the default sink and its volume, then subscribes to changes.
 * From then on, server events lead to fresh queries whose replies update the cached values and
 * call onChange on the loop's thread. The public methods take the loop's lock to share that state,
 * so onChange must not call them: the lock may not be taken from the loop's own thread.
 */
#include "Platform/AVFoundation/SoundServerVolume.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <string>

struct SoundServerVolume::Impl {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::function<void(float)> onChange;
    // Guarded by the main loop's lock.
    std::string sinkName;
    // The index and the channel volumes hold real values once haveSink is true.
    uint32_t sinkIndex = PA_INVALID_INDEX;
    pa_cvolume channels{};
    bool haveSink = false;
    // Set while connect() reads the first values: replies then wake the waiting thread, and
    // onChange stays silent.
    bool waiting = false;

    ~Impl() {
        // The thread is stopped first so that no callback runs during teardown. The context goes
        // before the loop is freed because it uses the loop's API. The lock must not be held here,
        // since stopping waits for the thread to end.
        if (loop) pa_threaded_mainloop_stop(loop);
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop) pa_threaded_mainloop_free(loop);
    }

    // Averages the channels and scales by PA_VOLUME_NORM (65536), so 32768 gives 0.5. Amplified
    // levels above the norm read as 1, and so does a missing sink.
    float average() const {
        if (!haveSink) return 1.0f;
        return std::clamp(float(pa_cvolume_avg(&channels)) / float(PA_VOLUME_NORM), 0.0f, 1.0f);
    }

    static void stateChanged(pa_context*, void* data) {
        auto* self = static_cast<Impl*>(data);
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    // The sink's volume; a change of value is reported (state changes of the sink are not).
    static void sinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data) {
        auto* self = static_cast<Impl*>(data);
        // PulseAudio calls this once for the sink and again with eol set to end the list, or with
        // a negative eol on failure. Waking the waiter at the end covers both outcomes.
        if (eol || !info) {
            if (self->waiting) pa_threaded_mainloop_signal(self->loop, 0);
            return;
        }
        // Compared before the cache is overwritten. A move to another sink with equal channel
        // volumes updates the index without a report.
        bool changed = !self->haveSink || !pa_cvolume_equal(&self->channels, &info->volume);
        self->sinkIndex = info->index;
        self->channels = info->volume;
        self->haveSink = true;
        if (changed && !self->waiting && self->onChange) self->onChange(self->average());
    }

    static void done(pa_context*, int, void* data) {
        pa_threaded_mainloop_signal(static_cast<Impl*>(data)->loop, 0);
    }

    static void serverInfo(pa_context* context, const pa_server_info* info, void* data) {
        auto* self = static_cast<Impl*>(data);
        // A new default name starts a sink query and returns without a signal; while connect()
        // waits, the end of that query in sinkInfo() wakes it instead. An unchanged name needs no
        // query.
        if (info && info->default_sink_name && self->sinkName != info->default_sink_name) {
            self->sinkName = info->default_sink_name;
            pa_operation_unref(pa_context_get_sink_info_by_name(context, self->sinkName.c_str(), sinkInfo, self));
            return;
        }
        if (self->waiting) pa_threaded_mainloop_signal(self->loop, 0);
    }

    static void event(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* data) {
        auto* self = static_cast<Impl*>(data);
        auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
            // The default output may have moved to another sink.
            pa_operation_unref(pa_context_get_server_info(context, serverInfo, self));
        } else if (facility == PA_SUBSCRIPTION_EVENT_SINK && index == self->sinkIndex &&
                   (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_CHANGE) {
            pa_operation_unref(pa_context_get_sink_info_by_index(context, index, sinkInfo, self));
        }
    }

    // Under the lock: waits for the operation, whose callback signals (a failed server ends the wait).
    bool await(pa_operation* operation) {
        if (!operation) return false;
        // Tested in a loop because state changes also signal the main loop. Waiting releases the
        // lock, which lets the callbacks run. The result tells whether the connection still
        // stands, not whether the operation itself succeeded.
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING &&
               pa_context_get_state(context) == PA_CONTEXT_READY)
            pa_threaded_mainloop_wait(loop);
        pa_operation_unref(operation);
        return pa_context_get_state(context) == PA_CONTEXT_READY;
    }
};

SoundServerVolume::SoundServerVolume(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as the unique_ptr needs for deleting it.
SoundServerVolume::~SoundServerVolume() = default;

std::unique_ptr<SoundServerVolume> SoundServerVolume::connect(std::function<void(float)> onChange) {
    auto impl = std::make_unique<Impl>();
    impl->onChange = std::move(onChange);
    impl->loop = pa_threaded_mainloop_new();
    if (!impl->loop) return nullptr;
    impl->context = pa_context_new(pa_threaded_mainloop_get_api(impl->loop), "Lumora");
    if (!impl->context) return nullptr;
    // Callbacks get the raw Impl pointer; moving the unique_ptr later does not change that
    // address.
    pa_context_set_state_callback(impl->context, Impl::stateChanged, impl.get());
    // With PA_CONTEXT_NOAUTOSPAWN no sound server is started if none is running. The loop's thread
    // does not run yet, so no lock is needed up to here.
    if (pa_context_connect(impl->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return nullptr;
    if (pa_threaded_mainloop_start(impl->loop) < 0) return nullptr;

    pa_threaded_mainloop_lock(impl->loop);
    bool ready = false;
    for (;;) {
        auto state = pa_context_get_state(impl->context);
        if (state == PA_CONTEXT_READY) {
            ready = true;
            break;
        }
        // A failed or terminated context will not become ready, so waiting longer would hang.
        if (!PA_CONTEXT_IS_GOOD(state)) break;
        pa_threaded_mainloop_wait(impl->loop);
    }
    if (ready) {
        // The first value is read before any change is reported.
        impl->waiting = true;
        ready = impl->await(pa_context_get_server_info(impl->context, Impl::serverInfo, impl.get()));
        if (ready && !impl->sinkName.empty())
            ready = impl->await(pa_context_get_sink_info_by_name(impl->context, impl->sinkName.c_str(),
                                                                 Impl::sinkInfo, impl.get()));
        impl->waiting = false;
    }
    if (ready) {
        // The callback is installed before subscribing so that the first event has a receiver.
        pa_context_set_subscribe_callback(impl->context, Impl::event, impl.get());
        ready = impl->await(pa_context_subscribe(
            impl->context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER),
            Impl::done, impl.get()));
    }
    // Copied under the lock, which must be released before a failing return destroys the Impl and
    // stops the thread.
    bool haveSink = impl->haveSink;
    pa_threaded_mainloop_unlock(impl->loop);
    // A server without any output has no volume to follow.
    if (!ready || !haveSink) return nullptr;
    return std::make_unique<SoundServerVolume>(std::move(impl));
}

bool SoundServerVolume::isConnected() const {
    pa_threaded_mainloop_lock(impl_->loop);
    bool ready = pa_context_get_state(impl_->context) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(impl_->loop);
    return ready;
}

float SoundServerVolume::volume() const {
    pa_threaded_mainloop_lock(impl_->loop);
    float value = impl_->average();
    pa_threaded_mainloop_unlock(impl_->loop);
    return value;
}

void SoundServerVolume::setVolume(float value) {
    value = std::clamp(value, 0.0f, 1.0f);
    pa_threaded_mainloop_lock(impl_->loop);
    // Without a ready connection and a known sink the request is dropped silently.
    if (impl_->haveSink && pa_context_get_state(impl_->context) == PA_CONTEXT_READY) {
        pa_cvolume target = impl_->channels;
        // Gives the sink's channels one common level: 0.25 becomes 16384. The cache is left as it
        // is, so volume() returns the old value until the server's change event has been answered,
        // which also triggers onChange.
        pa_cvolume_set(&target, impl_->channels.channels, pa_volume_t(std::lround(value * PA_VOLUME_NORM)));
        pa_operation* op =
            pa_context_set_sink_volume_by_index(impl_->context, impl_->sinkIndex, &target, nullptr, nullptr);
        // Releases our reference without waiting; the request still goes out.
        if (op) pa_operation_unref(op);
    }
    pa_threaded_mainloop_unlock(impl_->loop);
}

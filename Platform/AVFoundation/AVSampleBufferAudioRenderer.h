#pragma once
// Plays interleaved or planar PCM sample buffers through the SDL audio device, each at its
// presentation time on the timebase of the synchronizer it was added to. The device runs for
// the renderer's whole life and plays silence where there is nothing due, so its played
// position is a clock (deviceClock) that advances in real time; the synchronizer follows it.
//
// Buffers are converted to the device format when enqueued (any rate, layout and sample
// format). At rates other than 1 the audio is time-stretched with FFmpeg's atempo, which keeps
// the pitch. Audio that is late is dropped and audio that is early waits, so what is heard
// stays on the timeline.
//
// Thread-safe: enqueue and flush from any thread; the device renders on SDL's audio thread.

#include "Platform/AVFoundation/CMClock.h"
#include "Platform/AVFoundation/CMTimebase.h"
#include "Platform/CoreMedia/CMSampleBuffer.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NSError.h"

#include <functional>
#include <memory>
#include <optional>

enum class AVQueuedSampleBufferRenderingStatus { unknown = 0, rendering = 1, failed = 2 };
enum class AVAudioTimePitchAlgorithm { timeDomain, spectral, varispeed };
// A bit set, as the platform's.
enum class AVAudioSpatializationFormats : unsigned {
    none = 0,
    monoAndStereo = 3,
    multichannel = 4,
    monoStereoAndMultichannel = 7,
};

// One run of samples handed to the device, for measurement and checks.
struct PlayedAudio {
    double hostTime = 0;            // steady-clock seconds at which the run starts to be heard
    double mediaTime = 0;           // the timebase's time then (0 while paused)
    const float* samples = nullptr; // interleaved
    int frames = 0;
    int channels = 0;
    int sampleRate = 0;
};

class AVSampleBufferAudioRenderer {
public:
    // Opens the audio device (the preferred output channel count of the audio session, 48 kHz).
    // When no device can be opened the renderer reports `failed` with the error and drops what
    // it is given; it never pretends to play.
    static std::shared_ptr<AVSampleBufferAudioRenderer> make();
    ~AVSampleBufferAudioRenderer();
    AVSampleBufferAudioRenderer(const AVSampleBufferAudioRenderer&) = delete;
    AVSampleBufferAudioRenderer& operator=(const AVSampleBufferAudioRenderer&) = delete;

    AVQueuedSampleBufferRenderingStatus status() const;
    std::optional<NSError> error() const;

    float volume() const;
    void setVolume(float volume);
    bool isMuted() const;
    void setIsMuted(bool muted);
    AVAudioTimePitchAlgorithm audioTimePitchAlgorithm() const;
    void setAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithm algorithm);
    // Kept for callers; Linux output is never spatialised.
    AVAudioSpatializationFormats allowedAudioSpatializationFormats() const;
    void setAllowedAudioSpatializationFormats(AVAudioSpatializationFormats formats);

    // A buffer without data or with a format that is not linear PCM is dropped.
    void enqueue(const CMSampleBufferRef& buffer);
    // Discards every queued sample.
    void flush();
    bool isReadyForMoreMediaData() const;
    bool hasSufficientMediaDataForReliablePlaybackStart() const;
    void requestMediaDataWhenReady(std::shared_ptr<DispatchQueue> queue, std::function<void()> block);
    void stopRequestingMediaData();

    // Seconds of audio waiting to be played.
    double queuedDuration() const;
    // The played position of the device; null when no device is open.
    std::shared_ptr<CMClock> deviceClock() const;
    int outputSampleRate() const;
    int outputChannelCount() const;
    // Buffers dropped by enqueue because they could not be read.
    int droppedBufferCount() const;

    // Called on the audio thread with every run handed to the device. Must not block.
    void setPlaybackObserver(std::function<void(const PlayedAudio&)> observer);

    // The timeline the samples are placed on. Set by the synchronizer that adds the renderer.
    void attachTimebase(std::weak_ptr<CMTimebase> timebase);

    struct Impl;

private:
    AVSampleBufferAudioRenderer() = default;
    std::shared_ptr<Impl> impl_;
};

#pragma once
// The one owner of a libmpv handle per player. make() creates the handle, applies the start-up
// options (fixed ones and the engine settings), renders through libmpv's software renderer into
// the render view's pixel buffers on a render thread of its own, and reports libmpv's events and
// observed properties to the delegate on the serial queue "com.ArdoMPV.MPVManager".
//
// Property access and commands may be called from any thread (libmpv's client calls are
// thread-safe). The flags are atomics shared by the event queue and the owner. The handle is
// always terminated when the manager goes, after the wake-up callback is cleared and the render
// context freed.

#include "ArdoMPV/MPVManagerDelegate.h"
#include "ArdoMPV/MPVNode.h"
#include "ArdoMPV/SMBStream.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct mpv_handle;
struct mpv_event;
struct mpv_event_start_file;
struct mpv_render_context;
class DispatchQueue;
class MetalRenderView;

class MPVManager : public std::enable_shared_from_this<MPVManager> {
public:
    struct UserData {
        // Reply user data of the asynchronous "screenshot" command.
        static constexpr uint64_t screenshot = 1000000;
    };
    // Posted (no object) by the player screen when the render view was laid out at a new size.
    static constexpr const char* renderViewSizedNotification = "renderViewSized";

    // Start-up runs on the calling thread. A missing render view is a programming error: the
    // process stops.
    static std::shared_ptr<MPVManager> make(const std::shared_ptr<MetalRenderView>& videoRenderView);
    ~MPVManager();
    MPVManager(const MPVManager&) = delete;
    MPVManager& operator=(const MPVManager&) = delete;

    std::shared_ptr<MetalRenderView> videoRenderView() const { return videoRenderView_.lock(); }
    std::shared_ptr<MPVManagerDelegate> delegate() const;
    // Events reported before a delegate is set are dropped.
    void setDelegate(std::weak_ptr<MPVManagerDelegate> delegate);
    // Failures of the source that the engine cannot see (a relay's origin behind an address on
    // loopback that always answers): a count that grows with each. A file during which it grows
    // fails as an unreachable source, as one with a failed SMB read does. Any thread.
    void setSourceFailureCount(std::function<uint64_t()> count);
    std::shared_ptr<DispatchQueue> queue() const;

    std::atomic<bool> isLoadingMedia{false}; // the owner's: a file is being opened
    std::atomic<bool> isSeeking{false};
    bool isIdle() const { return isIdle_.load(); }
    void setIsIdle(bool idle) { isIdle_ = idle; }

    std::optional<std::string> mpvVersion() const { return mpvVersion_; }
    const char* mpvClientName() const { return mpvClientName_; }
    // The handle, for callers that need a libmpv call the wrapper does not offer. Null when
    // libmpv could not be created.
    mpv_handle* handle() const { return mpv_; }
    mpv_render_context* mpvRenderContext() const;

    void setWindowMinimized(bool minimized);
    void togleColorSpaceHint(bool enabled);
    // The option "target-colorspace-hint", "yes" or "no"; a refusal is logged.
    void setTargetColorspaceHint(bool enabled) { togleColorSpaceHint(enabled); }

    // Writes ignore libmpv's status; reads give 0, 0.0, false or none when unavailable.
    void setFlag(const std::string& name, bool value);
    void setInt(const std::string& name, int64_t value);
    void setDouble(const std::string& name, double value);
    void setFlagAsync(const std::string& name, bool value);
    void setIntAsync(const std::string& name, int64_t value);
    void setDoubleAsync(const std::string& name, double value);
    void setString(const std::string& name, const std::string& value);
    int64_t getInt(const std::string& name) const;
    double getDouble(const std::string& name) const;
    bool getFlag(const std::string& name) const;
    std::optional<std::string> getString(const std::string& name) const;
    std::optional<MPVNodeValue> getNode(const std::string& name) const;

    // Clockwise degrees the video filter chain turns the current video track's picture by: the
    // file's rotation tag, taken out of libmpv's output (its software renderer cannot turn a
    // picture) and into the filter chain before the first frame is decoded. 0 when unturned.
    int64_t filterRotation() const { return filterRotation_.load(); }
    // Whether the filter chain tone-maps the current video's picture for the SDR output: while
    // the decoder's pictures are HDR10 (PQ).
    bool filterToneMapping() const { return toneMapping_.load(); }

    // True when libmpv has a new frame to render (asked by the render thread).
    bool shouldRenderUpdateFrame();

    // An absent argument ends libmpv's argument list there. With `checkError` a failure is only
    // logged; otherwise `returnValueCallback` gets libmpv's status before command returns.
    void command(const std::string& name, const std::vector<std::optional<std::string>>& args = {},
                 bool checkError = true, const std::function<void(int)>& returnValueCallback = {});
    // The result arrives later as a reply event; only UserData::screenshot is acted on.
    void asyncCommand(const std::string& name, const std::vector<std::optional<std::string>>& args,
                      bool checkError, uint64_t replyUserdata);

    // Whether a seek to `seconds` can be made. Always, except in a stream that can only be
    // read on (a server that answers without ranges): there only what the cache holds and what
    // lies past it (reached by reading on) can be, a seek back before that cannot.
    bool canSeekTo(double seconds) const;
    bool isLinearStream() const { return linearStream_.load(); }

    // A negative status is logged, from the main queue; nothing else happens.
    static void checkError(int status);
    static void logMPVAPIError(int status);

    // The Dolby Vision profile and level a libmpv log line announces, if any; `recognised` tells
    // whether the line was one of the two that announce it.
    static std::optional<std::pair<std::string, std::string>> dolbyVisionInLogLine(const char* line,
                                                                                   bool* recognised = nullptr);

    // Whether the server of a web address takes no connection (refused, no route, a name that
    // does not resolve, no answer within two seconds). Blocks: never on the main thread.
    static bool serverTakesNoConnection(const std::string& address);

    // The path the start-up writes the decoder script to (Caches/"sfic.lua").
    static std::string hardwareDecodingScriptPath();

    struct PrivateKey {
        explicit PrivateKey() = default;
    };
    MPVManager(PrivateKey, const std::shared_ptr<MetalRenderView>& videoRenderView);

private:
    struct EventPump;
    struct Renderer;

    void mpvInit();
    void configureSubtitleFonts();
    void readEvents();
    void handleEvent(const mpv_event& event);
    void handlePropertyChange(const std::string& name, const void* data);
    void playerDidBecomeIdle();
    std::optional<std::string> startedFilePath(const mpv_event_start_file* started) const;
    // Checks, while playback waits for data, whether the demuxer's cache still grows.
    void watchStall(uint64_t generation);
    void endStalledFile(const std::string& cause);
    void turnPictureInFilterChain();
    // Sets, for the file being opened, the video decoder's thread count its pictures need.
    void chooseDecoderThreads();
    // Puts the tone-mapping filter into the chain for HDR10 pictures and takes it out for others.
    void toneMapInFilterChain(bool hdr);
    void send(const std::function<void(MPVManagerDelegate&)>& call);
    void setOption(const char* name, const std::string& value);
    // Notes the target of an exact seek the caller asks for (any other command forgets it).
    void noteSeek(const std::string& name, const std::vector<std::optional<std::string>>& args);
    // At a seek's restart: whether an MPEG-TS seek landed past its target and was made again.
    bool seekedAgainAfterLateLanding();

    mpv_handle* mpv_ = nullptr;
    const char* mpvClientName_ = nullptr;
    std::optional<std::string> mpvVersion_;
    std::weak_ptr<MetalRenderView> videoRenderView_;
    mutable std::mutex delegateMutex_;
    std::weak_ptr<MPVManagerDelegate> delegate_;
    std::shared_ptr<EventPump> pump_;
    std::unique_ptr<Renderer> renderer_;

    std::atomic<bool> fileEndedWhileLoading_{false};
    std::atomic<bool> fileLoaded_{false};
    std::atomic<bool> mpvInstanceDidFileLoaded_{false};
    // Whether the file now playing reached "file loaded": an error end after that is an end of
    // play, not a failed load.
    std::atomic<bool> currentFileDidLoad_{false};
    std::atomic<bool> isIdle_{false};
    std::atomic<int64_t> filterRotation_{0};     // written on the event queue only
    std::atomic<bool> toneMapping_{false};        // written on the event queue only
    std::atomic<bool> stallEndedFile_{false};    // the engine stopped the file for a stalled server
    // Why the file that ended failed, for the idle state that follows (event queue only).
    FileFailure failure_ = FileFailure::unknown;
    // Failed reads of the SMB reader; declared before the handle's end in the destructor, so it
    // outlives every reader. The count at the start of the current file is event-queue state.
    SMBReadFailures smbFailures_;
    uint64_t smbFailuresAtStart_ = 0;
    uint64_t sourceFailures() const;
    mutable std::mutex sourceFailureMutex_;
    std::function<uint64_t()> sourceFailureCount_; // guarded by sourceFailureMutex_
    uint64_t sourceFailuresAtStart_ = 0;           // event queue only
    std::atomic<bool> linearStream_{false};      // the file now open can only be read on
    bool serverUnreachable_ = false;             // a connection for the current file failed (event queue)
    std::optional<std::string> currentFilePath_; // event queue only
    // The stall watch's state, on the event queue only: the file it belongs to, whether
    // playback waits for data, the end of the demuxer's cache and when it last moved.
    uint64_t fileGeneration_ = 0;
    bool waitsForCache_ = false;
    std::optional<double> cacheEnd_;
    double cacheMovedAt_ = 0;
    // MPEG-TS seeks: the demuxer has no index and lands past a key frame decoded just before its
    // timestamp, and an exact seek then waits for the next key frame. It is asked `offset` seconds
    // early; a seek that still lands late raises the offset for the file and is made again.
    struct TsSeek {
        bool mpegts = false;
        double offset = 1;
        std::optional<double> target;
        int attempts = 0;
    };
    std::mutex tsSeekMutex_;
    TsSeek tsSeek_;
};

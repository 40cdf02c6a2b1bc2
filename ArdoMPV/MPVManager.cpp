#include "ArdoMPV/MPVManager.h"

#include "ArdoMPV/ArdoMPVSettings.h"
#include "ArdoMPV/Logger.h"
#include "ArdoMPV/MPVCommand.h"
#include "ArdoMPV/MPVOption.h"
#include "ArdoMPV/MPVProperty.h"
#include "ArdoMPV/SMBStream.h"
#include "ArdoMPV/SystemCertificates.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/CoreMedia/FFmpegLog.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/MetalRenderView.h"

#include <mpv/client.h>
#include <mpv/render.h>

extern "C" {
#include <libavutil/cpu.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The phone system's subtitle-font workaround is tied to its version 18; on this system
// fontconfig serves libass, so the gate is always closed.
constexpr bool needsSystemSubtitleFontWorkaround = false;

struct ObservedProperty {
    std::string_view name;
    mpv_format format;
};

const ObservedProperty observeProperties[] = {
    {MPVProperty::trackList, MPV_FORMAT_NONE},
    {MPVProperty::vf, MPV_FORMAT_NONE},
    {MPVProperty::af, MPV_FORMAT_NONE},
    {MPVOption::TrackSelection::vid, MPV_FORMAT_INT64},
    {MPVOption::TrackSelection::aid, MPV_FORMAT_INT64},
    {MPVOption::TrackSelection::sid, MPV_FORMAT_INT64},
    {MPVOption::Subtitle::secondarySid, MPV_FORMAT_INT64},
    {MPVOption::PlaybackControl::pause, MPV_FORMAT_FLAG},
    {MPVProperty::pausedForCache, MPV_FORMAT_FLAG},
    {MPVProperty::demuxerCacheTime, MPV_FORMAT_DOUBLE},
    {MPVOption::PlaybackControl::loopPlaylist, MPV_FORMAT_STRING},
    {MPVProperty::chapter, MPV_FORMAT_INT64},
    {MPVOption::Video::deinterlace, MPV_FORMAT_FLAG},
    {MPVOption::Video::hwdec, MPV_FORMAT_STRING},
    {MPVOption::Video::videoRotate, MPV_FORMAT_INT64},
    {MPVOption::Audio::mute, MPV_FORMAT_FLAG},
    {MPVOption::Audio::volume, MPV_FORMAT_DOUBLE},
    {MPVOption::Audio::audioDelay, MPV_FORMAT_DOUBLE},
    {MPVOption::PlaybackControl::speed, MPV_FORMAT_DOUBLE},
    {MPVOption::Subtitle::subDelay, MPV_FORMAT_DOUBLE},
    {MPVOption::Subtitle::subScale, MPV_FORMAT_DOUBLE},
    {MPVOption::Subtitle::subPos, MPV_FORMAT_DOUBLE},
    {MPVOption::Equalizer::contrast, MPV_FORMAT_INT64},
    {MPVOption::Equalizer::brightness, MPV_FORMAT_INT64},
    {MPVOption::Equalizer::gamma, MPV_FORMAT_INT64},
    {MPVOption::Equalizer::hue, MPV_FORMAT_INT64},
    {MPVOption::Equalizer::saturation, MPV_FORMAT_INT64},
    {MPVOption::Window::fullscreen, MPV_FORMAT_FLAG},
    {MPVOption::Window::ontop, MPV_FORMAT_FLAG},
    {MPVOption::Window::windowScale, MPV_FORMAT_DOUBLE},
    {MPVProperty::mediaTitle, MPV_FORMAT_STRING},
    {MPVProperty::videoParamsRotate, MPV_FORMAT_INT64},
    {MPVProperty::videoParamsPrimaries, MPV_FORMAT_STRING},
    {MPVProperty::videoParamsGamma, MPV_FORMAT_STRING},
    {MPVProperty::videoParamsGamma, MPV_FORMAT_STRING},
    {MPVProperty::idleActive, MPV_FORMAT_FLAG},
};

// Keeps video-toolbox decoding from falling back to software except for AV1, and gives each
// new file the default fallback threshold again. Inert where there is no such decoder.
constexpr const char* hardwareDecodingScript = R"lua(local function on_hwdec_current(name, value)
    local hwdec = string.lower(value or "")
    local codec = mp.get_property("video-codec") or ""
    if string.find(hwdec, "videotoolbox", 1, true) and not string.find(string.lower(codec), "av1", 1, true) then
        mp.set_property("vd-lavc-software-fallback", "no")
        mp.msg.debug("Disabled software fallback for videotoolbox (codec=" .. codec .. ")")
    end
end

mp.observe_property("hwdec-current", "string", on_hwdec_current)

mp.register_event("start-file", function()
    mp.set_property("vd-lavc-software-fallback", "40")
    mp.msg.debug("Enabled software fallback for videotoolbox")
end)
)lua";

// A rotated file's picture is turned by this filter, first in the chain (the player's flips then
// act on the picture as shown), under a label of its own so the player's filters never touch it.
constexpr const char* rotationFilterLabel = "@ardo_rotate";
constexpr const char* preloadedHook = "on_preloaded";

// libavcodec hands out its first picture only after a packet per frame thread, and libmpv fixes
// a decoder's thread count when it opens it: a thread per core makes a small video's start wait
// for packets it does not need. A file opens with a thread for every 1920x1080 at 7.5 pictures a
// second, at most libmpv's own count (a core each and one more, up to 16), and at least 8: an
// exact seek decodes from the key frame before its target as fast as the threads go, and with 4
// a seek in 1080p took half as long again. 1080p30 gets 8, 4K25 14.
constexpr double pixelsPerDecoderThreadSecond = 1920.0 * 1080.0 * 7.5;
constexpr int64_t fewestDecoderThreads = 8;
// A track whose rate the container does not give is taken at 60 pictures a second.
constexpr double unknownTrackFps = 60;

// libmpv's software renderer converts PQ pictures for an SDR target without tone mapping: light
// above SDR white clips and hues shift. An HDR10 picture goes through FFmpeg's tone mapping
// instead, the same curve as the core's display (linear light with 100 nits as 1.0, BT.709
// primaries, Hable's curve towards 1000 nits whatever peak libmpv hands on, BT.1886 coding),
// last in the chain.
constexpr const char* toneMapFilterLabel = "@ardo_tonemap";
constexpr const char* toneMapFilter =
    "lavfi=[zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0:peak=10,"
    "zscale=t=bt709:m=bt709:r=full,format=gbrp]";

// The filter graph that turns a picture `degrees` clockwise.
std::string rotationFilter(int64_t degrees) {
    switch (degrees) {
    case 90:
        return "lavfi=[transpose=clock]";
    case 180:
        return "lavfi=[hflip,vflip]";
    case 270:
        return "lavfi=[transpose=cclock]";
    default: {
        const std::string angle =
            std::to_string(static_cast<double>(degrees) * 3.14159265358979323846 / 180.0);
        return "lavfi=[rotate=" + angle + ":ow=rotw(" + angle + "):oh=roth(" + angle + ")]";
    }
    }
}

// How long a read may wait for a server's next byte: the core player's default stall limit.
constexpr const char* stallLimitSeconds = "30";
constexpr double stallLimit = 30;
// How often a play that waits for data looks whether the demuxer's cache still grows.
constexpr double stallCheckInterval = 0.5;

// FFmpeg's http input announces each retry after a failed read. After a read that timed out the
// server has stalled for the whole stall limit: that first give-up ends the file, where FFmpeg
// would open another window of the same length (and another, up to four).
bool isStallGiveUp(const mpv_event_log_message& message) {
    if (!message.prefix || !message.text || std::string_view(message.prefix).rfind("ffmpeg", 0) != 0)
        return false;
    const std::string_view text = message.text;
    // The text names the protocol first ("http: Will reconnect at ...").
    return text.find("Will reconnect at") != std::string_view::npos &&
           text.find("timed out") != std::string_view::npos;
}

// libmpv's word, at the open, that the stream can only be read on (a server that answers
// without ranges) and that seeking was enabled anyway: a seek ahead then reads on to its target.
bool isLinearStreamNotice(const mpv_event_log_message& message) {
    return message.text &&
           std::string_view(message.text).rfind("Not seekable, but enabling seeking on user request", 0) == 0;
}

// FFmpeg's word that a connection to the server could not be made (refused, timed out, no
// route, a name that does not resolve).
bool isUnreachableServerLine(const mpv_event_log_message& message) {
    if (!message.prefix || !message.text || std::string_view(message.prefix).rfind("ffmpeg", 0) != 0)
        return false;
    const std::string_view text = message.text;
    return (text.find("Connection to tcp://") != std::string_view::npos &&
            text.find(" failed") != std::string_view::npos) ||
           text.find("Failed to resolve hostname") != std::string_view::npos;
}

// Whether the server of a web address takes no connection (refused, no route, a name that does
// not resolve, no answer within two seconds). libmpv hands its log lines over only after its
// other events, so FFmpeg's own word on the failed connection may come after the file's end;
// a failed open of a web address asks the server itself.
bool serverTakesNoConnection(const std::string& address) {
    auto url = URL::string(address);
    if (!url || !url->host() || (url->scheme() != "http" && url->scheme() != "https")) return false;
    const int port = url->port().value_or(url->scheme() == "https" ? 443 : 80);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(url->host()->c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return true;
    bool connected = false;
    for (addrinfo* at = found; at && !connected; at = at->ai_next) {
        const int fd = socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) continue;
        if (connect(fd, at->ai_addr, at->ai_addrlen) == 0) {
            connected = true;
        } else if (errno == EINPROGRESS) {
            pollfd writable{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            connected = poll(&writable, 1, 2000) == 1 &&
                        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
        close(fd);
    }
    freeaddrinfo(found);
    return !connected;
}

std::string trimmedLines(const char* text) {
    std::string s = text ? text : "";
    size_t start = s.find_first_not_of("\r\n");
    if (start == std::string::npos) return {};
    size_t end = s.find_last_not_of("\r\n");
    return s.substr(start, end - start + 1);
}

} // namespace

bool MPVManager::serverTakesNoConnection(const std::string& address) {
    return ::serverTakesNoConnection(address);
}

std::optional<FileEndReason> fileEndReason(uint32_t rawValue) {
    switch (rawValue) {
    case 0: return FileEndReason::eof;
    case 2: return FileEndReason::stop;
    case 3: return FileEndReason::quit;
    case 4: return FileEndReason::error;
    case 5: return FileEndReason::redirect;
    default: return std::nullopt;
    }
}

// The wake-up path shared with libmpv's threads: it outlives every callback (the callback is
// cleared before the pump goes) and never holds the manager, so the manager's last reference
// can never be dropped on a libmpv thread (terminating the core from its own thread would hang).
struct MPVManager::EventPump {
    std::weak_ptr<MPVManager> manager;
    std::once_flag queueOnce;
    std::shared_ptr<DispatchQueue> queue_;

    const std::shared_ptr<DispatchQueue>& queue() {
        // Two libmpv threads may wake the manager at once: the queue is made exactly once.
        std::call_once(queueOnce, [this] {
            queue_ = DispatchQueue::make("com.ArdoMPV.MPVManager", DispatchQueue::Attributes::serial,
                                         DispatchQoS::userInitiated);
        });
        return queue_;
    }
};

// Renders on its own thread whenever libmpv reports an update: the update callback may not call
// libmpv itself, and the event queue must never wait on a frame.
struct MPVManager::Renderer {
    mpv_render_context* context = nullptr;
    std::weak_ptr<MetalRenderView> view;
    std::mutex mutex;
    std::condition_variable wake;
    bool pending = false;
    bool stopping = false;
    std::thread thread;

    static void updateCallback(void* context) {
        auto* self = static_cast<Renderer*>(context);
        {
            std::lock_guard lock(self->mutex);
            self->pending = true;
        }
        self->wake.notify_one();
    }

    void start() {
        mpv_render_context_set_update_callback(context, &Renderer::updateCallback, this);
        thread = std::thread([this] { run(); });
    }

    void run() {
        std::unique_lock lock(mutex);
        while (true) {
            wake.wait(lock, [this] { return pending || stopping; });
            if (stopping) return;
            pending = false;
            lock.unlock();
            if (mpv_render_context_update(context) & MPV_RENDER_UPDATE_FRAME) renderFrame();
            lock.lock();
        }
    }

    void renderFrame() {
        auto target = view.lock();
        int width = 0, height = 0;
        if (target) target->drawableSize(width, height);
        // Without a surface the frame is still taken, so libmpv's output does not wait for it.
        std::shared_ptr<RenderPixelBuffer> buffer =
            target && width > 0 && height > 0 ? target->dequeueBuffer(width, height)
                                              : std::make_shared<RenderPixelBuffer>(16, 16);
        int size[2] = {buffer->width(), buffer->height()};
        size_t stride = buffer->bytesPerRow();
        char format[] = "rgb0";
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SW_SIZE, size},
            {MPV_RENDER_PARAM_SW_FORMAT, format},
            {MPV_RENDER_PARAM_SW_STRIDE, &stride},
            {MPV_RENDER_PARAM_SW_POINTER, buffer->baseAddress()},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_render(context, params) >= 0 && target && width > 0 && height > 0)
            target->present(std::move(buffer));
    }

    ~Renderer() {
        if (!context) return;
        mpv_render_context_set_update_callback(context, nullptr, nullptr);
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_one();
        if (thread.joinable()) thread.join();
        mpv_render_context_free(context);
    }
};

std::shared_ptr<MPVManager> MPVManager::make(const std::shared_ptr<MetalRenderView>& videoRenderView) {
    auto manager = std::make_shared<MPVManager>(PrivateKey{}, videoRenderView);
    manager->pump_->manager = manager;
    manager->mpvInit();
    return manager;
}

MPVManager::MPVManager(PrivateKey, const std::shared_ptr<MetalRenderView>& videoRenderView)
    : videoRenderView_(videoRenderView), pump_(std::make_shared<EventPump>()) {}

MPVManager::~MPVManager() {
    if (mpv_) mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
    renderer_.reset();
    // Also a handle that never loaded a file: its threads, demuxer and audio output go with it.
    if (mpv_) mpv_terminate_destroy(mpv_);
    // libmpv handed FFmpeg's log back to FFmpeg's own printer, which writes addresses as they are.
    FFmpegLog::install();
}

std::shared_ptr<MPVManagerDelegate> MPVManager::delegate() const {
    std::lock_guard lock(delegateMutex_);
    return delegate_.lock();
}

void MPVManager::setDelegate(std::weak_ptr<MPVManagerDelegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

void MPVManager::setSourceFailureCount(std::function<uint64_t()> count) {
    std::lock_guard lock(sourceFailureMutex_);
    sourceFailureCount_ = std::move(count);
}

uint64_t MPVManager::sourceFailures() const {
    std::lock_guard lock(sourceFailureMutex_);
    return sourceFailureCount_ ? sourceFailureCount_() : 0;
}

std::shared_ptr<DispatchQueue> MPVManager::queue() const { return pump_->queue(); }

mpv_render_context* MPVManager::mpvRenderContext() const { return renderer_ ? renderer_->context : nullptr; }

std::string MPVManager::hardwareDecodingScriptPath() {
    auto caches = FileManager::defaultManager().urls(SearchPathDirectory::cachesDirectory);
    std::filesystem::path folder = caches.empty() ? std::filesystem::temp_directory_path()
                                                  : std::filesystem::path(caches.front().path());
    return (folder / "sfic.lua").string();
}

void MPVManager::setOption(const char* name, const std::string& value) {
    checkError(mpv_set_option_string(mpv_, name, value.c_str()));
}

void MPVManager::mpvInit() {
    mpv_ = mpv_create();
    if (!mpv_) {
        // Nothing below may touch a missing handle; the manager stays inert.
        Logger::log("mpv API error: cannot create a handle", Logger::Level::error);
        return;
    }
    mpvClientName_ = mpv_client_name(mpv_);
    // Files on SMB shares play through our own reader.
    if (!registerSMBStream(mpv_, &smbFailures_))
        Logger::log("mpv refused the smb reader", Logger::Level::error);

    auto option = [this](std::string_view name, const std::string& value) { setOption(std::string(name).c_str(), value); };
    option(MPVOption::Input::inputMediaKeys, "no");
    option(MPVOption::Window::keepOpen, "no");
    option(MPVOption::Audio::audioDisplay, "no");
    option(MPVOption::Video::hwdec, ArdoMPVSettings::enableHardwareAcceleration() ? "yes" : "no");
    option(MPVOption::Audio::audioDevice, "auto");
    configureSubtitleFonts();
    option(MPVOption::Video::deinterlace, ArdoMPVSettings::enableAutoDeinterlance() ? "yes" : "no");
    // libmpv 0.35's software renderer asserts (in mp_image_crop) on a picture that carries a
    // rotation, and takes the process with it: libmpv never turns a picture at its output here,
    // the filter chain does (turnPictureInFilterChain).
    option(MPVOption::Video::videoRotate, "no");

    const std::string scriptPath = hardwareDecodingScriptPath();
    {
        // Rewritten every start, so an edited copy never survives (nor a link in its place, which
        // is set aside); a failed write is ignored.
        FileManager::defaultManager().writeAtomically(scriptPath,
                                                      Data(std::string_view(hardwareDecodingScript)));
    }
    option(MPVOption::ProgramBehavior::scripts, scriptPath);

    // A value the app never writes (outside 0...2) loads every matching subtitle, as the default.
    switch (ArdoMPVSettings::subtitleAutoloadType()) {
    case static_cast<int64_t>(AutoLoadSub::NO): option(MPVOption::Subtitle::subAuto, "no"); break;
    case static_cast<int64_t>(AutoLoadSub::EXACT): option(MPVOption::Subtitle::subAuto, "exact"); break;
    default: option(MPVOption::Subtitle::subAuto, "all"); break;
    }
    option(MPVOption::Subtitle::subCodepage, "auto");
    option(MPVOption::Subtitle::subAssForceMargins, "yes");
    option(MPVOption::Subtitle::subUseMargins, "yes");
    option(MPVOption::Subtitle::subAssOverride, ArdoMPVSettings::enableOverwriteAssStyle() ? "force" : "yes");
    option(MPVOption::Screenshot::screenshotTemplate, "ardo_shot_%n");
    double volume = 100.0;
    checkError(mpv_set_option(mpv_, std::string(MPVOption::Audio::volume).c_str(), MPV_FORMAT_DOUBLE, &volume));
    option(MPVOption::PlaybackControl::hrSeekFramedrop, "yes");
    // A stream that can only be read on (a chunked answer without ranges) is still seekable
    // forward, by reading on to the target; libmpv would drop such a seek without a word.
    // canSeekTo() refuses the seeks back that reading on cannot reach.
    option(MPVOption::Demuxer::forceSeekable, "yes");
    // Remote media carry the account's credentials in their headers: only to a peer whose
    // certificate checks out against the system's CAs. A source whose own setting allows
    // unchecked peers turns "tls-verify" off for its file.
    option(MPVOption::Network::tlsVerify, "yes");
    if (auto ca = systemCAFile()) option(MPVOption::Network::tlsCaFile, *ca);
    option(MPVOption::Network::networkTimeout, stallLimitSeconds);
    // libmpv's built-in scripts each start a Lua state, and the first file waits for all of them:
    // the player has no console, stats overlay, conditional profiles or youtube-dl, so they are
    // never loaded (set after the start, "ytdl" would still load its hook).
    option(MPVOption::ProgramBehavior::ytdl, "no");
    option(MPVOption::ProgramBehavior::loadStatsOverlay, "no");
    option(MPVOption::ProgramBehavior::loadOsdConsole, "no");
    option(MPVOption::ProgramBehavior::loadAutoProfiles, "no");
    // The software renderer's scaler builds a graph per slice at the first picture of a file:
    // with a slice per core that costs 40-80 ms before the first frame on a busy machine, where
    // two slices draw even a 10-bit 4K picture into the view in about 6 ms.
    option(MPVOption::SoftwareScaler::zimgThreads, "2");

    auto* pump = pump_.get();
    mpv_set_wakeup_callback(
        mpv_,
        [](void* context) {
            auto* pump = static_cast<EventPump*>(context);
            std::weak_ptr<MPVManager> manager = pump->manager;
            pump->queue()->async([manager] {
                if (auto self = manager.lock()) self->readEvents();
            });
        },
        pump);
    for (const auto& property : observeProperties)
        mpv_observe_property(mpv_, 0, std::string(property.name).c_str(), property.format);

    auto view = videoRenderView_.lock();
    if (!view) {
        std::fprintf(stderr, "Fatal error: metal Layer not properly set, did you embed videoview in the nib?\n");
        std::abort();
    }

    mpv_initialize(mpv_);
    // Runs when a file's tracks are known and before its decoders start.
    checkError(mpv_hook_add(mpv_, 0, preloadedHook, 0));
    // Not the request headers: libmpv restores a reset option, at the end of a file, to its
    // value at that file's start, so headers set for the next file would give way to the last
    // file's (its token then goes to the next server). The player sets them at every load.
    mpv_set_option_string(mpv_, std::string(MPVOption::ProgramBehavior::resetOnNextFile).c_str(),
                          "ab-loop-a,ab-loop-b,audio-delay,pause,sub-delay,sub-codepage");
    if (ArdoMPVSettings::optInSpatialAudio())
        Logger::log("Spatial audio output is not available on this system; mpv's own output plays",
                    Logger::Level::warning);

    option(MPVOption::Video::vo, "libmpv");
    auto renderer = std::make_unique<Renderer>();
    renderer->view = view;
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, apiType},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    int created = mpv_render_context_create(&renderer->context, mpv_, params);
    checkError(created);
    if (created >= 0) {
        renderer->start();
        renderer_ = std::move(renderer);
    } else {
        renderer->context = nullptr;
    }

    auto property = [this](std::string_view name, const std::optional<std::string>& value) {
        if (value) checkError(mpv_set_property_string(mpv_, MPVProperty::options(name).c_str(), value->c_str()));
    };
    property(MPVOption::Subtitle::subColor, ArdoMPVSettings::subtitleFontColor());
    property(MPVOption::Subtitle::subBorderColor, ArdoMPVSettings::subtitleBorderColor());
    property(MPVOption::Subtitle::subBackColor, ArdoMPVSettings::subtitleBackgroundColor());
    double borderSize = ArdoMPVSettings::subtitleBorderWidth();
    checkError(mpv_set_property(mpv_, MPVProperty::options(MPVOption::Subtitle::subBorderSize).c_str(),
                                MPV_FORMAT_DOUBLE, &borderSize));
    double scale = std::abs(ArdoMPVSettings::subtitleScaleFactor());
    checkError(mpv_set_property(mpv_, MPVProperty::options(MPVOption::Subtitle::subScale).c_str(), MPV_FORMAT_DOUBLE,
                                &scale));
    int64_t position = ArdoMPVSettings::subtitlePosition();
    checkError(mpv_set_property(mpv_, MPVProperty::options(MPVOption::Subtitle::subPos).c_str(), MPV_FORMAT_INT64,
                                &position));
    mpvVersion_ = getString(std::string(MPVProperty::mpvVersion));
    checkError(mpv_observe_property(mpv_, 0, std::string(MPVOption::ProgramBehavior::scripts).c_str(),
                                    MPV_FORMAT_STRING));
    option(MPVOption::GPURenderer::hdrComputePeak, "auto");
    option(MPVOption::GPURenderer::allowDelayedPeakDetect, "yes");
}

void MPVManager::configureSubtitleFonts() {
    if (!needsSystemSubtitleFontWorkaround) return;
    setOption(std::string(MPVOption::Subtitle::subFontProvider).c_str(), "none");
    setOption(std::string(MPVOption::Subtitle::subFont).c_str(), "PingFang SC Regular");
}

void MPVManager::readEvents() {
    while (mpv_) {
        mpv_event* event = mpv_wait_event(mpv_, 0);
        if (!event || event->event_id == MPV_EVENT_NONE) return;
        handleEvent(*event);
    }
}

void MPVManager::send(const std::function<void(MPVManagerDelegate&)>& call) {
    if (auto receiver = delegate()) call(*receiver);
}

void MPVManager::handleEvent(const mpv_event& event) {
    switch (event.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* message = static_cast<const mpv_event_log_message*>(event.data);
        if (message && isLinearStreamNotice(*message)) linearStream_ = true;
        if (message && isUnreachableServerLine(*message)) serverUnreachable_ = true;
        if (message && isStallGiveUp(*message)) {
            endStalledFile("The server sent nothing for " + std::string(stallLimitSeconds) + " s");
            return;
        }
        bool recognised = false;
        auto found = dolbyVisionInLogLine(message ? message->text : nullptr, &recognised);
        if (found) {
            std::printf("Profile: %s, Level: %s\n", found->first.c_str(), found->second.c_str());
            send([&](MPVManagerDelegate& d) { d.mpvDolbyVisionDetected(found->first, found->second); });
        } else if (recognised) {
            std::printf("No match found\n");
        }
        return;
    }
    case MPV_EVENT_COMMAND_REPLY:
        if (event.reply_userdata == UserData::screenshot) {
            const int status = event.error;
            send([status](MPVManagerDelegate& d) { d.mpvScreenshotDidFinish(status); });
        }
        return;
    case MPV_EVENT_START_FILE:
        // Verbose is the level of the Dolby Vision announcement. Trace would add every trace line
        // of FFmpeg's demuxers: some 860 000 for the index of a three-hour MP4, formatted on
        // libmpv's core thread before the first picture.
        mpv_request_log_messages(mpv_, "v");
        currentFileDidLoad_ = false;
        stallEndedFile_ = false;
        failure_ = FileFailure::unknown;
        smbFailuresAtStart_ = smbFailures_.count();
        sourceFailuresAtStart_ = sourceFailures();
        linearStream_ = false;
        serverUnreachable_ = false;
        ++fileGeneration_;
        cacheEnd_.reset();
        cacheMovedAt_ = Clock::currentTime();
        waitsForCache_ = false;
        setIsIdle(false);
        currentFilePath_ = startedFilePath(static_cast<const mpv_event_start_file*>(event.data));
        send([this](MPVManagerDelegate& d) { d.mpvFileDidStart(currentFilePath_); });
        return;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        FileEndReason reason =
            end ? fileEndReason(static_cast<uint32_t>(end->reason)).value_or(FileEndReason::eof) : FileEndReason::eof;
        // Stopped by the engine for a stalled server: a failure, not the user's stop.
        if (stallEndedFile_.exchange(false)) reason = FileEndReason::error;
        FileFailure failure = FileFailure::unknown;
        // libmpv takes a failed read of the SMB reader for the end of the file, and an answer
        // the relay broke off as its origin failed may end as one too.
        if ((reason == FileEndReason::eof || reason == FileEndReason::error) &&
            (smbFailures_.count() != smbFailuresAtStart_ || sourceFailures() != sourceFailuresAtStart_)) {
            reason = FileEndReason::error;
            failure = FileFailure::sourceUnreachable;
        }
        // A file whose header opens but that holds no frame "loads", then ends with this error:
        // a failed load, with no position to keep.
        const bool nothingPlayed =
            end && end->reason == MPV_END_FILE_REASON_ERROR && end->error == MPV_ERROR_NOTHING_TO_PLAY;
        if (nothingPlayed) failure = FileFailure::nothingPlayed;
        // Sound alone, and no sound output opened: mpv ends the file with an error as soon as it
        // loaded (an end of play, its position kept, then the failure at idle).
        const bool noSoundOutput =
            end && end->reason == MPV_END_FILE_REASON_ERROR && end->error == MPV_ERROR_AO_INIT_FAILED;
        if (noSoundOutput) failure = FileFailure::noSoundOutput;
        if (!nothingPlayed && !noSoundOutput && !serverUnreachable_ && !currentFileDidLoad_ &&
            (reason == FileEndReason::error || reason == FileEndReason::eof) &&
            failure == FileFailure::unknown && currentFilePath_)
            serverUnreachable_ = serverTakesNoConnection(*currentFilePath_);
        // A file that failed after its server could not be reached failed for that.
        if (!nothingPlayed && !noSoundOutput && serverUnreachable_ && reason != FileEndReason::stop &&
            reason != FileEndReason::quit && reason != FileEndReason::redirect)
            failure = FileFailure::sourceUnreachable;
        bool failedLoad = nothingPlayed ||
                          (isLoadingMedia ? (reason == FileEndReason::eof || reason == FileEndReason::quit ||
                                             reason == FileEndReason::error)
                                          : (reason == FileEndReason::error && !currentFileDidLoad_));
        if (failedLoad || reason == FileEndReason::error) {
            failure_ = failure;
            fileEndedWhileLoading_ = true;
        }
        if (failedLoad) {
            isLoadingMedia = false;
            return;
        }
        // An error after the file loaded is still an end of play (its position is kept), and a
        // failure at the idle state that follows.
        send([reason](MPVManagerDelegate& d) { d.mpvFileDidEnd(reason); });
        return;
    }
    case MPV_EVENT_FILE_LOADED:
        // An MPEG-TS has no index: FFmpeg's timestamp search goes by decoding times and lands
        // past a key frame decoded before its picture's time (the first one, with B-frames,
        // before the start time), and an exact seek then waits for the next key frame, seconds
        // on. The demuxer is asked a second earlier there, more once a seek shows the key frames
        // to lie further apart.
        {
            std::lock_guard lock(tsSeekMutex_);
            tsSeek_ = TsSeek{};
            tsSeek_.mpegts = getString(std::string(MPVProperty::fileFormat)) == "mpegts";
            setString(std::string(MPVOption::PlaybackControl::hrSeekDemuxerOffset), tsSeek_.mpegts ? "1" : "0");
        }
        fileLoaded_ = true;
        mpvInstanceDidFileLoaded_ = true;
        currentFileDidLoad_ = true;
        send([](MPVManagerDelegate& d) { d.mpvFileDidLoad(); });
        return;
    case MPV_EVENT_VIDEO_RECONFIG:
        if (isLoadingMedia) return;
        send([](MPVManagerDelegate& d) { d.mpvVideoDidReconfigure(); });
        return;
    case MPV_EVENT_SEEK: {
        // A seek made again is the same seek to the delegate.
        bool again = false;
        {
            std::lock_guard lock(tsSeekMutex_);
            again = tsSeek_.attempts > 0;
        }
        isSeeking = true;
        if (!again) send([](MPVManagerDelegate& d) { d.mpvDidStartSeeking(); });
        return;
    }
    case MPV_EVENT_IDLE:
        // A file that fails at once leaves idle-active true before and after, so its change may never
        // be reported; the idle event still is.
        playerDidBecomeIdle();
        return;
    case MPV_EVENT_PLAYBACK_RESTART:
        if (seekedAgainAfterLateLanding()) return;
        send([](MPVManagerDelegate& d) { d.mpvPlaybackDidRestart(); });
        isSeeking = false;
        setIsIdle(false);
        return;
    case MPV_EVENT_HOOK: {
        const auto* hook = static_cast<const mpv_event_hook*>(event.data);
        if (!hook) return;
        if (hook->name && std::string_view(hook->name) == preloadedHook) {
            turnPictureInFilterChain();
            chooseDecoderThreads();
        }
        // libmpv waits for every hook to be continued: the file would never open otherwise.
        mpv_hook_continue(mpv_, hook->id);
        return;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        if (property && property->name)
            handlePropertyChange(property->name, property->format == MPV_FORMAT_NONE ? nullptr : property->data);
        return;
    }
    default: return;
    }
}

// A server that trickles (a byte every few seconds) keeps every read alive, and libmpv's own
// timeout never fires: the stall is judged by progress instead. While playback waits for data
// and the end of what the demuxer has cached has not moved for the stall limit, the file ends
// with the stall's error.
void MPVManager::watchStall(uint64_t generation) {
    std::weak_ptr<MPVManager> weak = pump_->manager;
    queue()->asyncAfter(stallCheckInterval, [weak, generation] {
        auto self = weak.lock();
        if (!self || !self->mpv_ || generation != self->fileGeneration_ || !self->waitsForCache_) return;
        if (Clock::currentTime() - self->cacheMovedAt_ >= stallLimit) {
            self->endStalledFile("The demuxer cache has not grown for " + std::string(stallLimitSeconds) + " s");
            return;
        }
        self->watchStall(generation);
    });
}

void MPVManager::endStalledFile(const std::string& cause) {
    if (stallEndedFile_.exchange(true)) return;
    Logger::log(cause + ": the file ends with an error", Logger::Level::error);
    asyncCommand("stop", {}, true, 0);
}

// The file of a start event, by its playlist entry: a load that fails at once (a refused
// connection) has ended before this event is read, and the "path" property with it.
std::optional<std::string> MPVManager::startedFilePath(const mpv_event_start_file* started) const {
    if (started) {
        const int64_t count = getInt("playlist-count");
        for (int64_t i = 0; i < count; ++i) {
            const std::string entry = "playlist/" + std::to_string(i) + "/";
            if (getInt(entry + "id") == started->playlist_entry_id) return getString(entry + "filename");
        }
    }
    return getString(std::string(MPVProperty::path));
}

void MPVManager::playerDidBecomeIdle() {
    if (fileEndedWhileLoading_.exchange(false)) {
        const FileFailure failure = std::exchange(failure_, FileFailure::unknown);
        send([failure](MPVManagerDelegate& d) { d.mpvFileDidFail(failure); });
    }
    setIsIdle(true);
    if (fileLoaded_.exchange(false)) send([](MPVManagerDelegate& d) { d.mpvPlaybackDidBecomeIdle(); });
}

void MPVManager::turnPictureInFilterChain() {
    // Before the decoders start no track is selected yet: the chosen one ("vid"), else the one
    // mpv picks first (a default track, else the first).
    const auto vid = getString(std::string(MPVOption::TrackSelection::vid));
    std::optional<int64_t> chosen, byDefault, first;
    const int64_t count = getInt("track-list/count");
    for (int64_t i = 0; i < count && !chosen; ++i) {
        const std::string track = "track-list/" + std::to_string(i) + "/";
        if (getString(track + "type") != "video" || getFlag(track + "albumart")) continue;
        const int64_t rotation = getInt(track + "demux-rotation");
        if (getFlag(track + "selected") || vid == std::to_string(getInt(track + "id")))
            chosen = rotation;
        else if (!byDefault && getFlag(track + "default"))
            byDefault = rotation;
        else if (!first)
            first = rotation;
    }
    const int64_t tagged = chosen.value_or(byDefault.value_or(first.value_or(0)));
    const int64_t rotation = (tagged % 360 + 360) % 360;
    if (rotation == filterRotation_) return;
    if (filterRotation_ != 0) command("vf", {"remove", rotationFilterLabel}, false, [](int) {});
    filterRotation_ = 0;
    if (rotation == 0) return;
    int status = -1;
    command("change-list", {"vf", "pre", std::string(rotationFilterLabel) + ":" + rotationFilter(rotation)},
            false, [&status](int code) { status = code; });
    if (status >= 0)
        filterRotation_ = rotation;
    else
        Logger::log("mpv refused the rotation filter: the picture is shown unturned", Logger::Level::error);
}

void MPVManager::chooseDecoderThreads() {
    // A count of the caller's own stays.
    if (getInt(std::string(MPVOption::Video::vdLavcThreads)) != 0) return;
    // The largest video track decides: a switch of track reopens the decoder with this count.
    double pixelRate = 0;
    const int64_t count = getInt("track-list/count");
    for (int64_t i = 0; i < count; ++i) {
        const std::string track = "track-list/" + std::to_string(i) + "/";
        if (getString(track + "type") != "video" || getFlag(track + "albumart")) continue;
        const int64_t width = getInt(track + "demux-w"), height = getInt(track + "demux-h");
        // A size the demuxer cannot tell before decoding: libmpv's own count.
        if (width <= 0 || height <= 0) return;
        const double fps = getDouble(track + "demux-fps");
        pixelRate = std::max(pixelRate, double(width) * double(height) * (fps > 0 ? fps : unknownTrackFps));
    }
    if (pixelRate <= 0) return;
    const int64_t automatic = std::min<int64_t>(av_cpu_count() + 1, 16);
    // A frame duration in whole nanoseconds (Matroska's) reads 30 pictures a second as 30.0000003.
    const auto needed = static_cast<int64_t>(std::ceil(pixelRate / pixelsPerDecoderThreadSecond - 1e-3));
    const int64_t threads = std::max(needed, fewestDecoderThreads);
    if (threads >= automatic) return;
    // File-local: the next file starts from libmpv's count again.
    setString(MPVProperty::fileLocalOptions(MPVOption::Video::vdLavcThreads), std::to_string(threads));
}

void MPVManager::toneMapInFilterChain(bool hdr) {
    if (hdr == toneMapping_.load()) return;
    int status = -1;
    if (hdr)
        command("vf", {"add", std::string(toneMapFilterLabel) + ":" + toneMapFilter}, false,
                [&status](int code) { status = code; });
    else
        command("vf", {"remove", toneMapFilterLabel}, false, [&status](int code) { status = code; });
    if (status >= 0)
        toneMapping_ = hdr;
    else if (hdr)
        Logger::log("mpv refused the tone-mapping filter: the HDR picture is shown clipped", Logger::Level::error);
}

void MPVManager::handlePropertyChange(const std::string& name, const void* data) {
    using P = MPVProperty;
    using O = MPVOption;
    if (name == O::TrackSelection::vid) {
        turnPictureInFilterChain();
        send([](MPVManagerDelegate& d) { d.mpvVideoTrackDidChange(); });
    } else if (name == O::TrackSelection::aid) {
        send([](MPVManagerDelegate& d) {
            d.mpvPlaybackSettingsDidChange();
            d.mpvAudioSelectionDidChange();
        });
    } else if (name == O::Subtitle::secondarySid || name == O::TrackSelection::sid || name == O::Subtitle::subScale ||
               name == O::Subtitle::subPos || name == O::Video::hwdec) {
        send([](MPVManagerDelegate& d) { d.mpvPlaybackSettingsDidChange(); });
    } else if (name == O::PlaybackControl::pause) {
        if (!data) return;
        bool paused = *static_cast<const int*>(data) != 0;
        send([paused](MPVManagerDelegate& d) { d.mpvPauseDidChange(paused); });
    } else if (name == P::demuxerCacheTime) {
        if (!data) return;
        double end = *static_cast<const double*>(data);
        if (!cacheEnd_ || end > *cacheEnd_) cacheMovedAt_ = Clock::currentTime();
        cacheEnd_ = end;
    } else if (name == P::pausedForCache) {
        if (!data) return;
        bool waits = *static_cast<const int*>(data) != 0;
        if (waits && !waitsForCache_) {
            waitsForCache_ = true;
            watchStall(fileGeneration_);
        }
        waitsForCache_ = waits;
    } else if (name == P::videoParamsRotate) {
        if (data) std::printf("videoParamsRotate: %lld\n", static_cast<long long>(*static_cast<const int64_t*>(data)));
    } else if (name == P::idleActive) {
        if (!getFlag(std::string(P::idleActive))) return;
        playerDidBecomeIdle();
    } else if (name == O::PlaybackControl::speed) {
        if (!data) return;
        double speed = *static_cast<const double*>(data);
        send([speed](MPVManagerDelegate& d) { d.mpvSpeedDidChange(speed); });
    } else if (name == P::chapter) {
        if (!data) return;
        int64_t chapter = *static_cast<const int64_t*>(data);
        send([chapter](MPVManagerDelegate& d) { d.mpvChapterDidChange(chapter); });
    } else if (name == O::Audio::volume) {
        if (!data) return;
        double volume = *static_cast<const double*>(data);
        send([volume](MPVManagerDelegate& d) { d.mpvVolumeDidChange(volume); });
    } else if (name == O::Audio::audioDelay) {
        if (!data) return;
        double delay = *static_cast<const double*>(data);
        send([delay](MPVManagerDelegate& d) {
            d.mpvAudioDelayDidChange(delay);
            d.mpvPlaybackSettingsDidChange();
        });
    } else if (name == O::Subtitle::subDelay) {
        if (!data) return;
        double delay = *static_cast<const double*>(data);
        send([delay](MPVManagerDelegate& d) {
            d.mpvSubtitleDelayDidChange(delay);
            d.mpvPlaybackSettingsDidChange();
        });
    } else if (name == P::videoParamsGamma) {
        // The decoder's own transfer (video-params is read before the filters).
        auto gamma = getString(std::string(P::videoParamsGamma));
        if (gamma && !gamma->empty()) toneMapInFilterChain(*gamma == "pq");
    } else if (name == P::videoParamsPrimaries) {
        auto primaries = getString(std::string(P::videoParamsPrimaries));
        if (!primaries || primaries->empty()) return;
        send([](MPVManagerDelegate& d) { d.mpvVideoPrimariesDidChange(); });
        mpv_request_log_messages(mpv_, "warn");
    }
}

std::optional<std::pair<std::string, std::string>> MPVManager::dolbyVisionInLogLine(const char* line,
                                                                                  bool* recognised) {
    static const std::regex configRecord("profile (\\d+) level (\\d+)");
    static const std::regex versionLine("profile: (\\d+), level: (\\d+)");
    std::string text = trimmedLines(line);
    const std::regex* pattern = nullptr;
    // Only two kinds of line are looked into: at trace level every line comes through here.
    if (text.rfind("Found Dolby Vision config record:", 0) == 0)
        pattern = &configRecord;
    else if (text.rfind("|  + Dolby Vision - version:", 0) == 0)
        pattern = &versionLine;
    if (recognised) *recognised = pattern != nullptr;
    if (!pattern) return std::nullopt;
    std::smatch match;
    if (!std::regex_search(text, match, *pattern) || !match[1].matched || !match[2].matched) return std::nullopt;
    return std::pair{match[1].str(), match[2].str()};
}

void MPVManager::setWindowMinimized(bool minimized) {
    if (mpv_) setOption(std::string(MPVOption::Window::windowMinimized).c_str(), minimized ? "yes" : "no");
}

void MPVManager::togleColorSpaceHint(bool enabled) {
    if (mpv_) setOption(std::string(MPVOption::GPURenderer::targetColorspaceHint).c_str(), enabled ? "yes" : "no");
}

void MPVManager::setFlag(const std::string& name, bool value) {
    int flag = value ? 1 : 0;
    if (mpv_) mpv_set_property(mpv_, name.c_str(), MPV_FORMAT_FLAG, &flag);
}
void MPVManager::setInt(const std::string& name, int64_t value) {
    if (mpv_) mpv_set_property(mpv_, name.c_str(), MPV_FORMAT_INT64, &value);
}
void MPVManager::setDouble(const std::string& name, double value) {
    if (mpv_) mpv_set_property(mpv_, name.c_str(), MPV_FORMAT_DOUBLE, &value);
}
void MPVManager::setFlagAsync(const std::string& name, bool value) {
    int flag = value ? 1 : 0;
    if (mpv_) mpv_set_property_async(mpv_, 0, name.c_str(), MPV_FORMAT_FLAG, &flag);
}
void MPVManager::setIntAsync(const std::string& name, int64_t value) {
    if (mpv_) mpv_set_property_async(mpv_, 0, name.c_str(), MPV_FORMAT_INT64, &value);
}
void MPVManager::setDoubleAsync(const std::string& name, double value) {
    if (mpv_) mpv_set_property_async(mpv_, 0, name.c_str(), MPV_FORMAT_DOUBLE, &value);
}
void MPVManager::setString(const std::string& name, const std::string& value) {
    if (mpv_) mpv_set_property_string(mpv_, name.c_str(), value.c_str());
}

int64_t MPVManager::getInt(const std::string& name) const {
    int64_t value = 0;
    if (mpv_) mpv_get_property(mpv_, name.c_str(), MPV_FORMAT_INT64, &value);
    return value;
}

double MPVManager::getDouble(const std::string& name) const {
    double value = 0;
    if (mpv_) mpv_get_property(mpv_, name.c_str(), MPV_FORMAT_DOUBLE, &value);
    return value;
}

bool MPVManager::getFlag(const std::string& name) const {
    int value = 0;
    if (mpv_) mpv_get_property(mpv_, name.c_str(), MPV_FORMAT_FLAG, &value);
    return value > 0;
}

std::optional<std::string> MPVManager::getString(const std::string& name) const {
    if (!mpv_) return std::nullopt;
    char* text = mpv_get_property_string(mpv_, name.c_str());
    if (!text) return std::nullopt;
    std::string value(text);
    mpv_free(text);
    return value;
}

std::optional<MPVNodeValue> MPVManager::getNode(const std::string& name) const {
    if (!mpv_) return std::nullopt;
    mpv_node node{};
    mpv_get_property(mpv_, name.c_str(), MPV_FORMAT_NODE, &node);
    auto value = MPVNode::parse(node);
    mpv_free_node_contents(&node);
    return value;
}

bool MPVManager::shouldRenderUpdateFrame() {
    auto* context = mpvRenderContext();
    return context && (mpv_render_context_update(context) & MPV_RENDER_UPDATE_FRAME);
}

namespace {

// name, the present arguments up to the first absent one, and the terminating null.
std::vector<const char*> argumentVector(const std::string& name, const std::vector<std::optional<std::string>>& args) {
    std::vector<const char*> vector{name.c_str()};
    for (const auto& arg : args) {
        if (!arg) break;
        vector.push_back(arg->c_str());
    }
    vector.push_back(nullptr);
    return vector;
}

// A file to load from an SMB share goes to our own reader.
std::vector<std::optional<std::string>> loadable(const std::string& name,
                                                 std::vector<std::optional<std::string>> args) {
    if (name == "loadfile" && !args.empty() && args.front()) args.front() = smbStreamAddress(*args.front());
    return args;
}
} // namespace

void MPVManager::noteSeek(const std::string& name, const std::vector<std::optional<std::string>>& args) {
    std::lock_guard lock(tsSeekMutex_);
    if (!tsSeek_.mpegts) return;
    tsSeek_.target.reset();
    tsSeek_.attempts = 0;
    // Only absolute seeks are exact (hr-seek's default); the others land on key frames by design.
    if (name != "seek" || args.size() < 2 || !args[0] || !args[1]) return;
    const std::string& flags = *args[1];
    if (flags != "absolute" && flags != "absolute+exact" && flags != "exact+absolute") return;
    char* end = nullptr;
    const double target = std::strtod(args[0]->c_str(), &end);
    if (end != args[0]->c_str() && *end == '\0' && std::isfinite(target)) tsSeek_.target = target;
}

bool MPVManager::seekedAgainAfterLateLanding() {
    // Later than this past the target is a landing on the next key frame, not on the target's picture.
    constexpr double kLate = 0.2;
    constexpr int kMostAttempts = 3;
    std::unique_lock lock(tsSeekMutex_);
    if (!tsSeek_.target) return false;
    const double target = *tsSeek_.target;
    const double landing = getDouble(std::string(MPVProperty::timePos));
    if (!(landing > target + kLate) || tsSeek_.attempts >= kMostAttempts) {
        tsSeek_.target.reset();
        tsSeek_.attempts = 0;
        return false;
    }
    // The key frames lie at least as far apart as the landing is late.
    tsSeek_.offset = std::ceil(tsSeek_.offset + landing - target);
    ++tsSeek_.attempts;
    const std::string offset = std::to_string(tsSeek_.offset), at = std::to_string(target);
    lock.unlock();
    setString(std::string(MPVOption::PlaybackControl::hrSeekDemuxerOffset), offset);
    const char* again[] = {"seek", at.c_str(), "absolute+exact", nullptr};
    return mpv_command(mpv_, again) >= 0;
}

bool MPVManager::canSeekTo(double seconds) const {
    if (!linearStream_) return true;
    double reached = getDouble(std::string(MPVProperty::timePos));
    if (auto state = getNode(std::string(MPVProperty::demuxerCacheState))) {
        const auto* map = state->get<MPVNodeValue::Map>();
        auto ranges = map ? map->find("seekable-ranges") : MPVNodeValue::Map::const_iterator{};
        const auto* list = map && ranges != map->end() ? ranges->second.get<MPVNodeValue::List>() : nullptr;
        auto number = [](const MPVNodeValue::Map& range, const char* key) -> std::optional<double> {
            auto found = range.find(key);
            if (found == range.end()) return std::nullopt;
            if (const auto* d = found->second.get<double>()) return *d;
            if (const auto* i = found->second.get<int64_t>()) return static_cast<double>(*i);
            return std::nullopt;
        };
        for (const auto& entry : list ? *list : MPVNodeValue::List{}) {
            const auto* range = entry.get<MPVNodeValue::Map>();
            if (!range) continue;
            auto start = number(*range, "start"), end = number(*range, "end");
            if (!start || !end) continue;
            if (seconds >= *start && seconds <= *end) return true;
            reached = std::max(reached, *end);
        }
    }
    // Past everything held, reading on gets there; before it, nothing can.
    return seconds >= reached;
}

void MPVManager::command(const std::string& name, const std::vector<std::optional<std::string>>& args,
                         bool checkErrors, const std::function<void(int)>& returnValueCallback) {
    if (!mpv_) return;
    noteSeek(name, args);
    auto arguments = loadable(name, args);
    auto vector = argumentVector(name, arguments);
    if (needsSystemSubtitleFontWorkaround && name == MPVCommand::subAdd.rawValue())
        setOption(std::string(MPVOption::Subtitle::subFont).c_str(), "PingFang SC Regular");
    int status = mpv_command(mpv_, vector.data());
    if (checkErrors)
        checkError(status);
    else if (returnValueCallback)
        returnValueCallback(status);
}

void MPVManager::asyncCommand(const std::string& name, const std::vector<std::optional<std::string>>& args,
                              bool checkErrors, uint64_t replyUserdata) {
    if (!mpv_) return;
    noteSeek(name, args);
    auto arguments = loadable(name, args);
    auto vector = argumentVector(name, arguments);
    int status = mpv_command_async(mpv_, replyUserdata, vector.data());
    if (checkErrors) checkError(status);
}

void MPVManager::checkError(int status) {
    if (status >= 0) return;
    DispatchQueue::main()->async([status] { logMPVAPIError(status); });
}

void MPVManager::logMPVAPIError(int status) {
    Logger::log(std::string("mpv API error: \"") + mpv_error_string(status) + "\", Return value: " +
                    std::to_string(status) + ".",
                Logger::Level::error);
}

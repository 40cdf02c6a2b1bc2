#pragma once
// Screenshots and short GIFs of the playing video. libmpv renders each picture into a folder of
// ours; this class takes the file up, re-encodes or assembles it, stores the result in
// Documents/Capture (emptied when the app ends), copies it into the "Lumora" photo album and
// tells the player screen. One per player controller.
//
// Threads: the main thread owns every field (the screen's buttons, the timers and the engine's
// replies all arrive there); the GIF is assembled on a global queue from a copy of the frame
// list and its outcome comes back to the main queue. Delegate calls may come from any thread.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MPVPlayerManager;
class Timer;
class UIImage;

enum class CaptureType { none, screenshot, gif, record };

std::string rawValue(CaptureType type);
std::optional<CaptureType> captureTypeFromRawValue(const std::string& text);

class PlayerCaptureDelegate {
public:
    virtual ~PlayerCaptureDelegate() = default;
    // Sent once per capture, after the album copy ran: `savedToAlbum` is its outcome.
    virtual void captureDidFinish(const URL& fileURL, CaptureType type, bool savedToAlbum) = 0;
    // No file was produced (also for a screenshot).
    virtual void captureDidFail(CaptureType type) = 0;
    virtual void gifRecordingDidStart() = 0;
    virtual void gifRecordingDidCaptureFrame(const std::shared_ptr<UIImage>& frame) = 0;
    virtual void gifGenerationDidStart() = 0;
};

// The player screen as the album step hands back to it (VideoPlayer/VideoPlayerVC).
class PlayerCaptureScreen {
public:
    virtual ~PlayerCaptureScreen() = default;
    virtual std::shared_ptr<MPVPlayerManager> playerManager() = 0;
    virtual void generateGifContinuation(bool success) = 0;
};

class PlayerCapture : public std::enable_shared_from_this<PlayerCapture> {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    static std::shared_ptr<PlayerCapture> make();
    explicit PlayerCapture(PrivateKey);
    ~PlayerCapture();

    std::string albumName = "Lumora";
    CaptureType captureType = CaptureType::none;
    std::vector<std::string> allGifImagePath;
    std::shared_ptr<Timer> gifTimer;
    std::weak_ptr<PlayerCaptureDelegate> delegate;
    int maxGifTime = 20;
    int maxRecordingTime = 600;
    bool generatingGif = false;

    void takeScreenshot();
    void startMakingGif();
    void stopMakingGif();
    // Cancels the pending automatic GIF stop.
    void stopRecordingVideo();
    // The engine's reply to the oldest screenshot asked (libmpv's status).
    void handleScreenshotFinished(int status);

    // Album first (made when missing), then the capture; the screen is held weakly and the
    // continuation runs on the main queue.
    void ensureAlbumThenTakeScreenshot(std::weak_ptr<PlayerCaptureScreen> screen);
    void ensureAlbumThenToggleGif(std::weak_ptr<PlayerCaptureScreen> screen);

    // Documents/Capture, made when missing.
    static URL captureFolderURL();
    // Documents/gifTmp, made when missing.
    static std::string gifFramesFolderPath();
    static void clearCaptureFolder();
    // The file a capture of `type` taken at `date` goes to; none for `none`.
    std::optional<URL> captureFileURL(CaptureType type, Date date = Date::now()) const;
    // The current item's title fit to be one file-name component ("unknown" without one).
    std::string currentItemTitle() const;
    static std::string fileNameComponent(const std::string& title);
    // The entry with the latest creation date (the first one on a tie); none when the folder
    // cannot be listed or is empty.
    static std::optional<URL> newestFile(const std::string& folderPath);
    // The automatic stop after `remaining` seconds of the file: whole seconds, at most maxGifTime.
    int gifDuration(double remaining) const;

    void saveToPhotos(const std::shared_ptr<UIImage>& image, const std::optional<URL>& imageFileURL,
                      const std::optional<URL>& videoFileURL, std::function<void(std::optional<NSError>)> completion);

    // Assembles the frames into `destination` (any thread): `width` points wide, endless loop.
    static bool writeGif(const std::vector<std::string>& framePaths, const URL& destination, int width, int fps);

private:
    // The player when no capture is under way and its video is loaded; else a console line.
    std::shared_ptr<MPVPlayerManager> playerReadyToCapture() const;
    struct PendingShot {
        CaptureType kind;
        std::string folder; // this request's own folder: every file in it is the reply's
    };
    bool requestShot(CaptureType kind, const std::string& parent, int64_t jpegQuality, double jxlDistance);
    void finishScreenshot(const std::string& folder);
    void takeGifFrame(const std::string& folder);
    void generateGif();
    void report(std::function<void(PlayerCaptureDelegate&)> call) const;

    std::deque<PendingShot> pendingShots_;
    std::shared_ptr<Timer> gifStopTimer_;
    uint64_t shotSequence_ = 0;
};

/*
 * Turns requests for a still or a short GIF into engine screenshots, each rendered into a folder
 * of its own and queued in pendingShots_. The engine's replies carry only a status, so
 * handleScreenshotFinished pairs each one with the oldest queued request and sends it to the still
 * or the GIF path. captureType and generatingGif act as the lock: a capture starts only from none,
 * and each ending, good or bad, must set it back or no later capture can begin. Finished files get
 * a free name in the capture folder, then go through saveToPhotos, whose outcome reaches the
 * delegate.
 */
#include "Corvane_iOS/Playback/PlayerCapture.h"

#include "ArdoMPV/ArdoMPVSettings.h"
#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Playback/AppPlayerState.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/ImageIO/CGImageDestination.h"
#include "Platform/ImageIO/ImageEncoding.h"
#include "Platform/Photos/PHPhotoLibrary.h"
#include "Platform/UIKit/UIImage.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Counted in bytes, not characters. The prefix, time stamp, number and extension are added on top,
// so the whole name stays well below the usual 255-byte limit for a file name.
constexpr size_t maxTitleBytes = 120;

std::shared_ptr<MPVPlayerManager> associatedPlayer() {
    return AppPlayerState::associatedPlayer();
}

// At least 1, because the callers divide by it: a stored 0 or -5 gives 1, so the timer interval
// and the frame delay stay finite.
int gifFPS() { return static_cast<int>(std::max<int64_t>(1, CXDefaults::integer("GifFPS", 10))); }

std::string describe(const std::optional<NSError>& error) {
    return error ? error->localizedDescription() : std::string("nil");
}

// Ignores the error that removeItem returns, since the path may well not exist, as when
// requestShot clears a folder that was never made.
void removeQuietly(const std::string& path) { FileManager::defaultManager().removeItem(path); }

} // namespace

std::string rawValue(CaptureType type) {
    switch (type) {
    case CaptureType::none: return "none";
    case CaptureType::screenshot: return "screenshot";
    case CaptureType::gif: return "gif";
    case CaptureType::record: return "record";
    }
    // Reached only by a value outside the enumerators; with no default case above, the compiler
    // can still warn when a new type is added.
    return "none";
}

// Searches through rawValue, so the two directions cannot drift apart. A new type has to be added
// to this list as well. The text "none" gives CaptureType::none, while unknown text gives no
// value.
std::optional<CaptureType> captureTypeFromRawValue(const std::string& text) {
    for (auto type : {CaptureType::none, CaptureType::screenshot, CaptureType::gif, CaptureType::record})
        if (rawValue(type) == text) return type;
    return std::nullopt;
}

// make_shared needs a public constructor, yet only this class can name PrivateKey. Every instance
// is therefore owned by a shared_ptr, which weak_from_this and shared_from_this rely on below.
std::shared_ptr<PlayerCapture> PlayerCapture::make() { return std::make_shared<PlayerCapture>(PrivateKey()); }

PlayerCapture::PlayerCapture(PrivateKey) { CXLogger::info("[LifeCycle] PlayerCapture init"); }

PlayerCapture::~PlayerCapture() {
    // The timer blocks hold this object weakly, so they don't keep it alive; without this the
    // repeating timer could go on firing with nothing to do.
    if (gifTimer) gifTimer->invalidate();
    if (gifStopTimer_) gifStopTimer_->invalidate();
    CXLogger::info("[LifeCycle] PlayerCapture deinit");
}

// ---- Folders and names ----

URL PlayerCapture::captureFolderURL() {
    auto& files = FileManager::defaultManager();
    const std::string path = files.documentsDirectory() + "/Capture";
    if (!files.fileExists(path)) {
        if (auto error = files.createDirectory(path, true))
            std::printf("creat ‘capture’ failed: %s\n", error->localizedDescription().c_str());
        else
            std::printf("creat capture folder！\n");
    }
    // Returned even when the folder could not be made; the failure then shows up when the capture
    // is written.
    return URL::fileURLWithPath(path);
}

std::string PlayerCapture::gifFramesFolderPath() {
    const std::string path = FileManager::defaultManager().documentsDirectory() + "/gifTmp";
    // Needed on every call, because generateGif removes the whole folder after each GIF.
    FileManager::defaultManager().createDirectory(path, true);
    return path;
}

void PlayerCapture::clearCaptureFolder() {
    removeQuietly(FileManager::defaultManager().documentsDirectory() + "/Capture");
}

std::string PlayerCapture::fileNameComponent(const std::string& title) {
    // The title comes from servers and metadata: it must stay one name inside the folder.
    std::string name;
    // The unsigned type matters: as signed chars, the UTF-8 bytes from 0x80 up would be negative,
    // count as below 0x20 and turn into underscores. "A/B" becomes "A_B".
    for (unsigned char c : title) name += (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) ? '_' : char(c);
    if (name.size() > maxTitleBytes) {
        // Steps back while the first dropped byte is a UTF-8 continuation byte. With 119 ASCII
        // bytes followed by a three-byte character, byte 120 is a continuation, so the cut moves
        // to 119 and that character goes entirely.
        size_t cut = maxTitleBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut; // whole characters
        name.resize(cut);
    }
    if (name.empty() || name == "." || name == "..") return "unknown";
    return name;
}

std::string PlayerCapture::currentItemTitle() const {
    auto player = associatedPlayer();
    if (!player || !player->currentPlayableMediaItem) return "unknown";
    return fileNameComponent(player->currentPlayableMediaItem->title);
}

std::optional<URL> PlayerCapture::captureFileURL(CaptureType type, Date date) const {
    DateFormatter formatter;
    formatter.setDateFormat("yyyy_MM_dd_hh_mm_ss");
    const std::string stamp = formatter.string(date);
    const std::string title = currentItemTitle();
    std::string name;
    switch (type) {
    case CaptureType::none: return std::nullopt;
    case CaptureType::screenshot: name = "Screenshot_" + title + "_" + stamp + "." + ArdoMPVSettings::imageFormat(); break;
    case CaptureType::gif: name = "Gif_" + std::to_string(gifFPS()) + "fps_" + title + "_" + stamp + ".gif"; break;
    case CaptureType::record: name = "REC_" + title + "_" + stamp + ".mp4"; break;
    }
    // The stamp uses a 12-hour clock, so a morning and an afternoon capture can share a name:
    // an earlier capture is never replaced, the new one gets the first free " (n)".
    const std::string folder = captureFolderURL().path() + "/";
    // The last dot is the extension's, even when the title has dots. If "REC_a.b_stamp.mp4"
    // exists, the next candidates are "REC_a.b_stamp (1).mp4", then "(2)", until one is free.
    const auto dot = name.rfind('.');
    const std::string base = name.substr(0, dot), extension = name.substr(dot);
    std::string candidate = name;
    for (int n = 1; FileManager::defaultManager().fileExists(folder + candidate); ++n)
        candidate = base + " (" + std::to_string(n) + ")" + extension;
    return URL::fileURLWithPath(folder + candidate);
}

std::optional<URL> PlayerCapture::newestFile(const std::string& folderPath) {
    std::string folder = folderPath;
    // Replaces only the tilde, so "~/x" becomes the home directory followed by "/x".
    if (!folder.empty() && folder[0] == '~') folder = FileManager::defaultManager().homeDirectory() + folder.substr(1);
    auto& files = FileManager::defaultManager();
    auto names = files.contentsOfDirectory(folder);
    if (!names.ok()) return std::nullopt;
    std::optional<URL> best;
    // Lower than any real date, so the first readable entry is taken whatever its date. Entries
    // whose attributes cannot be read are skipped.
    double bestDate = -std::numeric_limits<double>::infinity();
    for (const auto& name : *names) {
        auto attributes = files.attributesOfItem(folder + "/" + name);
        if (!attributes.ok()) continue;
        const double created = attributes->creationDate.secondsSince1970;
        if (created > bestDate) {
            bestDate = created;
            best = URL::fileURLWithPath(folder + "/" + name);
        }
    }
    return best;
}

int PlayerCapture::gifDuration(double remaining) const {
    // An unknown remainder (a live stream) gives the longest GIF.
    if (!std::isfinite(remaining) || std::fabs(remaining) >= maxGifTime) return maxGifTime;
    // Fractions are dropped and the sign is ignored: 7.9 gives 7, -3.5 gives 3, 0.4 gives 0. The
    // test above has already handled infinite, NaN and large values, which must not reach the cast
    // to int.
    return std::min(maxGifTime, std::abs(static_cast<int>(std::trunc(remaining))));
}

// ---- Requests to the engine ----

bool PlayerCapture::requestShot(CaptureType kind, const std::string& parent, int64_t jpegQuality,
                                double jxlDistance) {
    auto player = associatedPlayer();
    if (!player) return false;
    // A folder per request: whatever lands in it is this request's picture, never an earlier one.
    const std::string folder = parent + "/.shot-" + std::to_string(++shotSequence_);
    // The sequence starts again from zero in every new PlayerCapture, so a folder with this number
    // may remain from an earlier one.
    removeQuietly(folder);
    // createDirectory returns an error when it fails, so a true condition here means there is no
    // folder to render into.
    if (FileManager::defaultManager().createDirectory(folder, true)) return false;
    if (!player->takeScreenshot(folder, jpegQuality, jxlDistance)) {
        removeQuietly(folder);
        return false;
    }
    // Queued only once the engine has accepted the request. An entry for a refused one would never
    // get its reply, and every later reply would be matched to the wrong folder.
    pendingShots_.push_back({kind, folder});
    return true;
}

void PlayerCapture::report(std::function<void(PlayerCaptureDelegate&)> call) const {
    // The delegate is held weakly; once the screen is gone the report is simply dropped.
    if (auto receiver = delegate.lock()) call(*receiver);
}

// Both kinds of capture start through this gate. While a GIF is being recorded or assembled
// captureType is still gif, so a screenshot is refused too.
std::shared_ptr<MPVPlayerManager> PlayerCapture::playerReadyToCapture() const {
    if (captureType != CaptureType::none) {
        std::printf("In other Capture mode: %s\n", rawValue(captureType).c_str());
        return nullptr;
    }
    auto player = associatedPlayer();
    if (!player || !player->isVideoLoaded) {
        std::printf("Video not ready for capturing\n");
        return nullptr;
    }
    return player;
}

void PlayerCapture::takeScreenshot() {
    if (!playerReadyToCapture()) return;
    // Set before the request so that the reply is recognised as belonging to a screenshot under
    // way.
    captureType = CaptureType::screenshot;
    if (!requestShot(CaptureType::screenshot, captureFolderURL().path(), 100, 0.1)) {
        // No picture to wait for (no video track): nothing may stay blocked.
        captureType = CaptureType::none;
        report([](PlayerCaptureDelegate& d) { d.captureDidFail(CaptureType::screenshot); });
    }
}

void PlayerCapture::handleScreenshotFinished(int status) {
    if (pendingShots_.empty()) return;
    // Taken off the queue before anything else, whatever the status, to keep requests and replies
    // in step. A negative status is libmpv's form of an error.
    PendingShot shot = pendingShots_.front();
    pendingShots_.pop_front();
    const bool ok = status >= 0;
    if (shot.kind == CaptureType::screenshot && captureType == CaptureType::screenshot) {
        if (ok) return finishScreenshot(shot.folder);
        std::printf("[PlayerCapture] Snapshot not found for screenshot\n");
        removeQuietly(shot.folder);
        captureType = CaptureType::none;
        return report([](PlayerCaptureDelegate& d) { d.captureDidFail(CaptureType::screenshot); });
    }
    if (ok && shot.kind == CaptureType::gif && captureType == CaptureType::gif && !generatingGif)
        return takeGifFrame(shot.folder);
    if (shot.kind == CaptureType::gif && !ok) std::printf("[PlayerCapture] Snapshot not found for gif\n");
    // A frame arriving after the stop is not part of the GIF.
    if (shot.kind == CaptureType::screenshot || generatingGif || captureType != CaptureType::gif)
        removeQuietly(shot.folder);
}

// Reads the engine's picture and encodes it again under its final name. Every early exit goes
// through fail, which removes the request's folder and frees captureType.
void PlayerCapture::finishScreenshot(const std::string& folder) {
    auto file = newestFile(folder);
    auto image = file ? UIImage::fromFile(file->path()) : nullptr;
    auto fail = [&] {
        removeQuietly(folder);
        captureType = CaptureType::none;
        report([](PlayerCaptureDelegate& d) { d.captureDidFail(CaptureType::screenshot); });
    };
    if (!image) {
        std::printf("[PlayerCapture] Snapshot not found for screenshot\n");
        return fail();
    }
    auto encoded = ArdoMPVSettings::imageFormat() == "jpg" ? ImageEncoding::jpegData(*image, 1.0)
                                                           : ImageEncoding::pngData(*image);
    auto destination = captureFileURL(CaptureType::screenshot);
    // writeAtomically returns an error on failure, so the last condition is true when the file
    // could not be written.
    if (!encoded.ok() || !destination || FileManager::defaultManager().writeAtomically(destination->path(), *encoded))
        return fail();
    removeQuietly(folder);
    // Freed before the album copy, so another capture may start while Photos is still working. A
    // GIF, by contrast, keeps the lock until its copy has ended.
    captureType = CaptureType::none;
    // The album's completion runs on its own queue: it reports to the receiver known now.
    const std::weak_ptr<PlayerCaptureDelegate> receiver = delegate;
    const URL url = *destination;
    saveToPhotos(UIImage::fromData(*encoded), std::nullopt, std::nullopt, [receiver, url](std::optional<NSError> error) {
        if (error) std::printf("save screenshot to Album error: %s\n", error->localizedDescription().c_str());
        if (auto screen = receiver.lock()) screen->captureDidFinish(url, CaptureType::screenshot, !error);
    });
}

// ---- GIF ----

void PlayerCapture::startMakingGif() {
    auto player = playerReadyToCapture();
    if (!player) return;
    const double remaining = player->mpvManager->getDouble("time-remaining");
    // The list must hold only this recording's frames, since generateGif uses all of it.
    allGifImagePath.clear();
    captureType = CaptureType::gif;
    std::weak_ptr<PlayerCapture> weak = weak_from_this();
    gifTimer = Timer::scheduledTimer(1.0 / gifFPS(), true, [weak](const std::shared_ptr<Timer>&) {
        if (auto self = weak.lock()) self->requestShot(CaptureType::gif, gifFramesFolderPath(), 50, 5.0);
    });
    // Asks for the first frame at once instead of after one interval, which at 10 frames per
    // second would be 0.1 seconds.
    gifTimer->fire();
    gifStopTimer_ = Timer::scheduledTimer(gifDuration(remaining), false, [weak](const std::shared_ptr<Timer>&) {
        if (auto self = weak.lock()) self->stopMakingGif();
    });
    report([](PlayerCaptureDelegate& d) { d.gifRecordingDidStart(); });
}

void PlayerCapture::takeGifFrame(const std::string& folder) {
    auto file = newestFile(folder);
    auto image = file ? UIImage::fromFile(file->path()) : nullptr;
    if (!image) {
        std::printf("[PlayerCapture] Snapshot not found for gif\n");
        return;
    }
    // The frame's folder is left in place because the list holds only a path into it; writeGif
    // reads the file later and generateGif then removes them all.
    allGifImagePath.push_back(file->path());
    report([&](PlayerCaptureDelegate& d) { d.gifRecordingDidCaptureFrame(image); });
}

void PlayerCapture::stopRecordingVideo() {
    if (gifStopTimer_) gifStopTimer_->invalidate();
    gifStopTimer_.reset();
}

void PlayerCapture::stopMakingGif() {
    // The stop timer and a stop from outside can both arrive here; the second one finds
    // generatingGif set, or the capture over, and does nothing.
    if (captureType != CaptureType::gif || generatingGif) return;
    report([](PlayerCaptureDelegate& d) { d.gifGenerationDidStart(); });
    stopRecordingVideo();
    if (gifTimer) gifTimer->invalidate();
    gifTimer.reset();
    // Set before assembly begins, so frames still owed by the engine are discarded when their
    // replies come in.
    generatingGif = true;
    generateGif();
}

bool PlayerCapture::writeGif(const std::vector<std::string>& framePaths, const URL& destination, int width, int fps) {
    auto gif = CGImageDestination::makeGIF(destination.path(), framePaths.size());
    if (!gif) return false;
    gif->setLoopCount(0);
    // Screens here draw one pixel per point.
    constexpr double screenScale = 1;
    size_t added = 0;
    for (const auto& path : framePaths) {
        auto image = UIImage::fromFile(path);
        // An unreadable frame is left out rather than failing the GIF; only when no frame was
        // added, or finalizing fails, is the file removed and false returned.
        if (!image) continue;
        if (image->size().width != width)
            if (auto redrawn = image->redrawnToWidth(width, screenScale)) image = redrawn;
        // The delay is in seconds: 10 frames per second gives 0.1, the same pace at which the
        // timer asked for them.
        if (gif->addImage(*image, 1.0 / fps)) ++added;
    }
    if (added > 0 && !gif->finalize()) return true;
    removeQuietly(destination.path());
    return false;
}

void PlayerCapture::generateGif() {
    // The list, name and settings are read here, on the main thread, and the block gets copies, as
    // the fields must not be touched from the global queue. Holding self strongly keeps the object
    // alive until the outcome is reported.
    const auto paths = allGifImagePath;
    const auto destination = captureFileURL(CaptureType::gif);
    const int width = static_cast<int>(CXDefaults::integer("GifRES", 360));
    const int fps = gifFPS();
    auto self = shared_from_this();
    DispatchQueue::global()->async([self, paths, destination, width, fps] {
        const bool written = destination && width > 0 && writeGif(paths, *destination, width, fps);
        // The frames are of no use any more; a folder that stays is only logged: the GIF is
        // reported once, by its own outcome.
        if (auto error = FileManager::defaultManager().removeItem(gifFramesFolderPath()))
            std::printf("[PlayerCapture]  failed to generate gif with %s\n", error->localizedDescription().c_str());
        // The single way out for success and failure. It returns to the main queue to reset the
        // state before reporting, so a delegate called from here finds captureType already none.
        auto finish = [self, destination, written](bool saved) {
            DispatchQueue::main()->async([self, destination, written, saved] {
                self->allGifImagePath.clear();
                self->captureType = CaptureType::none;
                self->generatingGif = false;
                if (written)
                    self->report([&](PlayerCaptureDelegate& d) { d.captureDidFinish(*destination, CaptureType::gif, saved); });
                else
                    self->report([](PlayerCaptureDelegate& d) { d.captureDidFail(CaptureType::gif); });
            });
        };
        if (!written) return finish(false);
        // Passes the file rather than a UIImage so that the animation reaches the library intact.
        self->saveToPhotos(nullptr, destination, std::nullopt, [finish](std::optional<NSError> error) {
            if (error) std::printf("save gif to Album error: %s\n", error->localizedDescription().c_str());
            finish(!error);
        });
    });
}

// ---- Album ----

void PlayerCapture::saveToPhotos(const std::shared_ptr<UIImage>& image, const std::optional<URL>& imageFileURL,
                                 const std::optional<URL>& videoFileURL,
                                 std::function<void(std::optional<NSError>)> completion) {
    if (!image && !imageFileURL && !videoFileURL) {
        if (completion) completion(NSError("mediaSaveError", 0, {{NSLocalizedDescriptionKey, std::string("未提供有效的媒体")}}));
        return;
    }
    const std::string album = albumName;
    PHPhotoLibrary::shared().performChanges(
        [image, imageFileURL, videoFileURL, album](PHPhotoLibraryChanges& changes) {
            // The first source present wins: image, then image file, then video. The check at the
            // top ensures that the last one has a value when it is reached.
            PHObjectPlaceholder asset = image           ? changes.creationRequestForAsset(*image)
                                        : imageFileURL ? changes.creationRequestForAssetFromImage(*imageFileURL)
                                                       : changes.creationRequestForAssetFromVideo(*videoFileURL);
            auto albums = PHAssetCollection::fetchAlbums(album);
            // Without such an album the asset still goes into the library, and this counts as
            // success.
            if (!albums.empty()) changes.addAssets(albums.front(), asset);
        },
        [completion](bool success, std::optional<NSError> error) {
            if (!completion) return;
            // Callers read an empty error as success, so a failure that comes without one is given
            // one here.
            if (!success && !error) error = NSError(PHPhotosErrorDomain, -1);
            completion(success ? std::nullopt : error);
        });
}

void PlayerCapture::ensureAlbumThenTakeScreenshot(std::weak_ptr<PlayerCaptureScreen> screen) {
    auto screenshot = [screen] {
        if (auto vc = screen.lock()) vc->playerManager()->capture->takeScreenshot();
    };
    if (!PHAssetCollection::fetchAlbums(albumName).empty()) {
        std::printf("already exist\n");
        return screenshot();
    }
    const std::string album = albumName;
    PHPhotoLibrary::shared().performChanges(
        [album](PHPhotoLibraryChanges& changes) { changes.creationRequestForAssetCollection(album); },
        [screenshot](bool success, std::optional<NSError> error) {
            if (success)
                std::printf("create success\n");
            else
                std::printf("create failed: %s\n", describe(error).c_str());
            // The timers and the engine belong to the main thread.
            if (success) DispatchQueue::main()->async(screenshot);
        });
}

void PlayerCapture::ensureAlbumThenToggleGif(std::weak_ptr<PlayerCaptureScreen> screen) {
    if (!PHAssetCollection::fetchAlbums(albumName).empty()) {
        std::printf("already exist\n");
        if (auto vc = screen.lock()) vc->generateGifContinuation(true);
        return;
    }
    const std::string album = albumName;
    PHPhotoLibrary::shared().performChanges(
        [album](PHPhotoLibraryChanges& changes) { changes.creationRequestForAssetCollection(album); },
        [screen](bool success, std::optional<NSError> error) {
            if (success)
                std::printf("create success\n");
            else
                std::printf("create failed: %s\n", describe(error).c_str());
            // Unlike the screenshot path, failure is passed on too, so the screen learns that the
            // GIF cannot go ahead.
            DispatchQueue::main()->async([screen, success] {
                if (auto vc = screen.lock()) vc->generateGifContinuation(success);
            });
        });
}

/*
 * Picks libmpv settings from the device model and the playing video and writes them to a
 * controller's engine. updateConfig finds the controller through AppPlayerState, while
 * tryConfigPeak and configLavc are handed one; each returns early without a controller or engine.
 * configLavc weighs the frame rate against optimizeLevel and keeps its last change, mode and path,
 * in the controller, so that the reload it starts does not lead to another.
 */
#include "Corvane_iOS/Playback/DisplayHelper.h"

#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Playback/AppPlayerState.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Platform/Foundation/ProcessInfo.h"

#include <mpv/client.h>

#include <cmath>
#include <set>

namespace {

using Hardware = UIDeviceHardware;

// Writes a text property and logs it when libmpv refuses it (a name this libmpv does not know,
// "target-contrast" before 0.36): the other settings still go on.
void setChecked(MPVManager& mpv, const char* name, const std::string& value) {
    if (!mpv.handle()) return;
    const int status = mpv_set_property_string(mpv.handle(), name, value.c_str());
    if (status < 0)
        CXLogger::warning(std::string("[DisplayHelper] mpv refused ") + name + ": " + mpv_error_string(status));
}

const char* boolText(bool value) { return value ? "true" : "false"; }

// The battery as the phone reports it, read with monitoring switched on just for the read.
std::pair<Hardware::BatteryState, int> batteryNow() {
    auto& device = Hardware::current();
    const bool was = device.isBatteryMonitoringEnabled();
    device.setBatteryMonitoringEnabled(true);
    auto state = device.batteryState();
    // Rounding decides the edge of optimizeLevel's 50 percent test: 0.496 becomes 50 and passes,
    // 0.494 becomes 49 and does not.
    const int level = static_cast<int>(std::lround(device.batteryLevel() * 100));
    device.setBatteryMonitoringEnabled(was);
    // A state other than charging or unplugged counts as full, so an unknown battery never lowers
    // the level.
    if (state != Hardware::BatteryState::charging && state != Hardware::BatteryState::unplugged)
        return {Hardware::BatteryState::full, 100};
    return {state, level};
}

} // namespace

DisplayHelper& DisplayHelper::shared() {
    static DisplayHelper* helper = new DisplayHelper(); // lives for the process, like its observer
    return *helper;
}

DisplayHelper::DisplayHelper() {
    CXLogger::info("[DisplayHelper] init");
    // Screens here report no reference display mode and post no change of it: nothing to observe.
}

DisplayHelper::ProcessorClass DisplayHelper::processorClass(Hardware::Processor processor) {
    using P = Hardware::Processor;
    // Tested before the range checks, so that its place in the enum cannot put it in a class.
    // Those checks rely on Processor being declared in rising order of chips.
    if (processor == P::unrecognised) return ProcessorClass::unrecognised;
    if (processor <= P::A12Bionic) return ProcessorClass::low;
    if (processor <= P::A14Bionic) return ProcessorClass::middle;
    return ProcessorClass::high;
}

int DisplayHelper::optimizeLevel() {
    const auto model = Hardware::current().model();
    const bool phone = model.kind == Hardware::Kind::phone;
    switch (processorClass(model.processor)) {
    case ProcessorClass::low:
        return 0;
    case ProcessorClass::unrecognised:
        return 2;
    case ProcessorClass::high:
        return phone ? 1 : 2;
    case ProcessorClass::middle:
        break;
    }
    // Only the middle class gets this far. A middle phone outside low power mode gives 1 when
    // unplugged at 50 percent and 0 at 49; while charging it gives 0 at any level. A middle device
    // that is no phone skips the battery and gives 2.
    if (ProcessInfo::processInfo().isLowPowerModeEnabled()) return 0;
    if (!phone) return 2;
    const auto [state, level] = batteryNow();
    if (state == Hardware::BatteryState::charging) return 0;
    return level >= 50 ? 1 : 0;
}

// Names are compared whole, so "iPhone 13 mini" needs its own entry beside "iPhone 13". A phone or
// iPad in none of its sets gets 1600, which means a new model takes the highest value until it is
// listed.
int DisplayHelper::peakNits(const Hardware::Model& model) {
    static const std::set<std::string> phones500 = {"iPhone 6s", "iPhone 6s Plus"};
    static const std::set<std::string> phones625 = {
        "iPhone 7",  "iPhone 7 Plus", "iPhone SE", "iPhone 8",  "iPhone 8 Plus",
        "iPhone X",  "iPhone Xs",     "iPhone Xs Max", "iPhone XR", "iPhone 11",
        "iPhone SE (2nd generation)", "iPhone SE (3rd generation)"};
    static const std::set<std::string> phones1200 = {
        "iPhone 11 Pro", "iPhone 11 Pro Max", "iPhone 12",  "iPhone 12 Pro",     "iPhone 12 Pro Max", "iPhone 13",
        "iPhone 13 mini", "iPhone 13 Pro",    "iPhone 13 Pro Max", "iPhone 14", "iPhone 14 Plus"};
    static const std::set<std::string> pads500 = {
        "iPad Air 2", "iPad Air (3rd generation)", "iPad (7th generation)", "iPad (8th generation)",
        "iPad (9th generation)", "iPad (10th generation)", "iPad Air (4th generation)", "iPad Air (5th generation)",
        "iPad Air (11-inch) (M2)", "iPad Mini 4", "iPad Mini (5th generation)", "iPad Mini (6th generation)"};
    static const std::set<std::string> pads425 = {"iPad Pro (9.7-inch)", "iPad Pro (12.9-inch)",
                                                  "iPad Pro (12.9-inch) (2nd generation)", "iPad Pro (10.5-inch)"};
    static const std::set<std::string> pads600 = {
        "iPad Air (13-inch) (M2)", "iPad Pro (11-inch)", "iPad Pro (11-inch) (2nd generation)",
        "iPad Pro (11-inch) (3rd generation)", "iPad Pro (11-inch) (4th generation)",
        "iPad Pro (12.9-inch) (3rd generation)", "iPad Pro (12.9-inch) (4th generation)",
        "iPad Pro (12.9-inch) (5th generation)", "iPad Pro (12.9-inch) (6th generation)"};
    switch (model.kind) {
    case Hardware::Kind::podTouch:
        return 500;
    case Hardware::Kind::phone:
        if (phones500.count(model.name)) return 500;
        if (phones625.count(model.name)) return 625;
        if (phones1200.count(model.name)) return 1200;
        return 1600; // the 12 mini and every other phone
    case Hardware::Kind::pad:
        if (pads500.count(model.name)) return 500;
        if (pads425.count(model.name)) return 425;
        if (pads600.count(model.name)) return 600;
        return 1600;
    case Hardware::Kind::other:
        break;
    }
    return 1600;
}

void DisplayHelper::updateConfig() {
    auto manager = AppPlayerState::associatedPlayer();
    // A controller without an engine is treated like a missing one.
    if (!manager || !manager->mpvManager) {
        CXLogger::debug("[DisplayHelper] updateConfig, no player manager, no need config");
        return;
    }
    auto& mpv = *manager->mpvManager;
    const auto model = Hardware::current().model();
    if (processorClass(model.processor) == ProcessorClass::low) {
        const bool hint = model.kind == Hardware::Kind::phone;
        CXLogger::debug(std::string("[DisplayHelper] updateConfig for hint lower performance CPU, hint ") +
                        boolText(hint));
        mpv.setTargetColorspaceHint(hint);
        // Turning off peak computation spares the GPU from measuring the brightness of frames, and
        // sws-fast trades quality for speed in software scaling.
        setChecked(mpv, "hdr-compute-peak", "no");
        setChecked(mpv, "target-contrast", "auto");
        setChecked(mpv, "sws-fast", "yes");
    } else {
        CXLogger::debug("[DisplayHelper] updateConfig with hint true, screen name build-in");
        mpv.setTargetColorspaceHint(true);
        setChecked(mpv, "hdr-compute-peak", "auto");
        // "inf" has mpv tone map as if the display's black were perfect.
        setChecked(mpv, "target-contrast", "inf");
    }
}

void DisplayHelper::tryConfigPeak(const std::shared_ptr<MPVPlayerManager>& playerManager) {
    if (!playerManager || !playerManager->mpvManager) return;
    auto& mpv = *playerManager->mpvManager;
    if (playerManager->isHDRVideo() || playerManager->isDolbyVisionVideo()) {
        const int nits = peakNits(Hardware::current().model());
        mpv.setInt("target-peak", nits);
        CXLogger::debug("[DisplayHelper] tryConfigPeak to " + std::to_string(nits) + " nits");
    } else {
        // The property stays set on the engine, so without this a nits value from an earlier HDR
        // video would carry over to an SDR one.
        setChecked(mpv, "target-peak", "auto");
        CXLogger::debug("[DisplayHelper] tryConfigPeak to auto");
    }
}

bool DisplayHelper::configLavc(const std::shared_ptr<MPVPlayerManager>& playerManager) {
    if (!playerManager || !playerManager->mpvManager) return false;
    auto& manager = *playerManager;
    auto& mpv = *manager.mpvManager;
    auto path = mpv.getString("path");
    if (!path) {
        CXLogger::debug("[DisplayHelper] configLavc, no player manager, no need config");
        return false;
    }
    // The reload at the end brings the same path back here through the file-loaded handling; this
    // match ends that second pass.
    if (manager.currentConfigedOptimiedMediaPath == path) {
        CXLogger::debug("[DisplayHelper] configLavc, already configed, no need config again");
        return false;
    }
    auto video = manager.videoTrackInfo();
    // Without track info the assumed 30 fps lies below both thresholds, so the result is the
    // normal mode.
    const float fps = video ? video->fps : 30.0f;
    // The two thresholds lie on either side of 60 fps: a 59.94 fps video is above 59 and gets
    // optimized, but not above 61. A 24 fps video passes neither.
    float threshold = optimizeFps120;
    switch (optimizeLevel()) {
    case 0:
        threshold = optimizeFps60;
        break;
    case 1: {
        // The item knows its width only after its first load; until then the engine's is used.
        std::optional<int64_t> width = video ? video->width : std::nullopt;
        if (video && !width) width = mpv.getInt("width");
        // At level 1 only wide video gets the lower threshold: 60 fps at 3840 pixels is optimized,
        // 60 fps at 1920 is not. An unknown width counts as narrow.
        threshold = video && width && *width >= 3840 ? optimizeFps60 : optimizeFps120;
        break;
    }
    default:
        break;
    }
    const bool shouldOptimize = fps > threshold;
    // Only a change of mode is worth a reload. At level 0, a 60 fps video followed by a 24 fps one
    // goes from true to false and reloads; a second 60 fps video would not. The path is not
    // recorded on this way out.
    if (shouldOptimize == manager.inLavcOptimizeMode) {
        CXLogger::debug("[DisplayHelper] configLavc, in same mode, no need config again");
        return false;
    }
    CXLogger::debug(std::string("[DisplayHelper] configLavc, config with shouldOptimize ") + boolText(shouldOptimize));
    mpv.setInt("swapchain-depth", shouldOptimize ? 2 : 3);
    // Other frames are not decoded from non-reference frames, so skipping these lightens the work
    // without damaging the rest of the picture stream.
    const std::string skip = shouldOptimize ? "nonref" : "default";
    setChecked(mpv, "vd-lavc-skiploopfilter", skip);
    setChecked(mpv, "vd-lavc-skipframe", skip);
    // Both fields must be set before the reload, since the load it starts comes back to the checks
    // above. The reload itself is needed because the decoder takes its skip options when it is
    // opened.
    manager.inLavcOptimizeMode = shouldOptimize;
    manager.currentConfigedOptimiedMediaPath = path;
    manager.reloadCurrentFile();
    return true;
}

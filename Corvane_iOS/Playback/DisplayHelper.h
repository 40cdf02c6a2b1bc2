#pragma once
// Fits the classic engine's output and decoder settings to the device and the video: the
// tone mapping by processor class (updateConfig), the HDR target peak by panel (tryConfigPeak),
// and lighter decoding for high frame rates on weaker devices (configLavc, which reloads the
// file when the mode changes). One instance for the process.
//
// updateConfig and tryConfigPeak run on the main queue; configLavc runs inside the controller's
// file-loaded handling (the main queue here) and is the only writer of the controller's two
// lavc fields.

#include "Platform/UIKit/UIDeviceHardware.h"

#include <memory>
#include <string>

class MPVPlayerManager;

class DisplayHelper {
public:
    static DisplayHelper& shared();

    const float optimizeFps60 = 59.0f;
    const float optimizeFps120 = 61.0f;

    void updateConfig();
    void tryConfigPeak(const std::shared_ptr<MPVPlayerManager>& playerManager);
    // True when it changed the mode and started a reload of the current file.
    bool configLavc(const std::shared_ptr<MPVPlayerManager>& playerManager);

    // 0 optimizes most eagerly, 2 least; from the device's processor, kind, battery and power mode.
    static int optimizeLevel();
    // The panel's nominal peak in nits.
    static int peakNits(const UIDeviceHardware::Model& model);
    enum class ProcessorClass { low, middle, high, unrecognised };
    static ProcessorClass processorClass(UIDeviceHardware::Processor processor);

private:
    DisplayHelper();
};

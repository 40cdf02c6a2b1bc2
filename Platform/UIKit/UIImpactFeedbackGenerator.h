#pragma once
// Impact haptics. This machine has no haptic engine (the device reports haptics as not
// available), so an impact moves nothing; each one is recorded, in order, for tests and
// diagnostics. Main thread only.

#include <memory>
#include <vector>

class UIImpactFeedbackGenerator {
public:
    enum class FeedbackStyle { light, medium, heavy, soft, rigid };
    struct Impact {
        FeedbackStyle style;
        double intensity;
    };

    explicit UIImpactFeedbackGenerator(FeedbackStyle style = FeedbackStyle::medium) : style_(style) {}
    // Whether an impact can be felt: never on this machine.
    static bool isSupported() { return false; }

    FeedbackStyle style() const { return style_; }
    bool isPrepared() const { return prepared_; }
    void prepare() { prepared_ = true; }
    void impactOccurred(double intensity = 1.0);

    // Every impact of the process so far; tests clear it.
    static std::vector<Impact>& recordedImpacts();

private:
    FeedbackStyle style_;
    bool prepared_ = false;
};

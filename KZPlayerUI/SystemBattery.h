#pragma once
// The status bar's battery gauge: a battery glyph whose inner bar is as long as the charge and
// coloured by the charging state and Low Power Mode. The look is a style passed down in the
// environment ("batteryStyle"); without one the default style draws it.

#include "Platform/Declarative/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

enum class BatteryState { unknown, unplugged, charging, full };
enum class BatteryMode { normal, lowPower };

std::string rawValue(BatteryState state);
std::string rawValue(BatteryMode mode);
std::optional<BatteryState> batteryStateFromRawValue(const std::string& raw);
std::optional<BatteryMode> batteryModeFromRawValue(const std::string& raw);
// The device's state number: 1 unplugged, 2 charging, 3 full, anything else unknown.
BatteryState batteryStateFromDevice(int deviceState);

struct BatteryStyleConfiguration {
    float level = 0; // 0 to 1; -1 without a reading
    BatteryState state = BatteryState::unknown;
    BatteryMode mode = BatteryMode::normal;
    bool operator==(const BatteryStyleConfiguration&) const = default;
};

class BatteryStyle {
public:
    virtual ~BatteryStyle() = default;
    virtual AnyView makeBody(const BatteryStyleConfiguration& configuration) const = 0;
};

struct AnyBatteryStyle {
    std::function<AnyView(const BatteryStyleConfiguration&)> styleMakeBody;

    template <class Style> static AnyBatteryStyle from(std::shared_ptr<const Style> style) {
        return {[style](const BatteryStyleConfiguration& c) { return style->makeBody(c); }};
    }
    // A frosted-symbol look in the multicolour scheme, warning at 20 %, no animation; made once.
    static const AnyBatteryStyle& defaultStyle();
};

// The environment key of the gauge's style.
inline constexpr const char* batteryStyleKey = "batteryStyle";

class ColorConfiguration {
public:
    virtual ~ColorConfiguration() = default;
    virtual UIColor boltColor(const BatteryStyleConfiguration& configuration) const = 0;
    virtual UIColor fillColor(const BatteryStyleConfiguration& configuration) const = 0;
    virtual UIColor outlineColor(const BatteryStyleConfiguration& configuration) const = 0;
};

// Grey without a state, yellow in Low Power Mode, green on the charger, red at or below the
// warning level, else the primary colour (the first rule that holds).
class Multicolor final : public ColorConfiguration {
public:
    explicit Multicolor(float warningLevel) : warningLevel(warningLevel) {}
    float warningLevel;
    UIColor boltColor(const BatteryStyleConfiguration& configuration) const override;
    UIColor fillColor(const BatteryStyleConfiguration& configuration) const override;
    UIColor outlineColor(const BatteryStyleConfiguration& configuration) const override;
};

// The glyph: an outline, the level bar inside it and, on the charger, a bolt. It keeps the
// aspect ratio 2.15 and is as large as the space offered allows.
class SFSymbolStyle final : public BatteryStyle {
public:
    static constexpr double aspectRatio = 2.15;
    SFSymbolStyle(std::shared_ptr<const ColorConfiguration> color, std::optional<Animation> animation)
        : color(std::move(color)), animation(animation) {}
    std::shared_ptr<const ColorConfiguration> color;
    // What changes of the level bar run with, also when the change itself was not animated;
    // none: the bar moves at once, even inside an animated change. A transaction that
    // disables animations keeps the bar still too.
    std::optional<Animation> animation;
    AnyView makeBody(const BatteryStyleConfiguration& configuration) const override;

    // Where the glyph's parts go in a space of `offered` points (glyph coordinates).
    struct Layout {
        CGSize size;           // w by w / 2.15
        CGRect body, cap;      // the outline
        CGRect inner;          // the fill area that trims the bar
        CGRect bar;            // before trimming: w × 0.688 × level wide
        bool hasBar = false;   // no bar without a positive level
        bool hasBolt = false;  // charging or full
        CGRect bolt;
    };
    static Layout layout(const BatteryStyleConfiguration& configuration, CGSize offered);
};

// The gauge itself. Making it switches the device's battery monitoring on; leaving the screen
// switches it off for the whole app.
struct SystemBattery {
    SystemBattery();
    AnyView body(ViewContext& context) const;
    // What the device reports now.
    static BatteryStyleConfiguration updateConfiguration();
};

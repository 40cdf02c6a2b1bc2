#include "KZPlayerUI/SystemBattery.h"

#include "Platform/Declarative/GeometryReader.h"
#include "Platform/Declarative/Shapes.h"
#include "Platform/Declarative/Views.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

std::string rawValue(BatteryState state) {
    switch (state) {
    case BatteryState::unplugged:
        return "unplugged";
    case BatteryState::charging:
        return "charging";
    case BatteryState::full:
        return "full";
    case BatteryState::unknown:
        break;
    }
    return "unknown";
}
std::string rawValue(BatteryMode mode) { return mode == BatteryMode::lowPower ? "low power" : "normal"; }

std::optional<BatteryState> batteryStateFromRawValue(const std::string& raw) {
    for (auto s : {BatteryState::unknown, BatteryState::unplugged, BatteryState::charging, BatteryState::full})
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}
std::optional<BatteryMode> batteryModeFromRawValue(const std::string& raw) {
    for (auto m : {BatteryMode::normal, BatteryMode::lowPower})
        if (rawValue(m) == raw) return m;
    return std::nullopt;
}

BatteryState batteryStateFromDevice(int deviceState) {
    switch (deviceState) {
    case 1:
        return BatteryState::unplugged;
    case 2:
        return BatteryState::charging;
    case 3:
        return BatteryState::full;
    default:
        return BatteryState::unknown;
    }
}

// MARK: - Colours

namespace {
constexpr UIColor gray{0.56, 0.56, 0.58, 1};
constexpr UIColor yellow{1, 0.8, 0, 1};
constexpr UIColor green{0.2, 0.78, 0.35, 1};
constexpr UIColor red{1, 0.23, 0.19, 1};
UIColor primary() { return UIColor::label(); }
} // namespace

UIColor Multicolor::boltColor(const BatteryStyleConfiguration&) const { return primary(); }
UIColor Multicolor::outlineColor(const BatteryStyleConfiguration&) const { return primary().withAlphaComponent(0.5); }
UIColor Multicolor::fillColor(const BatteryStyleConfiguration& c) const {
    if (c.state == BatteryState::unknown) return gray;
    if (c.mode == BatteryMode::lowPower) return yellow;
    if (c.state == BatteryState::charging || c.state == BatteryState::full) return green;
    if (c.level <= warningLevel) return red;
    return primary();
}

// MARK: - The glyph

const AnyBatteryStyle& AnyBatteryStyle::defaultStyle() {
    static const AnyBatteryStyle style =
        AnyBatteryStyle::from(std::make_shared<const SFSymbolStyle>(std::make_shared<const Multicolor>(0.2f), std::nullopt));
    return style;
}

SFSymbolStyle::Layout SFSymbolStyle::layout(const BatteryStyleConfiguration& c, CGSize offered) {
    Layout l;
    double w = std::min(offered.height * aspectRatio, offered.width);
    if (!std::isfinite(w)) w = std::isfinite(offered.width) ? offered.width : offered.height * aspectRatio;
    if (!std::isfinite(w) || w < 0) w = 0;
    l.size = {w, w / aspectRatio};
    const double midY = l.size.height / 2;
    // The outline in the battery symbol's proportions: a rounded body and a cap on the right.
    l.body = {{w * 0.14, midY - w * 0.19}, {w * 0.76, w * 0.38}};
    l.cap = {{w * 0.915, midY - w * 0.07}, {w * 0.05, w * 0.14}};
    l.inner = {{w * 0.18, midY - w * 0.15}, {w * 0.68, w * 0.30}};
    // Single precision, the level's own; a negative level (no reading) gives no bar.
    float barWidth = float(w) * 0.688f * c.level;
    l.hasBar = barWidth > 0;
    l.bar = {{w * 0.18, midY - w * 0.138}, {l.hasBar ? double(barWidth) : 0.0, w * 0.276}};
    l.hasBolt = c.state == BatteryState::charging || c.state == BatteryState::full;
    double boltHeight = l.size.height * 0.6, boltWidth = boltHeight * 0.6;
    l.bolt = {{l.body.midX() - boltWidth / 2 + w * 0.02, midY - boltHeight / 2}, {boltWidth, boltHeight}};
    return l;
}

namespace {

void roundedRect(cairo_t* cr, const CGRect& r, double radius) {
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void setColor(cairo_t* cr, const UIColor& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

// The glyph's drawn parts. The level bar is a declarative view between them, so that its
// changes run with the style's animation.
enum class GlyphPart {
    // The outline and its cap; it sizes the gauge.
    outline,
    // The fill area in black: the ink of the mask the bar shows through.
    fillArea,
    // Black everywhere but the bolt's outline: the ink of the mask that cuts that outline out
    // of the battery on the charger.
    boltCut,
    // The bolt, over the battery.
    bolt,
};

void boltPath(cairo_t* cr, const CGRect& b) {
    auto point = [&](double x, double y) { return CGPoint{b.minX() + x * b.width(), b.minY() + y * b.height()}; };
    const CGPoint shape[] = {point(0.62, 0), point(0.04, 0.58), point(0.46, 0.58),
                             point(0.38, 1), point(0.96, 0.42), point(0.54, 0.42)};
    cairo_move_to(cr, shape[0].x, shape[0].y);
    for (const auto& p : shape)
        cairo_line_to(cr, p.x, p.y);
    cairo_close_path(cr);
}

// Clears the bolt's outline from what this view drew under it (inside a mask's own picture).
void cutBoltOutline(cairo_t* cr, const SFSymbolStyle::Layout& l) {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_set_line_width(cr, l.size.width * 0.05);
    boltPath(cr, l.bolt);
    cairo_stroke(cr);
    cairo_restore(cr);
}

class BatteryGlyphView final : public UIView {
public:
    std::shared_ptr<const ColorConfiguration> colors;
    BatteryStyleConfiguration configuration;
    GlyphPart part = GlyphPart::outline;

    void draw(cairo_t* cr, const CGRect&) override {
        if (!colors) return;
        auto traits = traitCollection();
        auto l = SFSymbolStyle::layout(configuration, bounds().size);
        double w = l.size.width;
        // Centred in the box, as the glyph's frame is.
        cairo_translate(cr, (bounds().width() - w) / 2, (bounds().height() - l.size.height) / 2);
        switch (part) {
        case GlyphPart::outline:
            setColor(cr, colors->outlineColor(configuration).resolvedColor(traits));
            cairo_set_line_width(cr, w * 0.035);
            roundedRect(cr, l.body, w * 0.09);
            cairo_stroke(cr);
            roundedRect(cr, l.cap, w * 0.02);
            cairo_fill(cr);
            break;
        case GlyphPart::fillArea:
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
            roundedRect(cr, l.inner, w * 0.05);
            cairo_fill(cr);
            break;
        case GlyphPart::boltCut:
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
            cairo_rectangle(cr, 0, 0, w, l.size.height);
            cairo_fill(cr);
            cutBoltOutline(cr, l);
            break;
        case GlyphPart::bolt:
            setColor(cr, colors->boltColor(configuration).resolvedColor(traits));
            boltPath(cr, l.bolt);
            cairo_fill(cr);
            break;
        }
    }
};

struct BatteryGlyph final : UIViewRepresentable {
    std::shared_ptr<const ColorConfiguration> colors;
    BatteryStyleConfiguration configuration;
    GlyphPart part;
    BatteryGlyph(std::shared_ptr<const ColorConfiguration> c, BatteryStyleConfiguration cfg, GlyphPart p)
        : colors(std::move(c)), configuration(cfg), part(p) {}
    std::shared_ptr<UIView> makeUIView(Context&) const override {
        auto view = std::make_shared<BatteryGlyphView>();
        view->setBackgroundColor(UIColor::clear());
        view->setUserInteractionEnabled(false);
        if (part == GlyphPart::outline) view->accessibilityIdentifier = "batteryGlyph";
        return view;
    }
    void updateUIView(UIView& view, Context&) const override {
        auto& glyph = static_cast<BatteryGlyphView&>(view);
        glyph.colors = colors;
        glyph.configuration = configuration;
        glyph.part = part;
        glyph.setNeedsDisplay();
    }
    // The largest 2.15 : 1 box that fits.
    std::optional<CGSize> sizeThatFits(CGSize proposal, UIView&) const override {
        return SFSymbolStyle::layout(configuration, proposal).size;
    }
};

} // namespace

AnyView SFSymbolStyle::makeBody(const BatteryStyleConfiguration& configuration) const {
    auto colors = color;
    auto glyph = [colors, configuration](GlyphPart part) {
        return Representable(std::make_shared<const BatteryGlyph>(colors, configuration, part));
    };
    auto barAnimation = animation;
    UIColor fill = color->fillColor(configuration);
    // Black ink on white, inverted, its luminance made alpha: opaque exactly where the ink is.
    auto inkMask = [](AnyView ink, CGSize size) {
        return ZStack({Color(UIColor::white()), ink.frame(size.width, size.height)})
            .frame(size.width, size.height)
            .colorInvert()
            .luminanceToAlpha();
    };
    // Over the outline, in its box: the bar inside the fill area.
    AnyView inside = GeometryReader([=](CGSize size) {
        auto l = layout(configuration, size);
        double w = l.size.width, h = l.size.height;
        AnyView bar = RoundedRectangle(w * 0.04, fill)
                          .frame(l.bar.width(), l.bar.height())
                          .transaction([barAnimation](Transaction& transaction) {
                              if (!transaction.disablesAnimations) transaction.animation = barAnimation;
                          })
                          .offset(w * 0.18, 0)
                          .accessibilityIdentifier("batteryBar");
        return ZStack({bar}, Alignment::leading())
            .frame(w, h, Alignment::leading())
            .mask(inkMask(glyph(GlyphPart::fillArea), {w, h}));
    });
    AnyView battery = glyph(GlyphPart::outline).overlay(inside);
    // The same tree with or without the charger, so that the bar keeps its identity.
    if (configuration.state != BatteryState::charging && configuration.state != BatteryState::full)
        return ZStack({battery}, Alignment::leading());
    // On the charger the bolt's outline is cut out of the battery and the bolt drawn over it.
    AnyView cut = GeometryReader([=](CGSize size) {
        auto l = layout(configuration, size);
        return inkMask(glyph(GlyphPart::boltCut), l.size);
    });
    AnyView bolt = GeometryReader([=](CGSize size) {
        auto l = layout(configuration, size);
        return glyph(GlyphPart::bolt).frame(l.size.width, l.size.height);
    });
    return ZStack({battery.mask(cut)}, Alignment::leading()).overlay(bolt);
}

// MARK: - The gauge

SystemBattery::SystemBattery() { UIDevice::current().setBatteryMonitoringEnabled(true); }

BatteryStyleConfiguration SystemBattery::updateConfiguration() {
    auto& device = UIDevice::current();
    BatteryStyleConfiguration c;
    c.level = device.batteryLevel();
    c.state = batteryStateFromDevice(int(device.batteryState()));
    c.mode = ProcessInfo::processInfo().isLowPowerModeEnabled() ? BatteryMode::lowPower : BatteryMode::normal;
    return c;
}

AnyView SystemBattery::body(ViewContext& context) const {
    auto style = context.environment().value<AnyBatteryStyle>(batteryStyleKey);
    auto configuration = context.state(updateConfiguration());
    // The three subscriptions live as long as the gauge does.
    auto observers = context.state(std::shared_ptr<std::vector<ObserverGuard>>());
    const AnyBatteryStyle& used = style ? *style : AnyBatteryStyle::defaultStyle();
    // A machine without a battery (a desktop on mains) has no reading: an empty outline would
    // read as a flat battery, so nothing shows. The gauge stays in place to hear a battery come.
    const BatteryStyleConfiguration current = configuration.get();
    const bool hasBattery = current.level >= 0 || current.state != BatteryState::unknown;
    // The empty place keeps a glyph's height: a bare colour would take all the height offered,
    // and push the status row down the screen.
    AnyView gauge = hasBattery ? used.styleMakeBody(current)
                               : AnyView(Color(UIColor::clear())).frame(FrameSpec().fixedHeight(12));
    return gauge
        .onAppear([configuration, observers] {
            configuration.set(updateConfiguration());
            auto center = NotificationCenter::defaultCenter();
            auto guards = std::make_shared<std::vector<ObserverGuard>>();
            // The power state may change on any thread: the refresh runs on the main queue.
            for (const char* name : {UIDevice::batteryLevelDidChangeNotification, UIDevice::batteryStateDidChangeNotification,
                                     ProcessInfo::powerStateDidChangeNotification})
                guards->emplace_back(center, center->addObserver(name, nullptr, DispatchQueue::main(),
                                                                 [configuration](const Notification&) {
                                                                     configuration.set(updateConfiguration());
                                                                 }));
            observers.set(guards);
        })
        .onDisappear([observers] {
            observers.set(nullptr);
            UIDevice::current().setBatteryMonitoringEnabled(false);
        });
}

/*
 * Draws the coordinator's current on-screen message near the top of the player. The body
 * subscribes to the message and the clock and sets the top margin, and messageContent maps the
 * message type to one item builder. Some items show the text carried by the message, while others
 * read the settings, the clock or the screen when drawn, so the sender and the builder of a type
 * must agree on where its value comes from. Nothing here changes player state.
 */
#include "KZPlayerUI/OSDView.h"

#include "KZPlayerUI/KZDefaults.h"
#include "KZPlayerUI/ResourceBundle.h"
#include "KZPlayerUI/StatusBarView.h"
#include "KZPlayerUI/ViewUtilities.h"
#include "Platform/Declarative/Material.h"
#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Text styles at their default sizes.
constexpr double bodySize = 17, captionSize = 12;
// The custom light face the symbols are sized with; fontconfig falls back where it is missing.
constexpr const char* symbolFontName = "SFUIDisplay-Light";

// Scales to the given height and keeps the proportions: a 24 by 12 image at size 20 becomes 40
// wide. A missing symbol still takes a square of that size, so the row keeps its layout.
AnyView symbol(const std::string& name, double size) {
    auto image = UIImage::systemImage(name);
    CGSize natural = image ? image->size() : CGSize{1, 1};
    double width = natural.height > 0 ? size * natural.width / natural.height : size;
    return Image(image ? image->withTintColor(UIColor::white()) : nullptr, true)
        .frame(width, size)
        .font(UIFont(symbolFontName, size))
        .accessibilityIdentifier("osd.symbol:" + name);
}

AnyView whiteText(const std::string& text, UIFont font) {
    return Text(text).font(font).foregroundColor(UIColor::white()).lineLimit(1);
}

// Padding, frosted background and rounded clip shared by every item but the level plate. (The
// larger television sizes have no device here.)
AnyView plate(AnyView item, double horizontalPadding) {
    // The order matters: padding first, so that the frosted background covers it too, then the
    // clip, which rounds both.
    return item.padding(UIEdgeInsets{8, horizontalPadding, 8, horizontalPadding})
        .background(materialColor(Material::ultraThin))
        .clipShape(8)
        .accessibilityIdentifier("osd.plate");
}

} // namespace

float OSDView::scrubAmount(const std::optional<std::string>& value) {
    const std::string text = value.value_or("0");
    char* end = nullptr;
    float parsed = std::strtof(text.c_str(), &end);
    // The whole text must be one finite number: "12" gives 12, while "12s", "abc" and "inf" give
    // 0, as does a missing value.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(parsed)) return 0;
    return parsed;
}

// Kept within the media: at 100 of 110, a jump of 15 forward gives 110; at 8, a jump of 15 back
// gives 0.
float OSDView::seekTarget(bool forward, float seconds) const {
    float current = playerCoordinator->timeModel->current.get();
    float total = playerCoordinator->timeModel->total.get();
    return forward ? std::min(total, current + seconds) : std::max(current - seconds, 0.0f);
}

// Exactly 0.3 already counts as bright.
std::string OSDView::brightnessSymbol(double brightness) { return brightness < 0.3 ? "sun.min" : "sun.max"; }

// Tested in order, so the shared border 0.3 takes one wave and 0.7 takes two. Only an exact 0
// shows the muted speaker.
std::string OSDView::volumeSymbol(float v) {
    if (v == 0) return "speaker.slash";
    if (v >= 0 && v <= 0.3f) return "speaker.wave.1";
    if (v >= 0.3f && v <= 0.7f) return "speaker.wave.2";
    return "speaker.wave.3";
}

AnyView OSDView::playPauseItem(bool isPlay) {
    AnyView row = HStack({symbol(isPlay ? "play.fill" : "pause.fill", 20),
                          whiteText(ResourceBundle::localized(isPlay ? "Play" : "Pause"), UIFont::systemFont(bodySize))},
                         VerticalAlignment::center, 8);
    return plate(row, 10);
}

AnyView OSDView::seekItem(bool forward, float seconds) const {
    float total = playerCoordinator->timeModel->total.get();
    // The wiggle and the sign both follow the direction. Digits of equal width keep the line
    // steady as the amount changes.
    AnyView amount = HStack({symbol(forward ? "forward" : "backward", 16).symbolEffectWiggle(forward ? 1 : -1),
                             whiteText(std::string(forward ? "+" : "-") + formatTime(seconds),
                                       UIFont::monospacedDigitSystemFont(18, UIFont::Weight::medium))},
                            VerticalAlignment::center, 8);
    AnyView target = whiteText(formatTime(seekTarget(forward, seconds)) + "/" + formatTime(total),
                               UIFont::monospacedDigitSystemFont(14, UIFont::Weight::medium))
                         .accessibilityIdentifier("osd.seekTarget");
    return plate(VStack({amount, target}, HorizontalAlignment::center, 10), 10);
}

// The text is shown as sent; a long press sends, for example, "2.0X".
AnyView OSDView::rateItem(const std::optional<std::string>& value) {
    return plate(whiteText(value.value_or(""), UIFont::systemFont(bodySize)), 10);
}

// The width is fixed by the caller, so the plate does not resize while the percentage goes from
// one digit to three.
AnyView OSDView::levelItem(double width, AnyView content) {
    return HStack({std::move(content)})
        .frame(width, 40)
        .background(materialColor(Material::ultraThin))
        .clipShape(8)
        .accessibilityIdentifier("osd.level");
}

AnyView OSDView::brightnessRow() {
    // Read from the screen because brightness messages carry no value. The percentage is cut, so
    // 0.756 shows as 75%.
    double brightness = UIScreen::main()->brightness();
    return HStack({symbol(brightnessSymbol(brightness), 20),
                   whiteText(std::to_string(int(brightness * 100)) + "%",
                             UIFont::monospacedDigitSystemFont(captionSize, UIFont::Weight::regular))});
}

AnyView OSDView::volumeRow(const std::optional<std::string>& value) const {
    // Symbol and text have different sources: the tracked volume and the message. They agree
    // because the gesture layer stores the volume before it sends the message.
    return HStack({symbol(volumeSymbol(playerCoordinator->volumeTrackValue), 20),
                   whiteText(value.value_or("100 %"), UIFont::monospacedDigitSystemFont(captionSize, UIFont::Weight::regular))});
}

AnyView OSDView::textItem(const std::optional<std::string>& value) {
    return HStack({whiteText(value.value_or("NA"), UIFont::monospacedDigitSystemFont(captionSize, UIFont::Weight::regular))})
        .frame(120, 40)
        .background(materialColor(Material::ultraThin))
        .clipShape(8)
        .accessibilityIdentifier("osd.text");
}

AnyView OSDView::messageContent() const {
    auto message = playerCoordinator->osdMsg.get();
    if (!message) return EmptyView();
    using T = OSDMessageType;
    // Lists each type without a default, so compilers that check enum switches can point out a new
    // type that has no item. The return after it covers values outside the enum.
    switch (message->type) {
    case T::play: return playPauseItem(true);
    case T::pause: return playPauseItem(false);
    // The jump amounts are the settings as they stand when drawn.
    case T::fastForward: return seekItem(true, float(KZDefaults::defaultJumpInterval()));
    case T::rewind: return seekItem(false, float(KZDefaults::defaultRewindJumpInterval()));
    case T::swipeProgressForward: return seekItem(true, scrubAmount(message->value));
    case T::swipeProgressRewind: return seekItem(false, scrubAmount(message->value));
    case T::playRate: return rateItem(message->value);
    case T::brightness: return levelItem(90, brightnessRow());
    case T::volume: return levelItem(120, volumeRow(message->value));
    case T::pureText: return textItem(message->value);
    case T::unknown: return EmptyView();
    }
    return EmptyView();
}

AnyView OSDView::body(ViewContext& context) const {
    // messageContent fetches the message with a plain get, so this read is what ties redrawing to
    // it.
    context.read(playerCoordinator->osdMsg);
    // The seek item's target line follows the time.
    context.observe(playerCoordinator->timeModel);
    const auto& environment = context.environment();
    // Compact width with regular height. An upright phone gets a top margin of 136; a phone on its
    // side, or another kind of device, gets 36.
    bool portrait = environment.horizontalSizeClass == UIUserInterfaceSizeClass::compact &&
                    environment.verticalSizeClass == UIUserInterfaceSizeClass::regular;
    double top = portrait && deviceTypeOf(environment) == UIUserInterfaceIdiom::phone ? 136 : 36;
    // The plate keeps its own box; the offset from the top is a box around it.
    return VStack({VStack({messageContent()}).padding(UIEdgeInsets{top, 0, 0, 0}).id("osd.content"), Spacer()})
        .accessibilityIdentifier("osd");
}

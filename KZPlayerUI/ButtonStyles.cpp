#include "KZPlayerUI/ButtonStyles.h"

#include "Platform/Declarative/Material.h"
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"
#include "Platform/UIKit/UIView.h"

namespace {

AnyView pressBehaviour(const AnyView& view, bool isPressed) {
    return view.scaleEffect(isPressed ? 0.9 : 1.0)
        .animation(0.2, UIViewAnimationOptions::curveEaseOut, isPressed)
        .onChange(isPressed, [isPressed] {
            // Only the start of a press is felt; a fresh generator each time.
            if (!isPressed) return;
            UIImpactFeedbackGenerator generator(UIImpactFeedbackGenerator::FeedbackStyle::medium);
            generator.prepare();
            generator.impactOccurred();
        });
}

UIColor plateShadow() {
    return UIColor(0, 0, 0, 0.33);
}

} // namespace

AnyView BlurButtonStyle::makeBody(const ButtonStyleConfiguration& configuration) const {
    AnyView plate = RoundedRectangle(12, materialColor(Material::ultraThin))
                        .shadow(plateShadow(), 4)
                        .frame(size.width, size.height);
    return pressBehaviour(configuration.label.padding(12).background(plate, Alignment::center()),
                          configuration.isPressed);
}

AnyView ClearButtonStyle::makeBody(const ButtonStyleConfiguration& configuration) const {
    // The fill comes after the scale: it keeps the full padded area under the finger.
    return ZStack({pressBehaviour(configuration.label.padding(12), configuration.isPressed)})
        .background(Color(UIColor(0, 0, 0, 0.01)));
}

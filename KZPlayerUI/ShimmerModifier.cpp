#include "KZPlayerUI/ShimmerModifier.h"

#include "Platform/Declarative/GeometryReader.h"
#include "Platform/Declarative/Shapes.h"
#include "Platform/Declarative/Views.h"

AnyView ShimmerModifier::body(ViewContext& context) const {
    // 0 puts the band one width left of the view, 1 one width right of it.
    auto phase = context.state<double>(0);
    double at = phase.get();
    AnyView content = this->content;
    AnyView band = GeometryReader([at, phase, content](CGSize size) {
        AnyView gradient =
            LinearGradient({UIColor::clear(), UIColor::white(), UIColor::clear()}, {0, 0.5}, {1, 0.5})
                .frame(size.width, size.height)
                .offset(size.width * 2 * at - size.width, 0)
                .onAppear([phase] {
                    withAnimation(Animation::linear(1.5).repeatForever(false), [phase] { phase.set(1); });
                })
                .accessibilityIdentifier("shimmerBand");
        // The mask sits on a still box, so that the band moves under the content's shape.
        return ZStack({gradient}).frame(size.width, size.height).mask(content);
    });
    return content.overlay(band);
}

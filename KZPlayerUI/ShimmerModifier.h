#pragma once
// A light band that sweeps across a view from left to right every 1.5 seconds, shown only
// where the view itself has ink. The sweep starts when the band first shows and runs until the
// view goes. Main thread only.

#include "Platform/Declarative/View.h"

struct ShimmerModifier {
    AnyView content;

    AnyView body(ViewContext& context) const;
    static AnyView apply(const AnyView& content) { return AnyView(ShimmerModifier{content}); }
};

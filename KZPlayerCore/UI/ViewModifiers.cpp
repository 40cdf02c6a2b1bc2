#include "KZPlayerCore/UI/ViewModifiers.h"

#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/UIFont.h"

namespace {

struct TrueBranch {
    AnyView content;
    AnyView body(ViewContext&) const { return content; }
};
struct FalseBranch {
    AnyView content;
    AnyView body(ViewContext&) const { return content; }
};

} // namespace

AnyView TagStyleModifier::body(const AnyView& content) const {
    // Footnote size, secondary label colour, 2.4 pt inset, a 1 pt rounded stroke over it.
    return content.font(UIFont::systemFont(13))
        .foregroundColor(UIColor::secondaryLabel())
        .padding(2.4)
        .overlay(Color(UIColor::clear()).background(UIColor::clear(), 4).border(color, 1));
}

AnyView viewIf(const AnyView& view, bool condition, const std::function<AnyView(const AnyView&)>& transform) {
    return viewIf(view, condition, transform, [](const AnyView& v) { return v; });
}

AnyView viewIf(const AnyView& view, bool condition, const std::function<AnyView(const AnyView&)>& ifTransform,
               const std::function<AnyView(const AnyView&)>& elseTransform) {
    if (condition) return AnyView(TrueBranch{ifTransform(view)});
    return AnyView(FalseBranch{elseTransform(view)});
}

AnyView allowHighDynamicRange(const AnyView& view) {
    return view.environment("allowedDynamicRange", std::string("constrainedHigh"));
}

AnyView taggedBorder(const AnyView& view, UIColor color) {
    return TagStyleModifier{color}.body(view);
}

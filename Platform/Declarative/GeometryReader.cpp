/*
 * Hands the size a view was placed at to a closure that builds its content. The size is known only
 * at placement, so the content is first built for zero by zero; placement then stores the real
 * size in the node's kindState and refreshes the children, which read it back from there.
 */
#include "Platform/Declarative/GeometryReader.h"

#include "Platform/Declarative/ViewNode.h"

#include <cmath>

namespace {

struct GeometryReaderKind final : ViewKind {
    std::function<AnyView(CGSize)> content;

    std::type_index type() const override { return typeid(GeometryReaderKind); }
    static CGSize given(ViewNode& node) {
        auto* size = std::any_cast<CGSize>(&node.kindState);
        return size ? *size : CGSize{0, 0};
    }
    std::vector<AnyView> children(ViewNode& node) const override { return {content(given(node))}; }
    CGSize sizeThatFits(ViewNode&, CGSize proposal) const override {
        // An infinite or NaN proposal has no size to take, so that dimension becomes 0.
        return {std::isfinite(proposal.width) ? proposal.width : 0,
                std::isfinite(proposal.height) ? proposal.height : 0};
    }
    void placeChildren(ViewNode& node, CGRect content) const override {
        // Rebuilding only on a changed size keeps repeated layout passes from running the closure
        // again. The size must be stored before the refresh, or the content would be built for the
        // old one.
        if (!(given(node) == content.size)) {
            node.kindState = content.size;
            node.refreshChildren();
        }
        for (auto& child : node.children()) {
            CGSize s = child->measure(content.size);
            child->place({content.origin.x, content.origin.y, s.width, s.height});
        }
    }
};

} // namespace

AnyView GeometryReader(std::function<AnyView(CGSize size)> content) {
    auto kind = std::make_shared<GeometryReaderKind>();
    kind->content = std::move(content);
    return AnyView(std::shared_ptr<const ViewKind>(std::move(kind)));
}

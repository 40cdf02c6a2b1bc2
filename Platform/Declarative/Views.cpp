/*
 * Supplies the primitive views of the declarative layer: each factory function wraps one ViewKind
 * object in an AnyView, and a ViewNode then drives that kind. makeContentView builds the UI kit
 * view, updateContentView copies the description and environment into it, sizeThatFits answers a
 * size proposal and placeChildren lays out the result. The kinds' methods are const, so what must
 * outlast one description lives in the node: kindState holds a button's pressed flag or a
 * representable's coordinator, and stackAxis tells a spacer which way to grow. Several kinds
 * measure through the content view, so it has to be made and updated before it is measured. A
 * non-finite length in a proposal means no limit, and the kinds choose their own fallback for it.
 */
#include "Platform/Declarative/Views.h"

#include "Platform/Declarative/ViewNode.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// Proposed along a stack's axis when the stack itself has no limit there.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Turns an unlimited proposal into a usable length. NaN takes the fallback too, while negative
// finite values pass through unchanged.
double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

// MARK: Leaves

struct TextKind final : ViewKind {
    std::string text;
    explicit TextKind(std::string t) : text(std::move(t)) {}
    std::type_index type() const override { return typeid(TextKind); }
    std::shared_ptr<UIView> makeContentView(ViewNode&) const override { return std::make_shared<UILabel>(); }
    void updateContentView(UIView& view, ViewNode& node, const EnvironmentValues& env) const override {
        auto& label = static_cast<UILabel&>(view);
        label.setText(text);
        label.setFont(env.font.value_or(UIFont::systemFont(17)));
        label.textColor = env.foregroundColor.value_or(UIColor::label());
        // The colour is set afresh from the environment just above, so repeated updates of a
        // disabled text do not fade it further. A colour that is already half transparent goes
        // from 0.5 to 0.2.
        if (!env.isEnabled) label.textColor = label.textColor.withAlphaComponent(label.textColor.alpha * 0.4);
        label.setNumberOfLines(node.description().modifiers().lineLimit.value_or(0));
        // The colour is assigned directly instead of through a setter, so the redraw is requested
        // explicitly.
        label.setNeedsDisplay();
    }
    // Measures with the text, font and line count that updateContentView last put in the label. A
    // fitting size of 80.3 by 20.2 becomes 82 by 21. With a line limit and 60 points offered, the
    // width is cut to 60, which also makes such text shrinkable when a stack probes it with a
    // length of 0.
    CGSize sizeThatFits(ViewNode& node, CGSize proposal) const override {
        auto& label = static_cast<UILabel&>(*node.contentView());
        // 1e6 stands in for no limit, so the label is given finite numbers to work with.
        CGSize fits = label.sizeThatFits({finiteOr(proposal.width, 1e6), finiteOr(proposal.height, 1e6)});
        // A point of slack: text measured at its exact width may wrap when drawn at it.
        CGSize size{std::ceil(fits.width) + 1, std::ceil(fits.height)};
        // Text held to a number of lines takes no more than the width offered, and is cut there.
        if (node.description().modifiers().lineLimit && std::isfinite(proposal.width))
            size.width = std::min(size.width, std::max(0.0, proposal.width));
        return size;
    }
};

// Serves plain colours, rectangles, rounded rectangles and capsules, which differ just in their
// corner radius.
struct FillKind final : ViewKind {
    UIColor color;
    double cornerRadius;
    bool capsule;
    FillKind(UIColor c, double r, bool cap) : color(c), cornerRadius(r), capsule(cap) {}
    std::type_index type() const override { return typeid(FillKind); }
    std::shared_ptr<UIView> makeContentView(ViewNode&) const override { return std::make_shared<UIView>(); }
    void updateContentView(UIView& view, ViewNode&, const EnvironmentValues&) const override {
        view.setBackgroundColor(color);
        // A fill takes touches where it draws; the clear colour lets them through.
        view.setUserInteractionEnabled(color.alpha > 0);
    }
    // Takes all that is offered. On an axis without a limit it asks for 0, so a fill does not
    // stretch a container that sizes itself to its content.
    CGSize sizeThatFits(ViewNode&, CGSize proposal) const override {
        return {finiteOr(proposal.width, 0), finiteOr(proposal.height, 0)};
    }
    // The radius is set at placement because a capsule's depends on the final size: 100 by 40
    // gives a radius of 20. Clipping is switched back off when the radius is 0, as the same view
    // may have been rounded before.
    void placeChildren(ViewNode& node, CGRect content) const override {
        auto& layer = node.contentView()->layer();
        layer.cornerRadius = capsule ? std::min(content.size.width, content.size.height) / 2 : cornerRadius;
        node.contentView()->setClipsToBounds(layer.cornerRadius > 0);
    }
};

struct ImageKind final : ViewKind {
    std::shared_ptr<UIImage> image;
    bool resizable;
    ImageKind(std::shared_ptr<UIImage> i, bool r) : image(std::move(i)), resizable(r) {}
    std::type_index type() const override { return typeid(ImageKind); }
    std::shared_ptr<UIView> makeContentView(ViewNode&) const override {
        return std::make_shared<UIImageView>();
    }
    void updateContentView(UIView& view, ViewNode&, const EnvironmentValues& environment) const override {
        auto& imageView = static_cast<UIImageView&>(view);
        imageView.setImage(image);
        // A template image (a symbol) is drawn in the foreground colour, resolved by the view's traits.
        imageView.setTintColor(environment.foregroundColor);
        imageView.contentMode = UIViewContentMode::scaleAspectFit;
        imageView.setUserInteractionEnabled(false);
    }
    // A fixed image ignores the proposal. A resizable one keeps its proportions: 200 by 100
    // offered 100 by 100 scales by 0.5 to 100 by 50. The zero checks cover a null image and guard
    // the divisions below.
    CGSize sizeThatFits(ViewNode&, CGSize proposal) const override {
        CGSize own = image ? image->size() : CGSize{0, 0};
        if (!resizable || own.width <= 0 || own.height <= 0) return own;
        // An axis without a limit falls back to the image's own length, which holds the scale to
        // at most 1. With 400 points of width and unlimited height, a 200 by 100 image stays at
        // its own size.
        double w = finiteOr(proposal.width, own.width), h = finiteOr(proposal.height, own.height);
        double scale = std::min(w / own.width, h / own.height);
        return {own.width * scale, own.height * scale};
    }
};

struct SpinnerKind final : ViewKind {
    UIColor tint;
    bool large;
    SpinnerKind(UIColor t, bool l) : tint(t), large(l) {}
    std::type_index type() const override { return typeid(SpinnerKind); }
    std::shared_ptr<UIView> makeContentView(ViewNode&) const override {
        auto spinner = UIActivityIndicatorView::make(large ? UIActivityIndicatorView::Style::large
                                                           : UIActivityIndicatorView::Style::medium);
        spinner->startAnimating();
        return spinner;
    }
    void updateContentView(UIView& view, ViewNode&, const EnvironmentValues&) const override {
        static_cast<UIActivityIndicatorView&>(view).color = tint;
    }
    // Ignores the proposal. The fixed 37 or 20 points apply when the view reports no intrinsic
    // width.
    CGSize sizeThatFits(ViewNode& node, CGSize) const override {
        CGSize s = node.contentView()->intrinsicContentSize();
        return s.width > 0 ? s : CGSize{large ? 37.0 : 20.0, large ? 37.0 : 20.0};
    }
};

// Flexible empty room. It relies on the enclosing stack having set the node's stackAxis before
// measuring it.
struct SpacerKind final : ViewKind {
    double minLength;
    explicit SpacerKind(double m) : minLength(m) {}
    std::type_index type() const override { return typeid(SpacerKind); }
    CGSize sizeThatFits(ViewNode& node, CGSize proposal) const override {
        // Grows along the stack's axis but never below minLength, and reports 0 across it so that
        // it does not thicken the stack. An unlimited stack gets just minLength. Outside a stack
        // it fills both axes, and minLength plays no part.
        if (node.stackAxis == 0) return {std::max(minLength, finiteOr(proposal.width, minLength)), 0};
        if (node.stackAxis == 1) return {0, std::max(minLength, finiteOr(proposal.height, minLength))};
        return {finiteOr(proposal.width, 0), finiteOr(proposal.height, 0)};
    }
};

// MARK: Containers

struct HorizontalTag {};
// The two empty tags give horizontal and vertical stacks different type() results although both
// are StackKind objects.
struct VerticalTag {};

struct StackKind final : ViewKind {
    std::vector<AnyView> items;
    int axis; // 0 horizontal, 1 vertical
    // Negative puts children at the leading or top edge, positive at the trailing or bottom edge,
    // and 0 centres them.
    int crossAlignment;
    double spacing;
    StackKind(std::vector<AnyView> i, int a, int c, double s)
        : items(std::move(i)), axis(a), crossAlignment(c), spacing(s) {}
    std::type_index type() const override { return axis == 0 ? typeid(HorizontalTag) : typeid(VerticalTag); }
    std::vector<AnyView> children(ViewNode&) const override { return items; }

    static double along(CGSize s, int axis) { return axis == 0 ? s.width : s.height; }
    static double across(CGSize s, int axis) { return axis == 0 ? s.height : s.width; }
    // Builds a size from lengths along and across the axis, undoing along() and across(), so the
    // layout code below is written once for both directions.
    static CGSize make(double a, double c, int axis) { return axis == 0 ? CGSize{a, c} : CGSize{c, a}; }

    // Lengths along the axis: the least flexible children choose first, each offered an equal
    // share of what is left; the hidden ones count as their size, as they still take room.
    std::vector<CGSize> allocate(ViewNode& node, CGSize proposal) const {
        // The result is indexed like node.children(), whatever order the children were measured
        // in. Both sizing and placing go through here, so they divide the room by the same rules.
        const auto& kids = node.children();
        std::vector<CGSize> sizes(kids.size());
        if (kids.empty()) return sizes;
        // Must come before the first measure call, because a spacer's size depends on the axis.
        for (auto& kid : kids)
            kid->stackAxis = axis;
        double cross = across(proposal, axis);
        double total = along(proposal, axis);
        // The early return for no children matters here: size() is unsigned, so 0 - 1 would wrap
        // to a huge count.
        double gaps = spacing * double(kids.size() - 1);
        // Without a limit there is nothing to divide, so each child is offered infinity and picks
        // its own length. Spacers then shrink to their minimum and fills to 0.
        if (!std::isfinite(total)) {
            for (size_t i = 0; i < kids.size(); ++i)
                sizes[i] = kids[i]->measure(make(kInfinity, cross, axis));
            return sizes;
        }
        // Spacers have the lowest priority: they share what the other views leave.
        std::vector<size_t> order, spacers;
        // The spacers' minimum lengths are held back first, so that the other children are not
        // offered that room. A proposal of 0 makes a spacer answer with its minimum.
        double reserved = 0;
        for (size_t i = 0; i < kids.size(); ++i) {
            if (kids[i]->description().kind()->type() == typeid(SpacerKind)) {
                spacers.push_back(i);
                reserved += along(kids[i]->measure(make(0, cross, axis)), axis);
            } else {
                order.push_back(i);
            }
        }
        // Flexibility is how far a child's length moves between an offer of nothing and a huge
        // one. A fixed image scores 0, a fill 1e7.
        std::vector<double> flexibility(kids.size());
        for (size_t i : order) {
            double least = along(kids[i]->measure(make(0, cross, axis)), axis);
            // The probe has to be finite: given infinity, kinds that use finiteOr return their
            // fallback, and a fill would look rigid with a length of 0.
            double most = along(kids[i]->measure(make(1e7, cross, axis)), axis);
            flexibility[i] = most - least;
        }
        // Sorts indices instead of children, and the stable sort lets equally flexible children
        // choose in their listed order.
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return flexibility[a] < flexibility[b]; });
        // With 300 points, spacing 10, a 50 point image and two fills, 280 remain after the gaps.
        // The image is offered 93.3 and takes 50, and the fills then get 115 each. Rigid children
        // going first is what lets the flexible ones share the room they leave.
        double remaining = std::max(0.0, total - gaps - reserved);
        size_t left = order.size();
        for (size_t i : order) {
            double share = remaining / double(left--);
            sizes[i] = kids[i]->measure(make(share, cross, axis));
            // A child may take more than its share. The clamp keeps later offers from going
            // negative, and such a stack then runs over its proposal.
            remaining = std::max(0.0, remaining - along(sizes[i], axis));
        }
        // The held back minimums return to the pot before spacers divide it. With 200 points, no
        // spacing, a 50 point image and two spacers of minimum 8, 184 - 50 + 16 = 150 is left, so
        // each spacer gets 75.
        remaining += reserved;
        left = spacers.size();
        for (size_t i : spacers) {
            double share = remaining / double(left--);
            sizes[i] = kids[i]->measure(make(share, cross, axis));
            remaining = std::max(0.0, remaining - along(sizes[i], axis));
        }
        return sizes;
    }

    // Reports the children's lengths plus the gaps, and the thickest child across. This can exceed
    // the proposal when children refuse to shrink; an empty stack measures 0 by 0.
    CGSize sizeThatFits(ViewNode& node, CGSize proposal) const override {
        auto sizes = allocate(node, proposal);
        double length = sizes.empty() ? 0 : spacing * double(sizes.size() - 1), thickness = 0;
        for (auto& s : sizes) {
            length += along(s, axis);
            thickness = std::max(thickness, across(s, axis));
        }
        return make(length, thickness, axis);
    }

    // Divides the room again for the size actually granted, which may differ from the one proposed
    // during measuring.
    void placeChildren(ViewNode& node, CGRect content) const override {
        auto sizes = allocate(node, content.size);
        double used = sizes.empty() ? 0 : spacing * double(sizes.size() - 1);
        for (auto& s : sizes)
            used += along(s, axis);
        // Unused length is split evenly before and after the children: 200 used of 300 starts at
        // 50. When they need more than there is, they start at the edge and overflow at the far
        // end.
        double position = std::max(0.0, (along(content.size, axis) - used) / 2);
        double thickness = across(content.size, axis);
        const auto& kids = node.children();
        for (size_t i = 0; i < kids.size(); ++i) {
            double a = along(sizes[i], axis), c = across(sizes[i], axis);
            // In a thickness of 44, a child of 20 starts at 0, 24 or 12 for the leading, trailing
            // and centred cases. A child thicker than the stack gets a negative origin when
            // trailing or centred.
            double crossOrigin = crossAlignment < 0   ? 0
                                 : crossAlignment > 0 ? thickness - c
                                                      : (thickness - c) / 2;
            CGRect frame = axis == 0
                               ? CGRect{content.origin.x + position, content.origin.y + crossOrigin, a, c}
                               : CGRect{content.origin.x + crossOrigin, content.origin.y + position, c, a};
            kids[i]->place(frame);
            position += a + spacing;
        }
    }
};

// Layers its children in the same area. It defines placement only and leaves its own size to the
// ViewKind default.
struct ZStackKind final : ViewKind {
    std::vector<AnyView> items;
    Alignment alignment;
    ZStackKind(std::vector<AnyView> i, Alignment a) : items(std::move(i)), alignment(a) {}
    std::type_index type() const override { return typeid(ZStackKind); }
    std::vector<AnyView> children(ViewNode&) const override { return items; }
    void placeChildren(ViewNode& node, CGRect content) const override {
        for (auto& kid : node.children()) {
            CGSize s = kid->measure(content.size);
            // Unlike StackKind, this cuts each child to the content size, so the offsets below
            // cannot be negative. A 40 by 20 child aligned bottom trailing in 100 by 100 lands at
            // 60, 80.
            s.width = std::min(s.width, content.size.width);
            s.height = std::min(s.height, content.size.height);
            auto h = alignment.horizontal;
            auto v = alignment.vertical;
            double x = h == HorizontalAlignment::leading    ? 0
                       : h == HorizontalAlignment::trailing ? content.size.width - s.width
                                                            : (content.size.width - s.width) / 2;
            double y = v == VerticalAlignment::top      ? 0
                       : v == VerticalAlignment::bottom ? content.size.height - s.height
                                                        : (content.size.height - s.height) / 2;
            kid->place({content.origin.x + x, content.origin.y + y, s.width, s.height});
        }
    }
};

// A bundle of rows without a content view, children or layout of its own; the rows are reached
// through groupRows.
struct GroupKind final : ViewKind {
    std::vector<AnyView> rows;
    explicit GroupKind(std::vector<AnyView> r) : rows(std::move(r)) {}
    std::type_index type() const override { return typeid(GroupKind); }
    // The pointer leads into this object, so it is valid only while the kind is alive.
    const std::vector<AnyView>* groupRows() const override { return &rows; }
};

// MARK: Button

// Tracks the touch; the pressed flag is the node's, so that the style's body redraws.
class ButtonControl final : public UIControl {
public:
    std::function<void(bool)> onPressedChange;
    void setHighlighted(bool highlighted) override {
        // Compared before the base call, which updates the state and would hide the change.
        // Repeated calls with the same value therefore do not invalidate the node again, and the
        // callback runs with the new state in place.
        bool changed = highlighted != isHighlighted();
        UIControl::setHighlighted(highlighted);
        if (changed && onPressedChange) onPressedChange(highlighted);
    }
};

struct ButtonKind final : ViewKind {
    AnyView label;
    std::function<void()> action;
    std::shared_ptr<const ButtonStyle> style;
    ButtonKind(AnyView l, std::function<void()> a, std::shared_ptr<const ButtonStyle> s)
        : label(std::move(l)), action(std::move(a)), style(std::move(s)) {}
    std::type_index type() const override { return typeid(ButtonKind); }

    // State shared by the node and the control's handlers. The control outlives single
    // descriptions, so its handlers read from here instead of capturing one description's action.
    struct Shared {
        bool pressed = false;
        std::function<void()> action;
    };
    // Created on first use, by whichever method asks first. The cast copies the pointer, not the
    // state, and throws if kindState holds another type, so nothing else may use a button node's
    // kindState.
    static std::shared_ptr<Shared> shared(ViewNode& node) {
        if (!node.kindState.has_value()) node.kindState = std::make_shared<Shared>();
        return std::any_cast<std::shared_ptr<Shared>>(node.kindState);
    }

    std::shared_ptr<UIView> makeContentView(ViewNode& node) const override {
        auto control = std::make_shared<ButtonControl>();
        auto state = shared(node);
        // A plain pointer, so the node has to outlive any press callback from this control. The
        // flag is stored before invalidate(), ready for children() to read when the node is
        // evaluated again.
        ViewNode* owner = &node;
        control->onPressedChange = [state, owner](bool pressed) {
            state->pressed = pressed;
            owner->invalidate();
        };
        // The action is looked up at the moment of the tap, so the handler is registered once and
        // still runs the action from the latest update. An empty action is allowed and does
        // nothing.
        control->addTarget(
            [state](UIControl&) {
                if (state->action) state->action();
            },
            UIControlEvents::touchUpInside);
        return control;
    }
    void updateContentView(UIView& view, ViewNode& node, const EnvironmentValues& env) const override {
        shared(node)->action = action;
        static_cast<ButtonControl&>(view).setEnabled(env.isEnabled);
    }
    // Turns the current pressed and enabled state into the button's body. With a null style the
    // label is just tinted blue and shows no pressed look.
    std::vector<AnyView> children(ViewNode& node) const override {
        ButtonStyleConfiguration configuration{label, shared(node)->pressed, node.environment().isEnabled};
        if (style) return {style->makeBody(configuration)};
        return {label.foregroundColor(UIColor::systemBlue())};
    }
};

struct RepresentableKind final : ViewKind {
    std::shared_ptr<const UIViewRepresentable> representable;
    explicit RepresentableKind(std::shared_ptr<const UIViewRepresentable> r) : representable(std::move(r)) {}
    // Reports the class of the wrapped object, so representables of different classes count as
    // different types. The pointer must not be null.
    std::type_index type() const override { return typeid(*representable); }
    // Returns a reference into kindState so that makeContentView can store the coordinator in
    // place. The slot starts as a null pointer, which is also what remains if makeCoordinator
    // returns null.
    static std::shared_ptr<void>& coordinator(ViewNode& node) {
        if (!node.kindState.has_value()) node.kindState = std::shared_ptr<void>();
        return *std::any_cast<std::shared_ptr<void>>(&node.kindState);
    }
    std::shared_ptr<UIView> makeContentView(ViewNode& node) const override {
        // The coordinator comes before the view, because makeUIView receives it in its context,
        // for example to connect it as a delegate.
        coordinator(node) = representable->makeCoordinator();
        UIViewRepresentable::Context context{coordinator(node), &node.environment()};
        return representable->makeUIView(context);
    }
    void updateContentView(UIView& view, ViewNode& node, const EnvironmentValues& env) const override {
        UIViewRepresentable::Context context{coordinator(node), &env};
        representable->updateUIView(view, context);
    }
    void dismantleContentView(UIView& view, ViewNode& node) const override {
        representable->dismantleUIView(view, coordinator(node));
    }
    // The representable's own answer wins. Otherwise it takes the offered lengths and uses the
    // view's intrinsic size just on axes without a limit. UI kit reports -1 for no intrinsic
    // length, hence the clamp to 0.
    CGSize sizeThatFits(ViewNode& node, CGSize proposal) const override {
        if (auto size = representable->sizeThatFits(proposal, *node.contentView())) return *size;
        CGSize own = node.contentView()->intrinsicContentSize();
        return {finiteOr(proposal.width, std::max(0.0, own.width)),
                finiteOr(proposal.height, std::max(0.0, own.height))};
    }
};

} // namespace

// Looks at the view's own kind and does not descend, so a button with a text label yields nothing.
std::optional<std::string> declarative_detail::textContent(const AnyView& view) {
    if (auto* text = dynamic_cast<const TextKind*>(view.kind().get())) return text->text;
    return std::nullopt;
}

AnyView Text(std::string text) {
    return AnyView(std::make_shared<TextKind>(std::move(text)));
}
AnyView Color(UIColor color) {
    return AnyView(std::make_shared<FillKind>(color, 0, false));
}
AnyView Rectangle(UIColor fill) {
    return AnyView(std::make_shared<FillKind>(fill, 0, false));
}
AnyView RoundedRectangle(double cornerRadius, UIColor fill) {
    return AnyView(std::make_shared<FillKind>(fill, cornerRadius, false));
}
AnyView Capsule(UIColor fill) {
    return AnyView(std::make_shared<FillKind>(fill, 0, true));
}
AnyView Image(std::shared_ptr<UIImage> image, bool resizable) {
    return AnyView(std::make_shared<ImageKind>(std::move(image), resizable));
}
AnyView ProgressView(UIColor tint, bool large) {
    return AnyView(std::make_shared<SpinnerKind>(tint, large));
}

AnyView VStack(std::vector<AnyView> children, HorizontalAlignment alignment, double spacing) {
    // Maps to StackKind's crossAlignment; whatever is neither leading nor trailing is centred.
    int cross = alignment == HorizontalAlignment::leading    ? -1
                : alignment == HorizontalAlignment::trailing ? 1
                                                             : 0;
    return AnyView(std::make_shared<StackKind>(std::move(children), 1, cross, spacing));
}
AnyView HStack(std::vector<AnyView> children, VerticalAlignment alignment, double spacing) {
    int cross = alignment == VerticalAlignment::top ? -1 : alignment == VerticalAlignment::bottom ? 1 : 0;
    return AnyView(std::make_shared<StackKind>(std::move(children), 0, cross, spacing));
}
AnyView ZStack(std::vector<AnyView> children, Alignment alignment) {
    return AnyView(std::make_shared<ZStackKind>(std::move(children), alignment));
}
AnyView Spacer(double minLength) {
    return AnyView(std::make_shared<SpacerKind>(minLength));
}

// Tags each row with its id and keeps the given order. Ids are not checked for duplicates here.
AnyView ForEachViews(std::vector<std::pair<std::string, AnyView>> rows) {
    std::vector<AnyView> views;
    views.reserve(rows.size());
    for (auto& [id, view] : rows)
        views.push_back(view.id(id));
    return AnyView(std::make_shared<GroupKind>(std::move(views)));
}

// Reacts to the press only. A disabled text label still dims, since TextKind reads isEnabled from
// the environment itself.
AnyView PlainButtonStyle::makeBody(const ButtonStyleConfiguration& configuration) const {
    return configuration.label.opacity(configuration.isPressed ? 0.4 : 1);
}

// A press deepens the fill from 0.15 to 0.3, while being disabled fades the whole button. The
// padding is 7 points above and below and 12 at the sides.
AnyView BorderedButtonStyle::makeBody(const ButtonStyleConfiguration& configuration) const {
    UIColor fill = UIColor::systemBlue().withAlphaComponent(configuration.isPressed ? 0.3 : 0.15);
    return configuration.label.foregroundColor(UIColor::systemBlue())
        .padding(UIEdgeInsets{7, 12, 7, 12})
        .background(fill, 8)
        .opacity(configuration.isEnabled ? 1 : 0.4);
}

// A null style is accepted and gives the plain blue label from ButtonKind::children.
AnyView Button(AnyView label, std::function<void()> action, std::shared_ptr<const ButtonStyle> style) {
    return AnyView(std::make_shared<ButtonKind>(std::move(label), std::move(action), std::move(style)));
}
AnyView Button(const std::string& title, std::function<void()> action,
               std::shared_ptr<const ButtonStyle> style) {
    return Button(Text(title), std::move(action), std::move(style));
}

// Needs a non-null representable, as RepresentableKind dereferences it without checking.
AnyView Representable(std::shared_ptr<const UIViewRepresentable> representable) {
    return AnyView(std::make_shared<RepresentableKind>(std::move(representable)));
}

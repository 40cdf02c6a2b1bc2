#pragma once
// The primitive views and controls: text, colours and shapes, images, the spinner, stacks,
// spacers, ForEach, buttons with styles, and the bridge for UI kit views. Main thread only.

#include "Platform/Declarative/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIImage;
class UIView;

AnyView EmptyView();
namespace declarative_detail {
// The string of a `Text` view, for containers that show their entries themselves (menus).
std::optional<std::string> textContent(const AnyView& view);
} // namespace declarative_detail
// Text as given (callers look up their own string tables).
AnyView Text(std::string text);
// Colours and filled shapes take all the space offered.
AnyView Color(UIColor color);
AnyView Rectangle(UIColor fill);
AnyView RoundedRectangle(double cornerRadius, UIColor fill);
AnyView Capsule(UIColor fill);
// An image at its own size, or scaled to fit what is offered when `resizable`.
AnyView Image(std::shared_ptr<UIImage> image, bool resizable = false);
// The indeterminate spinner.
AnyView ProgressView(UIColor tint, bool large = false);

AnyView VStack(std::vector<AnyView> children, HorizontalAlignment alignment = HorizontalAlignment::center,
               double spacing = 8);
AnyView HStack(std::vector<AnyView> children, VerticalAlignment alignment = VerticalAlignment::center,
               double spacing = 8);
AnyView ZStack(std::vector<AnyView> children, Alignment alignment = {});
// Takes the free length along its stack (at least `minLength`).
AnyView Spacer(double minLength = 8);

// Rows whose identity is their id, so that their state follows them when the list changes.
AnyView ForEachViews(std::vector<std::pair<std::string, AnyView>> rows);
template <class Item>
AnyView ForEach(const std::vector<Item>& items, const std::function<std::string(const Item&)>& id,
                const std::function<AnyView(const Item&)>& content) {
    std::vector<std::pair<std::string, AnyView>> rows;
    rows.reserve(items.size());
    for (const auto& item : items)
        rows.emplace_back(id(item), content(item));
    return ForEachViews(std::move(rows));
}

// What a button style draws: its label, pressed or not.
struct ButtonStyleConfiguration {
    AnyView label;
    bool isPressed = false;
    bool isEnabled = true;
};

class ButtonStyle {
public:
    virtual ~ButtonStyle() = default;
    virtual AnyView makeBody(const ButtonStyleConfiguration& configuration) const = 0;
};

// The label as it is, dimmed while pressed.
class PlainButtonStyle final : public ButtonStyle {
public:
    AnyView makeBody(const ButtonStyleConfiguration& configuration) const override;
};

// The label on a tinted rounded fill.
class BorderedButtonStyle final : public ButtonStyle {
public:
    AnyView makeBody(const ButtonStyleConfiguration& configuration) const override;
};

// A button: runs `action` on a touch released inside it. Without a style the label is drawn
// plainly.
AnyView Button(AnyView label, std::function<void()> action,
               std::shared_ptr<const ButtonStyle> style = nullptr);
AnyView Button(const std::string& title, std::function<void()> action,
               std::shared_ptr<const ButtonStyle> style = nullptr);

// A UI kit view inside a declarative tree. The coordinator (any object, possibly one kept
// elsewhere) is made once per identity; make runs once, update on every pass, dismantle when
// the view leaves the tree.
class UIViewRepresentable {
public:
    struct Context {
        std::shared_ptr<void> coordinator;
        const EnvironmentValues* environment = nullptr;
    };
    virtual ~UIViewRepresentable() = default;
    virtual std::shared_ptr<void> makeCoordinator() const { return nullptr; }
    virtual std::shared_ptr<UIView> makeUIView(Context& context) const = 0;
    virtual void updateUIView(UIView& view, Context& context) const = 0;
    virtual void dismantleUIView(UIView& view, const std::shared_ptr<void>& coordinator) const {}
    // The size offered is taken whole unless this says otherwise.
    virtual std::optional<CGSize> sizeThatFits(CGSize proposal, UIView& view) const { return std::nullopt; }
};

AnyView Representable(std::shared_ptr<const UIViewRepresentable> representable);

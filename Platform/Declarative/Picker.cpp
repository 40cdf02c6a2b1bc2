/*
 * Shows a wheel as five reused labels over a highlighted plate. The binding is the only record of
 * the choice: `centre()` looks up its row, `refresh()` assigns the rows around it to the labels,
 * and a tap is turned back into a row index, written to the binding and followed by another
 * refresh. The bridge hands new rows and a new binding to the same view on every update.
 */
#include "Platform/Declarative/Picker.h"

#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UILabel.h"

#include <algorithm>
#include <cmath>

namespace {

// Two rows on each side of the middle make 5 labels, 160 points high in all.
constexpr int kVisibleAround = 2;
constexpr double kRowHeight = 32;

// The wheel as one UI kit view: a stack of nested declarative rows would be measured again at
// every level above it, for a list that only ever shows five rows.
class WheelView final : public UIView {
public:
    WheelView() {
        plate_ = UIView::make();
        plate_->setBackgroundColor(UIColor(0.5, 0.5, 0.5, 0.25));
        plate_->layer().cornerRadius = 8;
        plate_->setUserInteractionEnabled(false);
        // Added before the labels so that the plate lies behind their text.
        addSubview(plate_);
        for (int i = 0; i < 2 * kVisibleAround + 1; ++i) {
            auto label = std::make_shared<UILabel>();
            label->textAlignment = NSTextAlignment::center;
            label->textColor = UIColor::white();
            label->setUserInteractionEnabled(false);
            addSubview(label);
            labels_.push_back(label);
        }
    }

    std::vector<PickerRow> rows;
    Binding<std::optional<std::string>> selection = Binding<std::optional<std::string>>::constant(std::nullopt);

    int centre() const {
        if (auto chosen = selection.get()) {
            auto it = std::find_if(rows.begin(), rows.end(), [&](const PickerRow& r) { return r.id == *chosen; });
            if (it != rows.end()) return static_cast<int>(it - rows.begin());
        }
        // Also the answer when the chosen id is not among the rows, so a stale selection shows the
        // first row in the middle.
        return 0;
    }
    void refresh() {
        int c = centre();
        for (int offset = -kVisibleAround; offset <= kVisibleAround; ++offset) {
            // Offsets -2 to 2 map to labels 0 to 4, with alphas 0.4, 0.7, 1, 0.7 and 0.4.
            auto& label = labels_[offset + kVisibleAround];
            int i = c + offset;
            // Near either end some labels have no row: with the first row in the middle, the two
            // above it are hidden.
            bool shown = i >= 0 && i < static_cast<int>(rows.size());
            label->setHidden(!shown);
            label->setText(shown ? rows[i].title : std::string());
            label->accessibilityIdentifier = shown ? "pickerRow:" + rows[i].id : std::string();
            // Rows further from the middle fade, as on a turning wheel.
            label->setAlpha(1.0 - 0.3 * std::abs(offset));
        }
        setNeedsLayout();
    }
    void layoutSubviews() override {
        CGRect b = bounds();
        // Centres the five rows in whatever height is given: at a height of 200, top is 100 - 80 =
        // 20 and the plate covers 84 to 116.
        double top = b.height() / 2 - kRowHeight * (kVisibleAround + 0.5);
        plate_->setFrame({0, top + kRowHeight * kVisibleAround, b.width(), kRowHeight});
        for (size_t i = 0; i < labels_.size(); ++i)
            labels_[i]->setFrame({0, top + kRowHeight * double(i), b.width(), kRowHeight});
    }
    void touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, UIEvent*) override {
        if (touches.empty()) return;
        double top = bounds().height() / 2 - kRowHeight * (kVisibleAround + 0.5);
        // Must match the top used in `layoutSubviews()`. Rounding down before the cast keeps a
        // touch just above the rows at slot -1, where a bare cast would give 0. With top 20, a
        // touch at y = 130 is slot 3, one row after the centre.
        int slot = static_cast<int>(std::floor((touches.front()->location(this).y - top) / kRowHeight));
        int i = centre() + slot - kVisibleAround;
        // Ignores touches outside the five slots and on slots that have no row.
        if (slot < 0 || slot > 2 * kVisibleAround || i < 0 || i >= static_cast<int>(rows.size())) return;
        selection.set(rows[i].id);
        refresh();
    }

private:
    std::shared_ptr<UIView> plate_;
    std::vector<std::shared_ptr<UILabel>> labels_;
};

struct WheelBridge final : UIViewRepresentable {
    std::vector<PickerRow> rows;
    Binding<std::optional<std::string>> selection = Binding<std::optional<std::string>>::constant(std::nullopt);

    std::shared_ptr<UIView> makeUIView(Context&) const override { return std::make_shared<WheelView>(); }
    void updateUIView(UIView& view, Context&) const override {
        auto& wheel = static_cast<WheelView&>(view);
        wheel.rows = rows;
        wheel.selection = selection;
        // Comes last because it reads both the rows and the selection set above.
        wheel.refresh();
    }
    std::optional<CGSize> sizeThatFits(CGSize proposal, UIView&) const override {
        // The height is fixed at 160 whatever is proposed; only the width follows the proposal, or
        // is 240 when that is unbounded.
        return CGSize{std::isfinite(proposal.width) ? proposal.width : 240.0, kRowHeight * (2 * kVisibleAround + 1)};
    }
};

} // namespace

AnyView WheelPicker(const std::string& title, std::vector<PickerRow> rows, Binding<std::optional<std::string>> selection) {
    auto bridge = std::make_shared<WheelBridge>();
    bridge->rows = std::move(rows);
    bridge->selection = std::move(selection);
    return Representable(bridge).accessibilityIdentifier("picker:" + title);
}

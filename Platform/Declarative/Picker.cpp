#include "Platform/Declarative/Picker.h"

#include "Platform/Declarative/Views.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kVisibleAround = 2;
constexpr double kRowHeight = 32;
} // namespace

AnyView WheelPicker(const std::string& title, std::vector<PickerRow> rows, Binding<std::optional<std::string>> selection) {
    int centre = 0;
    if (auto chosen = selection.get()) {
        auto it = std::find_if(rows.begin(), rows.end(), [&](const PickerRow& r) { return r.id == *chosen; });
        if (it != rows.end()) centre = static_cast<int>(it - rows.begin());
    }
    std::vector<AnyView> shown;
    for (int offset = -kVisibleAround; offset <= kVisibleAround; ++offset) {
        int i = centre + offset;
        if (i < 0 || i >= static_cast<int>(rows.size())) {
            shown.push_back(Color(UIColor::clear()).frame(FrameSpec().fixedHeight(kRowHeight)));
            continue;
        }
        // Rows further from the middle fade, as on a turning wheel.
        double fade = 1.0 - 0.3 * std::abs(offset);
        std::string id = rows[i].id;
        shown.push_back(Button(Text(rows[i].title).opacity(fade).frame(FrameSpec().fixedHeight(kRowHeight)),
                               [selection, id] { selection.set(id); })
                            .accessibilityIdentifier("pickerRow:" + id));
    }
    AnyView plate = RoundedRectangle(8, UIColor(0.5, 0.5, 0.5, 0.25)).frame(FrameSpec().fixedHeight(kRowHeight));
    return ZStack({plate, VStack(std::move(shown), HorizontalAlignment::center, 0)})
        .frame(FrameSpec().widthRange(std::nullopt, INFINITY).fixedHeight(kRowHeight * (2 * kVisibleAround + 1)))
        .accessibilityIdentifier("picker:" + title);
}

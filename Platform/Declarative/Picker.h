#pragma once
// The wheel-style picker: five rows of the list around the one in the middle, which is the
// selection (the first row while nothing is chosen). A tap on a row turns the wheel to it and
// chooses it. Main thread.

#include "Platform/Declarative/Binding.h"
#include "Platform/Declarative/View.h"

#include <optional>
#include <string>
#include <vector>

struct PickerRow {
    std::string id;
    std::string title;
};

// Rows are "pickerRow:" followed by their id; the picker is "picker:" followed by the title.
AnyView WheelPicker(const std::string& title, std::vector<PickerRow> rows,
                    Binding<std::optional<std::string>> selection);

#pragma once
// The title label of an edit mode's toolbar: 160 × 30 points, "TextColor", centred, semibold 15,
// showing "MenuEdit.SelectedCount" for 0. Shared by every screen with a selection toolbar.

#include <cstddef>
#include <memory>
#include <string>

class UILabel;

std::shared_ptr<UILabel> makeSelectedCountTitleLabel();
// "MenuEdit.SelectedCount" filled with the count.
std::string selectedCountText(size_t count);

#pragma once
// The settings-style container: sections of rows on the secondary background, each section a
// rounded group whose rows are parted by hairlines, stacked from the top. Rows given straight
// to the form make one section without a header. Main thread only.

#include "Platform/Declarative/View.h"

#include <string>
#include <vector>

// A section's rows under an optional header (shown in small capitals above the group).
AnyView Section(std::vector<AnyView> rows, const std::string& header = "");
// Sections, or plain rows (gathered into one section).
AnyView Form(std::vector<AnyView> content);

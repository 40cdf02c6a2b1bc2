#pragma once
// The settings-style container: sections of rows on the secondary background, each section a
// rounded group whose rows are parted by hairlines, stacked from the top. Rows given straight
// to the form make one section without a header. Main thread only.

#include "Platform/Declarative/View.h"

#include <string>
#include <vector>

// A section's rows under an optional header (shown in small capitals above the group).
AnyView Section(std::vector<AnyView> rows, const std::string& header = "");
// Rows parted by hairlines in one rounded group (ForEach rows each count as a row). Inside a
// section its rows become the section's own.
AnyView List(std::vector<AnyView> rows);
// Sections, or plain rows (gathered into one section).
AnyView Form(std::vector<AnyView> content);

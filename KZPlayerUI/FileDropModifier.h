#pragma once
// Makes a view the drop target for one file: of a drop only the first item counts, and its
// URL reaches `onFileDropped` on the main queue once its data has loaded. Drops that bring no
// item are refused; an item whose data is no URL is taken and dropped silently. Main thread,
// except the load's completion.

#include "Platform/Declarative/View.h"

#include <functional>
#include <memory>
#include <vector>

class NSItemProvider;
class URL;

struct FileDropModifier {
    std::function<void(const URL& url)> onFileDropped;

    AnyView body(const AnyView& content) const;
    // The drop handler: whether the drop is taken.
    bool performDrop(const std::vector<std::shared_ptr<NSItemProvider>>& providers) const;
};

AnyView onFileDropped(const AnyView& view, std::function<void(const URL& url)> action);

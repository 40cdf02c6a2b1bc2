#pragma once
// Dragging items inside the app: what a drag carries, the session from its start to its drop or
// cancel, and a drop target's answer. One pointer, so one drag at a time; Escape cancels it.
// Drags never leave the app here, so a session's restriction to the app is only recorded.
// Main thread only.

#include "Platform/Foundation/NSItemProvider.h"
#include "Platform/UIKit/CGGeometry.h"
#include "Platform/UIKit/IndexPath.h"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class UIDragItem {
public:
    static std::shared_ptr<UIDragItem> make(std::shared_ptr<NSItemProvider> itemProvider) {
        auto item = std::make_shared<UIDragItem>();
        item->itemProvider = itemProvider ? std::move(itemProvider) : std::make_shared<NSItemProvider>();
        return item;
    }
    std::shared_ptr<NSItemProvider> itemProvider;
    // The app's own value, seen only by drop targets in the app.
    std::any localObject;
};

enum class UIDropOperation { cancel, forbidden, copy, move };

class UIDragSession {
public:
    std::vector<std::shared_ptr<UIDragItem>> items;
    bool isRestrictedToDraggingApplication = false;
    // Where the pointer is now, in window coordinates.
    CGPoint locationInWindow;

    // The drag running now, if any.
    static std::shared_ptr<UIDragSession> current();
    // Ends the running drag with no drop (Escape); false when none runs.
    static bool cancelCurrent();

    // Set by the view that runs the drag.
    std::function<void()> onCancel;
    static void setCurrent(const std::shared_ptr<UIDragSession>& session);
};

// How a table would take a drop at a place.
struct UITableViewDropProposal {
    enum class Intent { unspecified, insertAtDestinationIndexPath, insertIntoDestinationIndexPath, automatic };
    UIDropOperation operation = UIDropOperation::cancel;
    Intent intent = Intent::unspecified;
};

// Handed to the drop delegate when the items are let go over the table.
struct UITableViewDropCoordinator {
    std::shared_ptr<UIDragSession> session;
    std::optional<IndexPath> destinationIndexPath;
    UITableViewDropProposal proposal;
};

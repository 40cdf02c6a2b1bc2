/*
 * Forwards each editingChanged of the bar's text field to the results updater. The closure, kept
 * by a field the controller owns, holds the controller weakly to avoid a cycle.
 */
#include "Platform/UIKit/UISearchController.h"

std::shared_ptr<UISearchController> UISearchController::make() {
    auto controller = std::make_shared<UISearchController>();
    std::weak_ptr<UISearchController> weak = controller;
    controller->searchBar->searchTextField()->addTarget(
        [weak](UIControl&) {
            auto self = weak.lock();
            if (!self) return;
            if (auto updater = self->searchResultsUpdater.lock())
                updater->updateSearchResultsForSearchController(*self);
        },
        UIControlEvents::editingChanged);
    return controller;
}

#pragma once
// Combines the orientations that views allow with the app's own into one mask. Views register
// a mask while shown (`interfaceOrientations`); the answer is the intersection of all of them
// (starting from every orientation when overriding the defaults is allowed), or the defaults
// when no view has a wish or the wishes exclude each other. Every change, and every device
// turn, asks the root controller to read its orientations again and refreshes
// `currentOrientation` from the first window scene. Main thread.

#include "Platform/Declarative/View.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/UIKit/UIInterfaceOrientation.h"

#include <map>
#include <memory>
#include <string>

class InterfaceOrientationCoordinator : public ObservableObject,
                                        public std::enable_shared_from_this<InterfaceOrientationCoordinator> {
public:
    // Made on first use with the app's orientations, overriding allowed.
    static const std::shared_ptr<InterfaceOrientationCoordinator>& shared();
    static std::shared_ptr<InterfaceOrientationCoordinator> make(unsigned defaultOrientations,
                                                                 bool allowOverridingDefaultOrientations);
    // With the defaults of the main bundle's "UISupportedInterfaceOrientations".
    static std::shared_ptr<InterfaceOrientationCoordinator> make(bool allowOverridingDefaultOrientations);
    // The mask of an info dictionary's "UISupportedInterfaceOrientations"; all (printing why)
    // when it names no known orientation.
    static unsigned defaultOrientations(const PropertyListValue::Dictionary& info);

    unsigned defaultOrientations() const { return defaultOrientations_; }
    void setDefaultOrientations(unsigned mask);
    bool allowOverridingDefaultOrientations() const { return allowOverriding_; }
    void setAllowOverridingDefaultOrientations(bool allow);
    unsigned supportedOrientations() const;
    Published<UIInterfaceOrientation> currentOrientation{UIInterfaceOrientation::unknown};
    std::map<std::string, unsigned> orientations;

    void updateSupportedOrientations();

    InterfaceOrientationCoordinator(unsigned defaultOrientations, bool allowOverridingDefaultOrientations);

private:
    unsigned defaultOrientations_;
    bool allowOverriding_;
    ObserverGuard deviceTurns_;
};

// The view with its mask registered in the shared coordinator while shown; none or an empty mask
// states no wish.
AnyView interfaceOrientations(const AnyView& view, std::optional<unsigned> mask);

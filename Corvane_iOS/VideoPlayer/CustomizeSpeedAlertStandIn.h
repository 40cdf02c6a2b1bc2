#pragma once
// Stand-in for the settings' custom speed alert until it lands: it remembers that it was shown
// and, confirmed with a text, applies the number clamped to 0.1 ... 8.0 (remembered) on the
// open classic player's controller, as the alert does. Text that is no number changes
// nothing. It draws nothing. Main thread only.

#include <memory>
#include <string>

class CustomizeSpeedAlertStandIn : public std::enable_shared_from_this<CustomizeSpeedAlertStandIn> {
public:
    static std::shared_ptr<CustomizeSpeedAlertStandIn> make() { return std::make_shared<CustomizeSpeedAlertStandIn>(); }
    void show();
    void confirm(const std::string& text);
    // The alert shown last, if any (tests confirm it here).
    static std::shared_ptr<CustomizeSpeedAlertStandIn> shown();
    static void reset();
};

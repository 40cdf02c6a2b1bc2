/*
 * Finds how many pixels a point takes, trying the environment, then the X resources, then settling
 * on 1.
 */
#include "Platform/UIKit/Internal/DesktopScale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

double xftScale(const std::string& resources) {
    std::istringstream lines(resources);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string key = "Xft.dpi:";
        // Only a line starting with the key counts; "Xft.dpi:\t144" gives 144 / 96 = 1.5.
        if (line.compare(0, key.size(), key) != 0) continue;
        char* end = nullptr;
        const std::string value = line.substr(key.size());
        const double dpi = std::strtod(value.c_str(), &end);
        if (end != value.c_str() && dpi > 0) return dpi / 96;
    }
    return 0;
}

double desktopScale(const std::string& videoDriver) {
    if (const char* gdk = std::getenv("GDK_SCALE"); gdk && *gdk) {
        char* end = nullptr;
        const long scale = std::strtol(gdk, &end, 10);
        // The whole text must be a number: "9" is held to 4, "1.5" falls through.
        if (*end == '\0' && scale >= 1) return double(std::min(scale, 4L));
    }
    if (videoDriver != "x11") return 1;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    const char* resources = XResourceManagerString(display);
    const double scale = resources ? xftScale(resources) : 0;
    // Closing frees the resource string, so it is parsed first.
    XCloseDisplay(display);
    return scale > 0 ? std::clamp(scale, 1.0, 4.0) : 1;
}

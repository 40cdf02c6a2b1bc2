#pragma once
// The desktop's scale, as its own toolkits read it, for the window's points: a high-density
// screen makes a point more than one of its pixels, as a tablet's screen does.

#include <string>

// GDK_SCALE where it holds a whole number of at least 1; else Xft.dpi of the X display's
// resources over 96 (on the x11 video driver); else 1. Held to 1...4. Main thread.
double desktopScale(const std::string& videoDriver);

// Xft.dpi over 96 in an X resource database's text ("Xft.dpi:\t144\n..."); 0 when none is set.
double xftScale(const std::string& resources);

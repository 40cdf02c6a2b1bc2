#pragma once
// Where an area calls one above it at run time, the lower area owns a slot (a function it
// calls, empty until set) and the launch fills it here, once, before any screen is made. A test
// of a screen that relies on such a call installs them in its set-up. Main thread.

void installAppSlots();

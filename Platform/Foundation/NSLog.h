#pragma once
// Notices of the platform layers that no caller hears (a window drawn offscreen, an exception
// a queued block ended with). They go to standard error until the app hands over its log;
// from then on to that log, which also receives the notices made before it (the most recent
// ones, up to a few dozen). Any thread.

#include <functional>
#include <string_view>

void NSLog(std::string_view message);

// Where notices go from now on; an empty function returns them to standard error.
void NSLogSetHandler(std::function<void(std::string_view)> handler);

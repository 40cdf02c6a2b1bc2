#pragma once

#include <functional>

// On the main thread, runs `block` before returning; elsewhere queues it on the main queue and
// returns at once.
void runOnMainThread(std::function<void()> block);

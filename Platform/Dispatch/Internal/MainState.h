#pragma once
// The main queue's storage, drained by MainLoop.

#include <functional>

void mainQueuePost(std::function<void()> block);
void mainQueueSuspend();
void mainQueueResume();

#pragma once
// The heap memory the player's threads freed goes back to the system as soon as nothing of the
// player is open: no item and no decoder context.
//
// An item's packets and a decoder's contexts and tables come from the malloc arenas of the
// threads that made them, and the next item's threads mostly get other arenas: what the heap
// keeps for reuse is seldom reused, and each item played left up to some 25 MiB resident in one
// more arena. Pictures live outside the heap (the decoders' picture pool, the pixel buffers'
// planes) and stay kept, so a trim costs the next start only the few MiB of heap its own
// opening touches. A trim never runs while anything is open: starts and seeks pay nothing.
//
// Thread-safe.

#include <functional>

namespace PlayerHeapRelease {

// A user (an open item, an open decoder context) comes and goes. When the last one goes, the
// release runs on a background queue, unless a user came again before it ran.
void retain();
void release();

// Tests: what the release does (the C library's heap trim by default); nullptr restores it.
void setReleaseActionForTesting(std::function<void()> action);

} // namespace PlayerHeapRelease

#pragma once
// The heap memory the player's threads freed goes back to the system a while after nothing of
// the player is open: no item and no decoder context (decoders close on their own threads,
// after their item has gone).
//
// An item's packets and a decoder's contexts and tables stay in the malloc arenas of the
// threads that freed them, kept for the next item. Pictures live outside the heap (the
// decoders' picture pool, the pixel buffers' planes). A trim never runs while anything is
// open: starts and seeks pay nothing.
//
// Thread-safe.

#include <functional>

namespace PlayerHeapRelease {

// A user (an open item, an open decoder context) comes and goes. A while after the last one
// went, the release runs on a background queue, unless a user came again meanwhile.
void retain();
void release();

// Tests: what the release does (the C library's heap trim by default); nullptr restores it.
void setReleaseActionForTesting(std::function<void()> action);

} // namespace PlayerHeapRelease

#pragma once
// The heap memory the player's threads freed goes back to the system a while after nothing of
// the player is open: no item and no decoder context (decoders close on their own threads,
// after their item has gone).
//
// An item's packets and a decoder's contexts and tables stay in the malloc arenas of the
// threads that freed them, kept for the next item's start. Pictures live outside the heap (the
// decoders' picture pool, the pixel buffers' planes). A trim never runs during a start: a
// trim while an item starts cost it some 30 ms.
//
// Thread-safe.

#include <functional>

namespace PlayerHeapRelease {

// A user (an open item, an open decoder context) comes and goes. A while after the last one
// went, the release runs on a background queue, unless a user came again meanwhile.
void retain();
void release();

// An item has started (its first frame is out). What earlier items freed into the heap and
// this one has not taken again goes back now, on a background queue: kept until the app is
// idle, it piled up over a list of files, each one's decoder threads freeing into new arenas.
// The start itself pays nothing; the item's later growth is kept as before.
void started();

// Tests: what the release does (the C library's heap trim by default); nullptr restores it.
void setReleaseActionForTesting(std::function<void()> action);

} // namespace PlayerHeapRelease

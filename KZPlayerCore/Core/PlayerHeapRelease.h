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
// Thread-safe. Releases run one at a time on a background queue of their own.

#include <functional>

namespace PlayerHeapRelease {

// A user (an open decoder context) comes and goes. A while after the last user (of these and
// the items) went, the release runs, unless a user came again meanwhile.
void retain();
void release();

// An item opens (a user until `itemClosed`), starts (its first frame is out) and closes, each
// at most once, in that order; a start may be missing.
//
// At a start, what earlier items freed into the heap and this one has not taken again goes
// back: kept until the app is idle, it piled up over a list of files, each one's decoder
// threads freeing into new arenas. The start itself pays nothing; the item's later growth is
// kept as before.
//
// A started item's decoders close after the item did, and their memory is kept for the next
// start. Those of an earlier item may still be closing when the next one has started: their
// memory goes back as soon as they have closed, while a started item is open and no item is
// starting, instead of staying until the app is idle.
void itemOpened();
void started();
// `started`: whether the item started. The release waits for its last decoder to close.
void itemClosing(bool started);
void itemClosed();

// Tests: what the release does (the C library's heap trim by default); nullptr restores it.
void setReleaseActionForTesting(std::function<void()> action);
// Tests: returns once every release already queued has run (not those still waiting for idle).
void waitForQueuedReleasesForTesting();

} // namespace PlayerHeapRelease

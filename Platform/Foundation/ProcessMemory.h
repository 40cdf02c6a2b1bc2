#pragma once
// The process's heap policy, set once at start by programs that run the app's work.
//
// The C library gives freed heap back to the system as soon as a little of it is free at the
// top, and serves each block of 128 KiB or more from pages of its own. Large listings and
// transfers free and take tens of MiB again and again, and every page taken again from the
// system costs a page fault (dear under virtualization): that cost came to several times the
// work itself. Kept, freed memory is reused; the heap still gives back what exceeds the bound.
//
// Kept memory stays in the heap arena of the thread that freed it, and the C library gives a
// new thread an arena of its own while there are fewer than eight a core: a played file's
// decoder threads that start while the last file's are still closing got new ones (26 by the
// tenth file), each keeping what its threads freed. The threads share a few arenas instead, so
// that what one file freed is what the next one reuses.
void retainFreedHeapMemory();

// The most heap arenas the threads share once the policy is set (the main one included).
inline constexpr int kHeapArenas = 4;

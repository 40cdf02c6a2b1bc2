#pragma once
// The memory software video decoders decode pictures into, shared by every decoder of the
// process and kept when a decoder closes.
//
// FFmpeg's own picture pool lives and dies with its codec context, and a fresh 1080p picture
// costs some 800 page faults before the first pixel is written. A new decoder's frame threads
// each take pictures while the next thread waits for them, so a file opened after another paid
// that cost in series on every open. Here the pictures freed by one decoder are taken again by
// the next one of the same picture size. What is kept is bounded, and all of it goes back to
// the system a few seconds after the last decoder closed.
//
// Thread-safe: FFmpeg's frame threads take pictures concurrently, and pictures are released on
// whichever thread drops their last reference.

#include <cstddef>

struct AVCodec;
struct AVCodecContext;

namespace PictureBufferPool {

// Installs the pool as `context`'s picture allocator when `codec` decodes into memory it is
// given (video codecs that allow direct rendering); other contexts keep FFmpeg's default. Call
// before opening `context` with `codec`. A context that uses the pool counts as a user until `release`.
void attach(AVCodecContext* context, const AVCodec* codec);
// Call before freeing a context given to `attach` (any other is ignored); the pool lets its kept memory go
// once no user is left for a while.
void release(AVCodecContext* context);

// Bytes held for reuse now (not those in pictures in use).
size_t keptBytes();
// Gives back every kept block at once (memory pressure, tests).
void purge();

} // namespace PictureBufferPool

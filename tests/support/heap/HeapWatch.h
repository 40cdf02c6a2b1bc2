#pragma once
// What the heap is asked for while a watch runs, counted in malloc and its siblings, which this
// program's own definitions take over from the C library (gdk-pixbuf, cairo, libpng, libjpeg and
// FFmpeg all allocate through them). Unlike the resident size it does not depend on what the
// machine's other work does to this process's pages. While a watch runs, a request past its
// limits fails (as when memory runs out), so that a decoder about to make a picture of gigabytes
// fails at once rather than taking the machine's memory. One watch at a time; any thread.
//
// Under AddressSanitizer or ThreadSanitizer the sanitizer owns malloc: available() is false and
// the watch counts nothing.

#include <cstddef>

class HeapWatch {
public:
    struct Limits {
        size_t mostRequest; // bytes one request may ask for
        size_t mostInUse;   // bytes the heap may hold above what it held when the watch began
    };
    explicit HeapWatch(Limits limits);
    ~HeapWatch();
    HeapWatch(const HeapWatch&) = delete;
    HeapWatch& operator=(const HeapWatch&) = delete;

    // The largest single request since the watch began, refused ones included.
    size_t largestRequest() const;
    // The most the heap held above its start, and how many requests were refused.
    size_t peakInUse() const;
    size_t refusedRequests() const;

    static bool available();
};

#pragma once
// A chain of memory blocks read as one run of bytes. Built on one thread, then shared
// read-only (a sample buffer holds it).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CMBlockBuffer {
public:
    // An empty buffer with room reserved for `subBlockCapacity` references.
    static std::shared_ptr<CMBlockBuffer> createEmpty(size_t subBlockCapacity);
    // One newly allocated block of `length` bytes, zero-filled (the memory exists at once).
    static std::shared_ptr<CMBlockBuffer> createWithMemoryBlock(size_t length);

    size_t dataLength() const;
    // Copies `length` bytes of `source` to `offset`; false when that runs past the end.
    bool replaceDataBytes(const void* source, size_t offset, size_t length);
    // Appends the bytes of `other` (shared, not copied).
    void appendBufferReference(const std::shared_ptr<CMBlockBuffer>& other);
    // Copies `length` bytes from `offset`; false when that runs past the end.
    bool copyDataBytes(size_t offset, size_t length, void* destination) const;
    // Every byte, in order.
    std::vector<uint8_t> bytes() const;

private:
    std::vector<std::shared_ptr<std::vector<uint8_t>>> blocks_;
};

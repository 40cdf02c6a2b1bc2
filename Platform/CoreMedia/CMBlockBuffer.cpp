/*
 * Keeps a list of shared byte vectors and treats them as one run. Reads and writes check the whole
 * range first, then walk the blocks, turning the overall offset into one inside the current block.
 */
#include "Platform/CoreMedia/CMBlockBuffer.h"

#include <cstring>

std::shared_ptr<CMBlockBuffer> CMBlockBuffer::createEmpty(size_t subBlockCapacity) {
    auto buffer = std::make_shared<CMBlockBuffer>();
    buffer->blocks_.reserve(subBlockCapacity);
    return buffer;
}

std::shared_ptr<CMBlockBuffer> CMBlockBuffer::createWithMemoryBlock(size_t length) {
    auto buffer = std::make_shared<CMBlockBuffer>();
    buffer->blocks_.push_back(std::make_shared<std::vector<uint8_t>>(length));
    return buffer;
}

size_t CMBlockBuffer::dataLength() const {
    size_t total = 0;
    for (const auto& block : blocks_)
        total += block->size();
    return total;
}

bool CMBlockBuffer::replaceDataBytes(const void* source, size_t offset, size_t length) {
    // The second test catches a sum that wraps round. Checking before the loop means a refused
    // call has written nothing.
    if (offset + length > dataLength() || offset + length < offset) return false;
    auto* from = static_cast<const uint8_t*>(source);
    for (auto& block : blocks_) {
        if (length == 0) break;
        // With blocks of 4 and 6 bytes, offset 5 skips the first block and becomes 1 in the
        // second.
        if (offset >= block->size()) {
            offset -= block->size();
            continue;
        }
        size_t n = std::min(length, block->size() - offset);
        std::memcpy(block->data() + offset, from, n);
        from += n;
        length -= n;
        // Any further block is filled from its start: 5 bytes at offset 2 go as 2 into a 4-byte
        // block, then 3 into the next.
        offset = 0;
    }
    return true;
}

void CMBlockBuffer::appendBufferReference(const std::shared_ptr<CMBlockBuffer>& other) {
    // Appending a buffer to itself would insert a vector's own range into it, which the standard
    // library does not allow.
    if (!other || other.get() == this) return;
    // Only pointers are copied, so a later write through either buffer shows in both.
    blocks_.insert(blocks_.end(), other->blocks_.begin(), other->blocks_.end());
}

bool CMBlockBuffer::copyDataBytes(size_t offset, size_t length, void* destination) const {
    if (offset + length > dataLength() || offset + length < offset) return false;
    auto* to = static_cast<uint8_t*>(destination);
    for (const auto& block : blocks_) {
        if (length == 0) break;
        if (offset >= block->size()) {
            offset -= block->size();
            continue;
        }
        size_t n = std::min(length, block->size() - offset);
        std::memcpy(to, block->data() + offset, n);
        to += n;
        length -= n;
        offset = 0;
    }
    return true;
}

std::vector<uint8_t> CMBlockBuffer::bytes() const {
    std::vector<uint8_t> all(dataLength());
    copyDataBytes(0, all.size(), all.data());
    return all;
}

/*
 * Normalises the row alignment and buffer count, then hands them to CVPixelBufferPool::create.
 */
#include "KZPlayerCore/Output/PixelBufferPoolFactory.h"

#include "Platform/CoreMedia/CVPixelBufferPool.h"

#include <algorithm>
#include <limits>

std::optional<int32_t> raisedRowAlignment(int32_t alignment) {
    int64_t remainder = alignment % 64;  // the sign of the alignment
    // 100 leaves 36, so 100 + 64 - 36 = 128. The 64-bit sum lets 2147483647 reach 2147483648 and
    // be rejected below rather than overflow.
    int64_t raised = remainder == 0 ? alignment : int64_t(alignment) + 64 - remainder;
    if (raised > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(raised);
}

std::shared_ptr<CVPixelBufferPool> createPixelBufferPool(int32_t width, int32_t height, int32_t bytesPerRowAlignment,
                                                         FourCharCode pixelFormat, int64_t minimumBufferCount,
                                                         int avPixelFormat) {
    auto alignment = raisedRowAlignment(bytesPerRowAlignment);
    if (!alignment) return nullptr;
    // A negative count would turn into a huge size_t, so it becomes 0 first.
    size_t retained = static_cast<size_t>(std::max<int64_t>(minimumBufferCount, 0));
    return CVPixelBufferPool::create(width, height, avPixelFormat, pixelFormat, retained, std::max(*alignment, 0));
}

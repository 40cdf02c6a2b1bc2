/*
 * Forwards each read to the closure stored for it at construction, keeping no figures of its own.
 */
#include "KZPlayerCore/Core/DynamicInfo.h"

DynamicInfo::DynamicInfo(MetadataBlock metadataBlock, BytesReadBlock bytesReadBlock, BitrateBlock audioBitrateBlock,
                         BitrateBlock videoBitrateBlock)
    : metadataBlock_(std::move(metadataBlock)),
      bytesReadBlock_(std::move(bytesReadBlock)),
      audioBitrateBlock_(std::move(audioBitrateBlock)),
      videoBitrateBlock_(std::move(videoBitrateBlock)) {}

// Calling an empty std::function throws std::bad_function_call, so a closure that was not supplied
// is tested for first and yields an empty map; the other reads yield 0.
std::map<std::string, std::string> DynamicInfo::metadata() const {
    return metadataBlock_ ? metadataBlock_() : std::map<std::string, std::string>{};
}

int64_t DynamicInfo::bytesRead() const {
    return bytesReadBlock_ ? bytesReadBlock_() : 0;
}

int DynamicInfo::audioBitrate() const {
    return audioBitrateBlock_ ? audioBitrateBlock_() : 0;
}

int DynamicInfo::videoBitrate() const {
    return videoBitrateBlock_ ? videoBitrateBlock_() : 0;
}

#pragma once
// Live figures of the media being played: container metadata, bytes read, audio and video bit
// rates. Every read calls the item's closure anew, so it gives the value of that moment; the
// closures hold the item weakly and give empty values once it is gone. Reads may come from any
// thread; the item's closures make their own reads safe against its read and decode threads.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class DynamicInfo {
public:
    using MetadataBlock = std::function<std::map<std::string, std::string>()>;
    using BytesReadBlock = std::function<int64_t()>;
    using BitrateBlock = std::function<int()>;

    DynamicInfo(MetadataBlock metadataBlock, BytesReadBlock bytesReadBlock, BitrateBlock audioBitrateBlock,
                BitrateBlock videoBitrateBlock);
    virtual ~DynamicInfo() = default;

    virtual std::map<std::string, std::string> metadata() const;
    virtual int64_t bytesRead() const;
    // Bits per second.
    virtual int audioBitrate() const;
    virtual int videoBitrate() const;

private:
    MetadataBlock metadataBlock_;
    BytesReadBlock bytesReadBlock_;
    BitrateBlock audioBitrateBlock_;
    BitrateBlock videoBitrateBlock_;
};

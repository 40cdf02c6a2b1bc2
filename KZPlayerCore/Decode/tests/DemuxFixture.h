#pragma once
// Opens a generated media file with libavformat and hands out its streams and packets the way
// the item's read loop will: one KZMediaStream per stream, packets stamped with their stream.

#include "KZPlayerCore/Decode/KZPacket.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Player/KZOptions.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

class DemuxFixture {
public:
    explicit DemuxFixture(const std::string& path,
                          std::shared_ptr<KZOptions> options = std::make_shared<KZOptions>())
        : options(std::move(options)) {
        if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) {
            ADD_FAILURE() << "cannot open " << path;
            return;
        }
        avformat_find_stream_info(context, nullptr);
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            context->streams[i]->discard = AVDISCARD_ALL;
            if (auto stream = KZMediaStream::make(context->streams[i], this->options))
                streams[static_cast<int>(i)] = stream;
        }
    }
    ~DemuxFixture() {
        streams.clear();
        avformat_close_input(&context);
    }
    DemuxFixture(const DemuxFixture&) = delete;
    DemuxFixture& operator=(const DemuxFixture&) = delete;

    // The first stream of a type.
    std::shared_ptr<KZMediaStream> first(AVMediaType type) const {
        for (const auto& [index, stream] : streams)
            if (stream->mediaType() == type) return stream;
        return nullptr;
    }

    // The next packet of an enabled stream, or null at the end.
    std::shared_ptr<KZPacket> next() {
        while (true) {
            auto packet = std::make_shared<KZPacket>();
            if (av_read_frame(context, packet->corePacket()) < 0) return nullptr;
            auto it = streams.find(packet->corePacket()->stream_index);
            if (it == streams.end() || context->streams[it->first]->discard == AVDISCARD_ALL) continue;
            packet->loadFromCorePacket();
            packet->setStream(it->second);
            return packet;
        }
    }

    AVFormatContext* context = nullptr;
    std::shared_ptr<KZOptions> options;
    std::map<int, std::shared_ptr<KZMediaStream>> streams;
};

#pragma once
// A thread-safe first-in-first-out list of raw FFmpeg packets, a public
// facility of its own (the decode tracks use rings of KZPacket instead).
// append, read_packet_head and flush take the queue's lock and may be called
// from any thread; the plain accessors and node() take none and are for a
// caller that knows no other thread changes the queue.

#include "KZPlayerCore/Decode/KZPacket.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class AVPacketNode {
public:
    // The node owns the packet and its data. `next` is linked as given.
    explicit AVPacketNode(AVPacketPtr packet, std::shared_ptr<AVPacketNode> next = nullptr);
    // Releases the rest of the chain without recursion, stopping at the
    // first node something else still holds.
    ~AVPacketNode();
    AVPacketNode(const AVPacketNode&) = delete;
    AVPacketNode& operator=(const AVPacketNode&) = delete;

    AVPacketPtr packet;
    std::shared_ptr<AVPacketNode> next;

    // The packet's pts ("WTF" without a packet), then " -> ", the
    // successor's description and one space when there is a successor.
    std::string description() const;
};

// Copies share the one queue: nodes, counters and lock.
class PacketQueue {
public:
    PacketQueue();

    std::shared_ptr<AVPacketNode> head() const { return state_->head; }
    void setHead(std::shared_ptr<AVPacketNode> node) { state_->head = std::move(node); }
    std::shared_ptr<AVPacketNode> tail() const { return state_->tail; }
    void setTail(std::shared_ptr<AVPacketNode> node) { state_->tail = std::move(node); }
    int64_t nb_packets() const { return state_->nb_packets; }
    int32_t size() const { return state_->size; }
    int64_t duration() const { return state_->duration; }
    bool abort_request() const { return state_->abort_request.load(); }
    void setAbort_request(bool value) { state_->abort_request.store(value); }

    bool isEmpty() const { return !state_->head; }
    // "<empty>", or the head node's description.
    std::string description() const;

    // Gives the packet to the queue. A null packet is ignored.
    void append(AVPacketPtr packet);
    // An empty packet for the stream: it tells a decoder the stream has ended.
    void append_null_packet(int stream_index);
    // The node at a zero-based position from the head; below 1 gives the head.
    std::shared_ptr<AVPacketNode> node(int64_t index) const;
    // Takes the head packet out; the caller then owns it with its data.
    // Null when aborted, or when empty and not blocking. A blocking read polls
    // every 10 ms until a packet comes or abort_request is set.
    AVPacketPtr read_packet_head(bool block);
    // Drops every packet; abort_request is left as it was.
    void flush();

private:
    struct State {
        ~State();
        std::shared_ptr<AVPacketNode> head;
        std::shared_ptr<AVPacketNode> tail;
        int64_t nb_packets = 0;
        int32_t size = 0;
        int64_t duration = 0;
        std::atomic<bool> abort_request{false};
        std::mutex mutex;
    };
    std::shared_ptr<State> state_;
};

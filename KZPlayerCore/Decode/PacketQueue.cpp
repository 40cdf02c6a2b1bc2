/*
 * Links packets into a chain of shared nodes, adding at the tail and taking from the head. The
 * three counters change under the same lock as the links: append adds a packet's size and
 * duration, and reading or flushing subtracts them again. A blocked reader polls rather than being
 * signalled, so append has nobody to wake.
 */
#include "KZPlayerCore/Decode/PacketQueue.h"

extern "C" {
#include <libavcodec/packet.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

AVPacketNode::AVPacketNode(AVPacketPtr p, std::shared_ptr<AVPacketNode> n)
    : packet(std::move(p)), next(std::move(n)) {}

AVPacketNode::~AVPacketNode() {
    std::shared_ptr<AVPacketNode> rest = std::move(next);
    // Each node released here has no successor left, so no destructor recurses.
    while (rest && rest.use_count() == 1) {
        // The successor is moved out first, so the node freed by the next assignment has an empty
        // `next`.
        std::shared_ptr<AVPacketNode> after = std::move(rest->next);
        rest = std::move(after);
    }
}

std::string AVPacketNode::description() const {
    std::string out = packet ? std::to_string(packet->pts) : std::string("WTF");
    // Iterative walk that yields the same text as the recursive definition.
    int depth = 0;
    for (const AVPacketNode* n = next.get(); n; n = n->next.get()) {
        out += " -> ";
        out += n->packet ? std::to_string(n->packet->pts) : std::string("WTF");
        ++depth;
    }
    // One trailing space per successor: pts 1, 2 and 3 give "1 -> 2 -> 3" and two spaces.
    out.append(static_cast<size_t>(depth), ' ');
    return out;
}

PacketQueue::State::~State() {
    // Dropped first, because a second reference to the last node would stop the head's walk before
    // it.
    tail.reset();
    // The head's destructor releases the chain iteratively.
    head.reset();
}

PacketQueue::PacketQueue() : state_(std::make_shared<State>()) {}

std::string PacketQueue::description() const {
    return state_->head ? state_->head->description() : "<empty>";
}

void PacketQueue::append(AVPacketPtr packet) {
    if (!packet) return;
    // Read now, since the packet is moved into its node before the totals are updated.
    int32_t size = packet->size;
    int64_t duration = packet->duration;
    auto node = std::make_shared<AVPacketNode>(std::move(packet));
    std::lock_guard lock(state_->mutex);
    if (state_->tail) {
        state_->tail->next = node;
    } else {
        state_->head = node;
    }
    state_->tail = std::move(node);
    state_->nb_packets += 1;
    state_->size += size;
    state_->duration += duration;
}

void PacketQueue::append_null_packet(int stream_index) {
    AVPacketPtr packet(av_packet_alloc());
    if (!packet) {
        std::fputs("Fatal error: failed to allocate new packet\n", stderr);
        std::abort();
    }
    // A newly allocated packet has size and duration 0, so appending it raises only the packet
    // count.
    packet->stream_index = stream_index;
    append(std::move(packet));
}

std::shared_ptr<AVPacketNode> PacketQueue::node(int64_t index) const {
    std::shared_ptr<AVPacketNode> n = state_->head;
    for (int64_t i = 0; n && i < index; ++i) n = n->next;
    return n;
}

AVPacketPtr PacketQueue::read_packet_head(bool block) {
    while (true) {
        {
            std::lock_guard lock(state_->mutex);
            // Checked before the head, so an aborted queue gives null even while it still holds
            // packets.
            if (state_->abort_request.load()) return nullptr;
            if (auto head = state_->head) {
                state_->head = head->next;
                head->next.reset();
                // After the last node is taken, a stale tail would make the next append link
                // behind a detached node and leave the head empty.
                if (!state_->head) state_->tail.reset();
                AVPacketPtr packet = std::move(head->packet);
                state_->nb_packets -= 1;
                if (packet) {
                    // Subtracts the packet's present values, so they must not have changed since
                    // append for the totals to balance.
                    state_->size -= packet->size;
                    state_->duration -= packet->duration;
                }
                return packet;
            }
            if (!block) return nullptr;
        }
        // Sleeps after the lock's scope has ended, so other threads can append or flush meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void PacketQueue::flush() {
    std::lock_guard lock(state_->mutex);
    while (auto head = state_->head) {
        state_->head = head->next;
        // Detached so that a node still held elsewhere does not keep the rest of the chain alive.
        head->next.reset();
        if (head->packet) {
            state_->size -= head->packet->size;
            state_->duration -= head->packet->duration;
        }
        state_->nb_packets -= 1;
    }
    state_->tail.reset();
}

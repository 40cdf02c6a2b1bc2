#pragma once
// IO objects that can read ahead while the demuxer waits. loadMore() and the
// setters run on the player item's queue; loadedSize() and urlPos() may also
// be read from the buffering check on another thread (a value one step old is fine).

#include <climits>
#include <cstdint>
#include <functional>

class PreLoadProtocol {
public:
    virtual ~PreLoadProtocol() = default;

    // Bytes fetched by one read-ahead step. Setting it resizes the scratch buffer.
    virtual int64_t minReadFileSize() const = 0;
    virtual void setMinReadFileSize(int64_t size) = 0;
    // Bytes read ahead of the demuxer's position.
    virtual int64_t loadedSize() const = 0;
    // Where the next read-ahead starts.
    virtual int64_t urlPos() const = 0;
    // Scratch buffer of at least minReadFileSize() bytes, owned by the object;
    // null once the object is closed.
    virtual uint8_t* loadMoreBuffer() const = 0;
    // One read-ahead step: >0 bytes fetched, 0 nothing to do (end, or enough
    // held), <0 the step did not run or failed.
    virtual int32_t loadMore() = 0;

    // A step (or the fetch it waits for) is under way on the object's own thread; `ended` is
    // then called from that thread when it ends (it must not call back into the object).
    static constexpr int32_t kLoadMorePending = INT32_MIN;
    // One read-ahead step that leaves the caller's queue free for reading what is cached: it
    // collects the step that ended since the last call (answering as loadMore() does), or
    // starts one and answers kLoadMorePending. Objects without a thread of their own take the
    // step at once.
    virtual int32_t loadMoreInBackground(std::function<void()> ended) {
        (void)ended;
        return loadMore();
    }
};

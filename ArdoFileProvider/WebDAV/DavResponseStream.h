#pragma once
// A multistatus body read while it arrives. The thread that appends the pieces only splits
// the body into the root's children; the responses among them are read and made into files
// on a concurrent queue a batch at a time, so that a listing of thousands is read on several
// cores while the rest of it is still on its way.
//
// Only the plain shape is read this way: a prolog of white space, comments and processing
// instructions, one root element, and after it nothing but the same. A DOCTYPE, anything
// malformed or cut short makes the stream give up (finish() gives none), and the caller reads
// the whole body with DavResponse::readEach, which decides what such a body means.
//
// append() and finish() are called from one thread at a time (the session's worker while the
// body loads, then the completion's queue, which the session's hand-off orders after the last
// piece).

#include "ArdoFileProvider/Core/XMLDocument.h"
#include "ArdoFileProvider/WebDAV/DavResponse.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class DispatchQueue;
class FileObject;

class DavResponseStream {
public:
    // What the caller keeps of one response, none to leave it out. Called on the queue's
    // threads, several at once: it must touch nothing shared.
    using Make = std::function<std::shared_ptr<FileObject>(DavResponse&)>;

    // Without a queue, the global one.
    DavResponseStream(const std::optional<URL>& baseURL, Make make,
                      std::shared_ptr<DispatchQueue> queue = nullptr);
    ~DavResponseStream();
    DavResponseStream(const DavResponseStream&) = delete;
    DavResponseStream& operator=(const DavResponseStream&) = delete;

    // The next piece of the body, in order.
    void append(std::string_view piece);
    // After the last piece, waiting for the batches: what Make kept of every response, in
    // document order, when the pieces made one whole body of `bodyBytes` bytes in the plain
    // shape; none otherwise.
    std::optional<std::vector<std::shared_ptr<FileObject>>> finish(size_t bodyBytes);
    // For a body that will not be finished (a failed or refused transfer): the batches still
    // queued stop, and this returns once none runs, so no parse outlives its listing.
    void abandon();

private:
    enum class State { prolog, content, epilog, failed };
    enum class Markup { needMore, comment, cdata, instruction, declaration, endTag, startTag };
    struct Shared;

    void advance();
    // Reads on inside the root's current child; true once that child is whole.
    bool scanChild();
    void takeChild(std::string_view text);
    void dispatchBatch();
    Markup markupAt(size_t at) const;
    // Just past the ">" ending the tag that starts at `at` (quotes respected); npos while cut.
    size_t tagEnd(size_t at) const;
    std::string_view nameAt(size_t at) const;
    static std::pair<std::string_view, std::string_view> delimiters(Markup markup);

    std::shared_ptr<Shared> shared_;
    std::optional<URL> baseURL_;
    std::shared_ptr<DispatchQueue> queue_;
    State state_ = State::prolog;
    // The bytes from the start of the unit not yet read whole (pos_), and where the scan of
    // the root's current child goes on (scan_, with depth_ elements open in it).
    std::string pending_;
    size_t pos_ = 0;
    size_t scan_ = 0;
    int depth_ = 0;
    bool inChild_ = false;
    size_t received_ = 0;
    std::string rootName_;
    std::string responseTag_;
    std::optional<XMLElement> first_;
    // The responses not yet handed to the queue: their texts one after another, and where
    // each ends.
    std::string batchText_;
    std::vector<size_t> batchEnds_;
};

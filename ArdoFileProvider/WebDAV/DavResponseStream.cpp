#include "ArdoFileProvider/WebDAV/DavResponseStream.h"

#include "ArdoFileProvider/Core/FileObject.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <atomic>

namespace {

constexpr std::string_view kComment = "<!--";
constexpr std::string_view kCData = "<![CDATA[";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}


} // namespace

// What opens and closes a comment, a CDATA section or a processing instruction.
std::pair<std::string_view, std::string_view> DavResponseStream::delimiters(Markup markup) {
    if (markup == Markup::comment) return {kComment, "-->"};
    if (markup == Markup::cdata) return {kCData, "]]>"};
    return {"<?", "?>"};
}

// What the batches on the queue write, each into its own slot, and read once the group is empty.
struct DavResponseStream::Shared {
    Make make;
    std::vector<std::shared_ptr<std::vector<std::shared_ptr<FileObject>>>> batches;
    std::atomic<bool> failed{false};
    DispatchGroup group;
};

namespace {
// About 150 responses of a common server: enough to be worth a block, small enough that the
// last one after the body's end is quick.
constexpr size_t kBatchBytes = 64 * 1024;
} // namespace

DavResponseStream::DavResponseStream(const std::optional<URL>& baseURL, Make make,
                                     std::shared_ptr<DispatchQueue> queue)
    : shared_(std::make_shared<Shared>()), baseURL_(baseURL),
      queue_(queue ? std::move(queue) : DispatchQueue::global()) {
    shared_->make = std::move(make);
}

// Batches still on the queue keep what they read alive themselves; they stop at their next entry.
DavResponseStream::~DavResponseStream() { shared_->failed = true; }

void DavResponseStream::abandon() {
    state_ = State::failed;
    pending_ = std::string();
    shared_->failed = true;
    shared_->group.wait();
}

void DavResponseStream::append(std::string_view piece) {
    received_ += piece.size();
    if (state_ == State::failed) return;
    pending_.append(piece);
    advance();
    if (state_ == State::failed) {
        pending_ = std::string();
        return;
    }
    // Only the unit being read stays: a few hundred bytes, whatever the body's size.
    pending_.erase(0, pos_);
    scan_ -= pos_;
    pos_ = 0;
    if (batchText_.size() >= kBatchBytes) dispatchBatch();
}

std::optional<std::vector<std::shared_ptr<FileObject>>> DavResponseStream::finish(size_t bodyBytes) {
    // What is left is a comment or instruction cut short, or text after the root.
    bool whole = state_ == State::epilog && received_ == bodyBytes && pos_ == pending_.size();
    if (whole && !batchEnds_.empty()) dispatchBatch();
    shared_->group.wait();
    if (!whole || shared_->failed) return std::nullopt;
    std::vector<std::shared_ptr<FileObject>> all;
    for (auto& batch : shared_->batches) {
        all.insert(all.end(), std::make_move_iterator(batch->begin()), std::make_move_iterator(batch->end()));
        batch->clear();
    }
    return all;
}

void DavResponseStream::dispatchBatch() {
    auto batch = std::make_shared<std::vector<std::shared_ptr<FileObject>>>();
    shared_->batches.push_back(batch);
    shared_->group.enter();
    queue_->async([shared = shared_, batch, baseURL = baseURL_, first = first_, text = std::move(batchText_),
                   ends = std::move(batchEnds_)] {
        DavResponseReader reader(baseURL);
        size_t start = 0;
        for (size_t end : ends) {
            if (shared->failed) break;
            auto element = XMLDocument::rootElement(std::string_view(text).substr(start, end - start));
            start = end;
            if (!element) {
                shared->failed = true;
                break;
            }
            if (auto response = reader.read(*element, first))
                if (auto file = shared->make(*response)) batch->push_back(std::move(file));
        }
        shared->group.leave();
    });
    batchText_.clear();
    batchEnds_.clear();
}

DavResponseStream::Markup DavResponseStream::markupAt(size_t at) const {
    std::string_view rest = std::string_view(pending_).substr(at);
    if (rest.size() < 2) return Markup::needMore;
    if (rest[1] == '/') return Markup::endTag;
    if (rest[1] == '?') return Markup::instruction;
    if (rest[1] != '!') return Markup::startTag;
    if (rest.starts_with(kComment)) return Markup::comment;
    if (rest.starts_with(kCData)) return Markup::cdata;
    if (kComment.starts_with(rest) || kCData.starts_with(rest)) return Markup::needMore;
    return Markup::declaration;
}

size_t DavResponseStream::tagEnd(size_t at) const {
    char quote = 0;
    for (size_t i = at + 1; i < pending_.size(); ++i) {
        char c = pending_[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return std::string::npos;
}

std::string_view DavResponseStream::nameAt(size_t at) const {
    size_t end = at;
    while (end < pending_.size() && !isBlank(pending_[end]) && pending_[end] != '/' && pending_[end] != '>')
        ++end;
    return std::string_view(pending_).substr(at, end - at);
}

void DavResponseStream::advance() {
    while (state_ != State::failed) {
        if (inChild_) {
            if (!scanChild()) return;
            inChild_ = false;
            if (state_ == State::failed) return;
            continue;
        }
        if (state_ == State::content) {
            // The root's own text between its children says nothing to a listing.
            size_t open = pending_.find('<', pos_);
            pos_ = open == std::string::npos ? pending_.size() : open;
        } else {
            while (pos_ < pending_.size() && isBlank(pending_[pos_]))
                ++pos_;
        }
        if (pos_ == pending_.size()) return;
        if (pending_[pos_] != '<') {
            state_ = State::failed;
            return;
        }
        Markup markup = markupAt(pos_);
        switch (markup) {
        case Markup::needMore:
            return;
        case Markup::comment:
        case Markup::instruction:
        case Markup::cdata: {
            if (markup == Markup::cdata && state_ != State::content) {
                state_ = State::failed;
                return;
            }
            auto [open, close] = delimiters(markup);
            size_t end = pending_.find(close, pos_ + open.size());
            if (end == std::string::npos) return;
            pos_ = end + close.size();
            break;
        }
        case Markup::declaration:
            // A DOCTYPE (or worse): the whole body's reader decides what it means.
            state_ = State::failed;
            return;
        case Markup::endTag: {
            size_t end = pending_.find('>', pos_);
            if (end == std::string::npos) return;
            std::string_view tag = std::string_view(pending_).substr(pos_ + 2, end - pos_ - 2);
            while (!tag.empty() && isBlank(tag.back()))
                tag.remove_suffix(1);
            if (state_ != State::content || tag != rootName_) {
                state_ = State::failed;
                return;
            }
            state_ = State::epilog;
            pos_ = end + 1;
            break;
        }
        case Markup::startTag: {
            if (state_ == State::content) {
                inChild_ = true;
                scan_ = pos_;
                depth_ = 0;
                break;
            }
            size_t end = tagEnd(pos_);
            if (end == std::string::npos) return;
            if (state_ == State::epilog) {
                state_ = State::failed;
                return;
            }
            std::string_view tag = std::string_view(pending_).substr(pos_, end - pos_);
            bool empty = tag.ends_with("/>");
            rootName_ = std::string(nameAt(pos_ + 1));
            // The root's start tag is checked as the parser would check it, with an end of its own.
            if (rootName_.empty() ||
                !XMLDocument::rootElement(empty ? std::string(tag)
                                                : std::string(tag) + "</" + rootName_ + ">")) {
                state_ = State::failed;
                return;
            }
            state_ = empty ? State::epilog : State::content;
            pos_ = end;
            break;
        }
        }
    }
}

bool DavResponseStream::scanChild() {
    while (true) {
        size_t open = pending_.find('<', scan_);
        if (open == std::string::npos) {
            scan_ = pending_.size();
            return false;
        }
        scan_ = open;
        Markup markup = markupAt(open);
        size_t end = std::string::npos;
        switch (markup) {
        case Markup::needMore:
            return false;
        case Markup::comment:
        case Markup::cdata:
        case Markup::instruction: {
            auto [opener, close] = delimiters(markup);
            size_t found = pending_.find(close, open + opener.size());
            if (found == std::string::npos) return false;
            scan_ = found + close.size();
            continue;
        }
        case Markup::declaration:
            state_ = State::failed;
            return true;
        case Markup::endTag:
            end = pending_.find('>', open);
            if (end == std::string::npos) return false;
            scan_ = end + 1;
            --depth_;
            break;
        case Markup::startTag:
            end = tagEnd(open);
            if (end == std::string::npos) return false;
            scan_ = end;
            if (!std::string_view(pending_).substr(open, end - open).ends_with("/>")) ++depth_;
            break;
        }
        if (depth_ < 0) {
            // An end tag before any start: the parser of the child would refuse it too.
            state_ = State::failed;
            return true;
        }
        if (depth_ == 0) {
            takeChild(std::string_view(pending_).substr(pos_, scan_ - pos_));
            pos_ = scan_;
            return true;
        }
    }
}

void DavResponseStream::takeChild(std::string_view text) {
    if (first_ && nameAt(pos_ + 1) == responseTag_) {
        batchText_.append(text);
        batchEnds_.push_back(batchText_.size());
        return;
    }
    // The children before the first response, and those that are none, are read here, as
    // readEach reads them: checked, and the first response found.
    auto element = XMLDocument::rootElement(text);
    if (!element) {
        state_ = State::failed;
        return;
    }
    if (first_ || !davNameEndsWith(element->nameView(), "response")) return;
    responseTag_ = std::string(element->nameView());
    first_ = element;
    batchText_.append(text);
    batchEnds_.push_back(batchText_.size());
}

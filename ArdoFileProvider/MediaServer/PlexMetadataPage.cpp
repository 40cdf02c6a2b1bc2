/*
 * Turns the parser's events into media items without building a tree. A stack of frames mirrors
 * the containers being read, while a plain counter stands for everything below a container that is
 * not wanted. Each member name is remembered until its value arrives, and the top frame decides
 * where that value goes. One record is refilled for each metadata entry and mapped when that
 * entry's object closes. Returning false from an event refuses the answer, and the page then
 * carries no items.
 */
#include "ArdoFileProvider/MediaServer/PlexMetadataPage.h"

#include "ArdoFileProvider/MediaServer/PlexRecord.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/JSONEvents.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

using nlohmann::json;

namespace {

// Room made at once for a page's items; a longer list grows as it is read.
constexpr std::size_t reservedItems = 256;

// Which lists an object of the answer holds that the mapping reads.
enum class Shape : uint8_t { item, media, part, leaf };

// Keeps a list name from being read at the wrong level: "Part" counts inside a media entry, but
// directly inside an item it is treated like an unknown member.
bool holdsList(Shape shape, PlexKey key) {
    switch (shape) {
    case Shape::item:
        return key == PlexKey::Country || key == PlexKey::Genre || key == PlexKey::Director ||
               key == PlexKey::Role || key == PlexKey::Media || key == PlexKey::Marker;
    case Shape::media:
        return key == PlexKey::Part;
    case Shape::part:
        return key == PlexKey::Stream;
    case Shape::leaf:
        return false;
    }
    return false;
}

// Entries of Stream, Genre, Role and the other remaining lists are leaves: their values are read,
// but no lists inside them.
Shape entryShape(PlexKey list) {
    if (list == PlexKey::Media) return Shape::media;
    if (list == PlexKey::Part) return Shape::part;
    return Shape::leaf;
}

// The parser's events into records. Containers the mapping does not read are only counted, for
// the depth bound.
class PageReader {
public:
    PageReader(const MediaServerPlexContext& context, const PlexImageLinks& images)
        : context_(context), images_(images) {}

    // None until a "Metadata" array opens, so an empty array gives an empty list and a missing one
    // gives none.
    std::optional<std::vector<MediaServerItem>> items;

    bool null() {
        // The setter has nothing to do because setValue() already leaves the slot null. The call
        // still matters: in {"year": 1999, "year": null} it wipes the 1999.
        return scalar([](PlexValue&) {}, false);
    }
    bool boolean(bool v) {
        return scalar(
            [v](PlexValue& value) {
                value.kind = PlexValue::Kind::boolean;
                value.flag = v;
            },
            false);
    }
    bool number_integer(json::number_integer_t v) {
        return scalar(
            [v](PlexValue& value) {
                value.kind = PlexValue::Kind::integer;
                value.whole = v;
            },
            false);
    }
    bool number_unsigned(json::number_unsigned_t v) {
        return scalar(
            [v](PlexValue& value) {
                value.kind = PlexValue::Kind::natural;
                value.natural = v;
            },
            false);
    }
    bool number_float(json::number_float_t v, const std::string&) {
        return scalar(
            [v](PlexValue& value) {
                value.kind = PlexValue::Kind::real;
                value.real = v;
            },
            false);
    }
    bool string(std::string& v) {
        return scalar(
            [&v](PlexValue& value) {
                value.kind = PlexValue::Kind::text;
                // Assigning reuses the buffer that the slot kept from an earlier entry.
                value.text.assign(v);
            },
            true);
    }
    bool binary(json::binary_t&) {
        // Marked as a kind that no accessor accepts, so the member reads as absent.
        return scalar([](PlexValue& value) { value.kind = PlexValue::Kind::other; }, false);
    }
    bool start_object(std::size_t) { return open(false); }
    bool start_array(std::size_t elements) { return open(true, elements); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    // Notes what the next value belongs to. Names inside a skipped container are ignored, so the
    // pending state is still that of the innermost frame.
    bool key(std::string& name) {
        if (skipped_) return true;
        Frame& frame = frames_.back();
        switch (frame.kind) {
        case Frame::Kind::top:
            pendingNamed_ = name == "MediaContainer";
            break;
        case Frame::Kind::container:
            pendingNamed_ = name == "Metadata";
            break;
        case Frame::Kind::record: {
            // Counted before the name is looked up, so an entry with nothing but unknown members
            // still differs from {}.
            ++frame.record->members;
            auto key = plexKeyNamed(name);
            if (key && isPlexListKey(*key) && !holdsList(frame.shape, *key)) key.reset();
            pendingKey_ = key;
            // Kept for unknown names too, because one value that is not text in any member spoils
            // a text-only list.
            if (frame.record->keepsMemberKinds) pendingName_.assign(name);
            break;
        }
        default:
            break;
        }
        return true;
    }
    template <class Exception> bool parse_error(std::size_t, const std::string&, const Exception&) {
        return false;
    }

private:
    // An open container that is being read. The pointers lead into item_ and the lists nested in
    // it. They hold because only the innermost container grows: a record adds no list, and a list
    // no entry, while a child of it is still open.
    struct Frame {
        enum class Kind : uint8_t { top, container, metadata, record, list } kind;
        Shape shape = Shape::leaf;
        PlexKey listKey = PlexKey::count;
        PlexRecord* record = nullptr;
        PlexRecordList* list = nullptr;
    };

    template <class Set> bool scalar(Set&& set, bool isText) {
        if (skipped_) return true;
        if (frames_.empty()) return false; // the answer is no object
        Frame& frame = frames_.back();
        switch (frame.kind) {
        case Frame::Kind::top:
        case Frame::Kind::container:
            // A repeated member's last value counts, so a scalar here discards the items of an
            // earlier "Metadata" array.
            if (pendingNamed_) items.reset();
            break;
        case Frame::Kind::record:
            if (frame.record->keepsMemberKinds) frame.record->noteMember(pendingName_, isText);
            if (pendingKey_) {
                if (isPlexListKey(*pendingKey_))
                    frame.record->setList(*pendingKey_);
                else
                    set(frame.record->setValue(*pendingKey_));
            }
            break;
        case Frame::Kind::list:
            frame.list->onlyObjects = false;
            break;
        case Frame::Kind::metadata:
            break;
        }
        return true;
    }

    // Enters a container or starts skipping it. Frames and skipped levels together are the open
    // containers: with 3 frames and 2 skipped levels, this would be the sixth, and it is refused
    // if the maximum is 5.
    bool open(bool array, std::size_t elements = JSONEventSink::unknownCount) {
        if (frames_.size() + skipped_ >= std::size_t(JSONSerialization::maximumDepth)) return false;
        // Inside a skipped container nothing is looked at, only counted, until close() brings the
        // counter back to zero.
        if (skipped_) return skip();
        if (frames_.empty()) {
            if (array) return false; // the answer is no object
            frames_.push_back({Frame::Kind::top});
            return true;
        }
        Frame& frame = frames_.back();
        switch (frame.kind) {
        case Frame::Kind::top:
            if (!pendingNamed_) return skip();
            // Done before the kind is checked, so a later "MediaContainer" replaces an earlier one
            // even when it is an array.
            items.reset();
            if (array) return skip();
            frames_.push_back({Frame::Kind::container});
            return true;
        case Frame::Kind::container:
            if (!pendingNamed_) return skip();
            items.reset();
            if (!array) return skip();
            items.emplace();
            // Items are large and moved on every growth; a list the scan has counted takes its
            // place at once, up to a bound that no count in an answer can pass.
            if (elements != JSONEventSink::unknownCount) items->reserve(std::min(elements, reservedItems));
            frames_.push_back({Frame::Kind::metadata});
            return true;
        case Frame::Kind::metadata:
            if (array) return skip();
            // The one record serves the entries in turn; the previous entry was mapped when it
            // closed.
            item_.clear();
            frames_.push_back({Frame::Kind::record, Shape::item, PlexKey::count, &item_});
            return true;
        case Frame::Kind::record: {
            PlexRecord& record = *frame.record;
            if (record.keepsMemberKinds) record.noteMember(pendingName_, false);
            if (!pendingKey_) return skip();
            const PlexKey key = *pendingKey_;
            if (!isPlexListKey(key)) {
                // An object or array where a plain value is expected replaces an earlier value and
                // reads as absent.
                record.setValue(key).kind = PlexValue::Kind::other;
                return skip();
            }
            PlexRecordList& list = record.setList(key);
            // The list was just emptied with isArray false, so an object in place of an array is
            // left recorded as exactly that.
            if (!array) return skip();
            list.isArray = true;
            frames_.push_back({Frame::Kind::list, Shape::leaf, key, nullptr, &list});
            return true;
        }
        case Frame::Kind::list: {
            if (array) {
                frame.list->onlyObjects = false;
                return skip();
            }
            PlexRecord& entry = frame.list->addEntry();
            // Has to follow addEntry(), which clears this flag. Country is the one list whose
            // entries keep their member kinds.
            entry.keepsMemberKinds = frame.listKey == PlexKey::Country;
            frames_.push_back({Frame::Kind::record, entryShape(frame.listKey), PlexKey::count, &entry});
            return true;
        }
        }
        return true;
    }

    bool skip() {
        ++skipped_;
        return true;
    }

    // Leaves a container. The parser pairs starts with ends, so a nonzero counter means that the
    // end belongs to a skipped container.
    bool close() {
        if (skipped_) {
            --skipped_;
            return true;
        }
        // Copied, because the pop destroys the frame.
        const Frame done = frames_.back();
        frames_.pop_back();
        // Entries of nested lists end here as well; comparing with item_ picks out the metadata
        // entry itself.
        if (done.kind == Frame::Kind::record && done.record == &item_ && items) {
            // The item is filled in its final place, which spares a move, and taken out again when
            // the mapping refuses the entry.
            items->emplace_back();
            if (!fillMediaServerItemFromPlexRecord(item_, context_, images_, items->back()))
                items->pop_back();
        }
        return true;
    }

    // Both are references, so the context and the links must outlive the reader.
    const MediaServerPlexContext& context_;
    const PlexImageLinks& images_;
    std::vector<Frame> frames_; // the containers being read, outermost first
    std::size_t skipped_ = 0;   // open containers inside one that is not read
    bool pendingNamed_ = false; // the member just named is "MediaContainer" / "Metadata"
    std::optional<PlexKey> pendingKey_;
    std::string pendingName_;
    PlexRecord item_; // one metadata entry at a time
};

} // namespace

PlexMetadataPage PlexMetadataPage::read(std::string_view answer, const MediaServerPlexContext& context) {
    // The temporary links live until the end of this full expression, and so for the whole read.
    return read(answer, context, PlexImageLinks(context));
}

PlexMetadataPage PlexMetadataPage::read(std::string_view answer, const MediaServerPlexContext& context,
                                        const PlexImageLinks& links) {
    PageReader reader(context, links);
    PlexMetadataPage page;
    // On failure the untouched default page goes back, and items mapped before the error are
    // dropped with the reader.
    if (!JSONEvents::saxParse(answer, &reader)) return page;
    page.readable = true;
    page.items = std::move(reader.items);
    return page;
}

#pragma once
// Remote artwork: the picture behind `url`, loaded each time the view comes on screen and each
// time the address changes, or a dark placeholder tile with the no-thumbnail artwork while
// there is none (no address, a failed or cancelled load, bytes that are no picture). No cache
// of its own: loads go through the shared URL session.

#include "Platform/Declarative/View.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/URL.h"

#include <optional>

class TaskHandle;

struct KZAsyncImage {
    explicit KZAsyncImage(std::optional<URL> url) : url(std::move(url)) {}

    std::optional<URL> url;
    bool _resizable = false;

    // The loaded picture stretched to the caller's frame (its aspect ratio not kept).
    KZAsyncImage resizable() const {
        KZAsyncImage copy = *this;
        copy._resizable = true;
        return copy;
    }
    AnyView body(ViewContext& context) const;
    bool operator==(const KZAsyncImage&) const = default;

    // The load, run by the view's own task: the bytes, or nil on any error, cancellation
    // included. Blocks the task's worker while the session loads.
    static std::optional<Data> loadImageData(const std::optional<URL>& url, const std::shared_ptr<TaskHandle>& task);
    static AnyView placeholder();
};

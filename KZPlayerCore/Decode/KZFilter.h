#pragma once
// The FFmpeg filter graph between a decoder and its frame converter, built from the options'
// `videoFilters` or `audioFilters` joined with ",". An empty text passes frames through. The
// graph is built on the first frame and again whenever the text or the frame parameters
// change. Used only by its decoder, on the track's decode thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

extern "C" {
#include <libavfilter/buffersrc.h>
#include <libavutil/avutil.h>
}

struct AVFilterGraph;
struct AVFilterContext;
struct AVFilter;
struct AVFrame;
class KZOptions;

class KZFilter {
public:
    KZFilter(AVRational timebase, AVMediaType mediaType, AVRational frameRate,
             std::shared_ptr<KZOptions> options);
    ~KZFilter();
    KZFilter(const KZFilter&) = delete;
    KZFilter& operator=(const KZFilter&) = delete;

    // Builds the graph for `filters` into a fresh graph; false (with an error log) when it
    // cannot be built.
    bool setup(const std::string& filters);
    // Calls `each` for every frame that leaves the graph, or once with `frame` itself when no
    // filtering applies. A graph that holds frames back may call it not at all.
    void filter(AVFrame* frame, const std::function<void(AVFrame*)>& each);
    // The stream ended: lets the graph hand out what it still holds.
    void drain(const std::function<void(AVFrame*)>& each);

    AVMediaType mediaType() const { return mediaType_; }
    const std::optional<std::string>& filters() const { return filters_; }
    // Whether a graph is built and takes frames.
    bool hasGraph() const { return inFilterCtx_ != nullptr; }
    // How often a graph was built (successfully or not).
    int buildCount() const { return buildCount_; }

private:
    void resetGraph();

    AVFilterGraph* filterGraph_ = nullptr;
    AVFilterContext* inFilterCtx_ = nullptr;
    const AVFilter* bufferInFilter_ = nullptr;
    AVFilterContext* sinkFilterCtx_ = nullptr;
    const AVFilter* bufferSinkFilter_ = nullptr;
    const AVRational timebase_;
    AVMediaType mediaType_;
    AVBufferSrcParameters params_{};
    const AVRational frameRate_;
    std::optional<std::string> filters_;
    std::shared_ptr<KZOptions> options_;
    int buildCount_ = 0;
};

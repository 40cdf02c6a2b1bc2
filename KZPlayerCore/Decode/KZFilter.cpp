/*
 * Runs decoded audio or video frames through an FFmpeg filter graph built from the filter lists in
 * the options. Each call to filter joins the current list into one description and compares it and
 * the frame's format with what the graph was last built for; a difference makes setup build a new
 * graph. The frame is then pushed into the source and the finished ones are pulled from the sink
 * and given to the callback. With no filters, or when a graph cannot be built or fed, the frame
 * goes to the callback unfiltered. At the end of the stream, drain empties the graph and discards
 * it.
 */
#include "KZPlayerCore/Decode/KZFilter.h"

#include "KZPlayerCore/Core/AVError.h"
#include "KZPlayerCore/Core/FFmpegNames.h"
#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Player/KZOptions.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
}

#include <cstdio>
#include <cstdlib>

namespace {

// Takes the pointer by value because FFmpeg wants its address; the call frees the whole linked
// list, not just its head.
struct InOutDeleter {
    void operator()(AVFilterInOut* io) const { avfilter_inout_free(&io); }
};

// Comma is the separator of a filter chain, so "yadif" and "hflip" give "yadif,hflip". An empty
// list gives an empty text, which filter takes as no filtering.
std::string joined(const std::vector<std::string>& list) {
    std::string text;
    for (size_t i = 0; i < list.size(); ++i)
        text += (i ? "," : "") + list[i];
    return text;
}

} // namespace

KZFilter::KZFilter(AVRational timebase, AVMediaType mediaType, AVRational frameRate,
                   std::shared_ptr<KZOptions> options)
    : timebase_(timebase), mediaType_(mediaType), frameRate_(frameRate), options_(std::move(options)) {
    filterGraph_ = avfilter_graph_alloc();
    // The graph holds a bare pointer; options_ keeps the options alive as long as the graph.
    if (filterGraph_) filterGraph_->opaque = options_.get();
}

KZFilter::~KZFilter() {
    avfilter_graph_free(&filterGraph_);
    av_channel_layout_uninit(&params_.ch_layout);
}

void KZFilter::resetGraph() {
    // A rebuild starts from an empty graph, so the filters of the last build cannot linger
    // beside the new chain.
    avfilter_graph_free(&filterGraph_);
    filterGraph_ = avfilter_graph_alloc();
    if (filterGraph_) filterGraph_->opaque = options_.get();
    // Freeing the graph freed its filter contexts too, so these pointers must not outlive it. A
    // null inFilterCtx_ is also how filter and drain know there is no usable graph.
    inFilterCtx_ = nullptr;
    sinkFilterCtx_ = nullptr;
    bufferInFilter_ = nullptr;
    bufferSinkFilter_ = nullptr;
}

bool KZFilter::setup(const std::string& filters) {
    ++buildCount_;
    resetGraph();
    // The parser makes the lists of open inputs and outputs itself (it overwrites, never frees,
    // what the pointers held).
    AVFilterInOut* rawInputs = nullptr;
    AVFilterInOut* rawOutputs = nullptr;
    // Stays negative when the graph could not be allocated, so that case takes the error path
    // below.
    int result = -1;
    if (filterGraph_) result = avfilter_graph_parse2(filterGraph_, filters.c_str(), &rawInputs, &rawOutputs);
    std::unique_ptr<AVFilterInOut, InOutDeleter> inputs(rawInputs);
    std::unique_ptr<AVFilterInOut, InOutDeleter> outputs(rawOutputs);
    if (result < 0 || !inputs || !outputs || !filterGraph_) {
        KZLogger::error("[FI]: Failed to parse filters: " + filters + ", error: " + avErrorMessage(result));
        return false;
    }

    bool audio = mediaType_ == AVMEDIA_TYPE_AUDIO;
    bufferSinkFilter_ = avfilter_get_by_name(audio ? "abuffersink" : "buffersink");
    AVFilterContext* sink = nullptr;
    result =
        avfilter_graph_create_filter(&sink, bufferSinkFilter_, "filter_out", nullptr, nullptr, filterGraph_);
    if (result < 0) {
        KZLogger::error("[FI]: avfilter_graph_create_filter failed, error: " + avErrorMessage(result));
        return false;
    }
    if (avfilter_link(outputs->filter_ctx, static_cast<unsigned>(outputs->pad_idx), sink, 0) < 0)
        return false;

    bufferInFilter_ = avfilter_get_by_name(audio ? "abuffer" : "buffer");
    // Allocated without being initialised, because the parameters have to be set before
    // avfilter_init_str runs.
    AVFilterContext* source = avfilter_graph_alloc_filter(filterGraph_, bufferInFilter_, "filter_in");
    if (!source) return false;
    result = av_buffersrc_parameters_set(source, &params_);
    if (result >= 0) result = avfilter_init_str(source, nullptr);
    if (result < 0) {
        KZLogger::error("[FI]: failed to init input filter, error: " + avErrorMessage(result));
        return false;
    }
    result = avfilter_link(source, 0, inputs->filter_ctx, static_cast<unsigned>(inputs->pad_idx));
    if (result < 0) {
        KZLogger::error("[FI]: failed to link input filter to input node, error: " + avErrorMessage(result));
        return false;
    }
    if (params_.hw_frames_ctx && inputs->filter_ctx) {
        auto* frames = reinterpret_cast<AVHWFramesContext*>(params_.hw_frames_ctx->data);
        // The filter context owns this new reference and releases it when the graph is freed.
        inputs->filter_ctx->hw_device_ctx = av_buffer_ref(frames->device_ref);
    }
    if (avfilter_graph_config(filterGraph_, nullptr) < 0) return false;
    // Set only once the whole graph is configured, so a build that failed halfway never looks
    // ready.
    inFilterCtx_ = source;
    sinkFilterCtx_ = sink;
    KZLogger::info("[FI]: A filter graph: [" + filters + "] has been created, filter setup is complete.");
    return true;
}

void KZFilter::filter(AVFrame* frame, const std::function<void(AVFrame*)>& each) {
    std::string text;
    if (mediaType_ == AVMEDIA_TYPE_AUDIO) {
        text = joined(options_->audioFilters.get());
    } else if (mediaType_ == AVMEDIA_TYPE_VIDEO) {
        text = joined(options_->videoFilters.get());
    } else {
        std::fprintf(stderr, "Fatal error: Unsupport filter for media type: %d\n",
                     static_cast<int>(mediaType_));
        std::abort();
    }
    if (text.empty()) {
        each(frame);
        return;
    }

    AVBufferSrcParameters next{};
    next.format = frame->format;
    next.width = frame->width;
    next.height = frame->height;
    next.sample_aspect_ratio = frame->sample_aspect_ratio;
    next.hw_frames_ctx = frame->hw_frames_ctx;
    next.sample_rate = frame->sample_rate;
    next.time_base = timebase_;
    next.frame_rate = frameRate_;
    av_channel_layout_copy(&next.ch_layout, &frame->ch_layout);

    // A frame going from 1920 to 1280 wide, or an edited filter list, rebuilds the graph before
    // that frame is sent.
    if (!(next == params_) || filters_ != text) {
        filters_ = text;
        av_channel_layout_uninit(&params_.ch_layout);
        // Text and parameters are stored before the build, so a failed one is not tried again for
        // each similar frame; those pass through at the inFilterCtx_ check until something
        // changes.
        params_ = next; // takes over the copied layout
        if (!setup(text)) {
            resetGraph();
            each(frame);
            return;
        }
    } else {
        av_channel_layout_uninit(&next.ch_layout);
    }
    if (!inFilterCtx_) {
        each(frame);
        return;
    }
    // The source takes the frame's data; the decoder keeps its own reference for the caller.
    AVFrame* input = av_frame_clone(frame);
    if (!input || av_buffersrc_add_frame_flags(inFilterCtx_, input, 0) < 0) {
        av_frame_free(&input);
        each(frame);
        return;
    }
    av_frame_free(&input);
    AVFrame* output = av_frame_alloc();
    if (!output) return;
    // One input may give no output yet, or several. The loop ends when the sink has nothing ready,
    // and the callback must take its own reference to keep a frame.
    while (av_buffersink_get_frame_flags(sinkFilterCtx_, output, 0) >= 0) {
        each(output);
        av_frame_unref(output);
    }
    av_frame_free(&output);
}

void KZFilter::drain(const std::function<void(AVFrame*)>& each) {
    if (!inFilterCtx_) return;
    // A null frame marks the end of the stream, which makes filters release what they hold back.
    if (av_buffersrc_add_frame_flags(inFilterCtx_, nullptr, 0) < 0) return;
    AVFrame* output = av_frame_alloc();
    if (!output) return;
    while (av_buffersink_get_frame_flags(sinkFilterCtx_, output, 0) >= 0) {
        each(output);
        av_frame_unref(output);
    }
    av_frame_free(&output);
    // The graph is spent after its end; the next frame builds it again.
    filters_.reset();
    resetGraph();
}

/*
 * Settles how decoded audio is laid out at the output. The constructor copies the FFmpeg layout,
 * finds a platform layout for it, turns to stereo when the two cannot agree, and builds the output
 * format last. After that only the description text changes, under its own mutex.
 */
#include "KZPlayerCore/Decode/FFChannelLayout.h"

#include <cctype>

namespace {

// Most channels the audio device takes.
constexpr int kMaxOutputChannels = 8;

std::shared_ptr<const AVAudioChannelLayout> platformLayout(const AVChannelLayout& layout) {
    switch (layout.order) {
    case AV_CHANNEL_ORDER_NATIVE:
        return audioChannelLayout(channels(layout.u.mask));
    case AV_CHANNEL_ORDER_CUSTOM:
        return audioChannelLayout(channels(layout.u.map, layout.nb_channels));
    case AV_CHANNEL_ORDER_UNSPEC:
        return defaultLayoutForChannelCount(layout);
    default:
        // Reached by ambisonic order, for one. With four channels the counts 2 and 4 differ, so
        // the constructor downmixes to stereo.
        return sharedStereoChannelLayout();
    }
}

std::string capitalized(const std::string& text) {
    // The first letter of each word is raised ("(side)" becomes "(Side)"), the others lowered.
    std::string out = text;
    // Stays set across digits and brackets until a letter comes. A hyphen starts no new word.
    bool wordStart = true;
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        if (std::isspace(u)) {
            wordStart = true;
            continue;
        }
        if (!std::isalpha(u)) continue;
        c = static_cast<char>(wordStart ? std::toupper(u) : std::tolower(u));
        wordStart = false;
    }
    return out;
}

} // namespace

FFChannelLayout::FFChannelLayout(int32_t sampleRate, AVSampleFormat sampleFormat,
                                 const AVChannelLayout& channelLayout)
    : sampleRate_(sampleRate), sampleFormat_(sampleFormat) {
    // A deep copy: a custom order's channel map is allocated, so the object does not depend on the
    // caller's layout and the destructor has to release both of its own.
    av_channel_layout_copy(&avChannelLayout_, &channelLayout);
    avfLayout_ = platformLayout(avChannelLayout_);
    // Twelve channels fail the limit even when the platform can describe them; six fail only if
    // the platform layout reports another count.
    if (avChannelLayout_.nb_channels > kMaxOutputChannels ||
        static_cast<int>(avfLayout_->channelCount()) != avChannelLayout_.nb_channels) {
        // Described as stereo, so mixed down to stereo: the output must carry what it describes.
        avfLayout_ = sharedStereoChannelLayout();
        av_channel_layout_default(&dstAVChannelLayout_, 2);
    } else {
        av_channel_layout_copy(&dstAVChannelLayout_, &avChannelLayout_);
    }
    // Has to follow the branch above, which may have replaced avfLayout_. The source's rate is
    // kept.
    dstAVFFormat_ =
        std::make_shared<const AVAudioFormat>(commonFormat(sampleFormat), sampleRate, true, avfLayout_);
}

FFChannelLayout::~FFChannelLayout() {
    av_channel_layout_uninit(&avChannelLayout_);
    av_channel_layout_uninit(&dstAVChannelLayout_);
}

std::string FFChannelLayout::description() const {
    // Guards the lazy fill in a const method against concurrent calls and setDescription; the text
    // is copied out while the lock is held.
    std::lock_guard lock(descriptionMutex_);
    if (!description_) {
        char buffer[100] = {};
        av_channel_layout_describe(&avChannelLayout_, buffer, sizeof(buffer));
        std::string text;
        // FFmpeg writes "5.1(side)" without a space, so one is put before the bracket.
        for (const char* p = buffer; *p; ++p)
            text += *p == '(' ? std::string(" (") : std::string(1, *p);
        description_ = capitalized(text) + ", " + std::to_string(sampleRate_) + "Hz";
    }
    return *description_;
}

// An empty text counts as set too, so description() then returns it and computes nothing.
void FFChannelLayout::setDescription(std::string text) {
    std::lock_guard lock(descriptionMutex_);
    description_ = std::move(text);
}

// An error from FFmpeg's comparison is negative and so counts as unequal.
bool FFChannelLayout::operator==(const FFChannelLayout& other) const {
    return sampleFormat_ == other.sampleFormat_ &&
           avChannelLayout_.nb_channels == other.avChannelLayout_.nb_channels &&
           av_channel_layout_compare(&avChannelLayout_, &other.avChannelLayout_) == 0;
}

AVSampleFormat sampleFormat(const AVAudioFormat& format) {
    bool packed = format.isInterleaved();
    switch (format.commonFormat()) {
    case AVAudioCommonFormat::pcmFormatFloat64:
        return packed ? AV_SAMPLE_FMT_DBL : AV_SAMPLE_FMT_DBLP;
    case AVAudioCommonFormat::pcmFormatInt16:
        return packed ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S16P;
    case AVAudioCommonFormat::pcmFormatInt32:
        return packed ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S32P;
    default:
        return packed ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
    }
}

// Interleaved stereo Int16 gives 4; planar gives 2, as each channel has its own buffer.
uint32_t bytesPerFrame(const AVAudioFormat& format) {
    uint32_t channels = format.channelCount();
    switch (format.commonFormat()) {
    case AVAudioCommonFormat::pcmFormatFloat32:
    case AVAudioCommonFormat::pcmFormatInt32:
        return format.isInterleaved() ? 4 * channels : 4;
    case AVAudioCommonFormat::pcmFormatFloat64:
        return format.isInterleaved() ? 8 * channels : 8;
    case AVAudioCommonFormat::pcmFormatInt16:
        return format.isInterleaved() ? 2 * channels : 2;
    default:
        return 4 * channels;
    }
}

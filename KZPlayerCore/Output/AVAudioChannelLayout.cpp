/*
 * Holds one mono and one stereo layout for the whole process, each built on first call; C++ makes
 * that initialization of function-local statics thread-safe.
 */
#include "KZPlayerCore/Output/AVAudioChannelLayout.h"

const std::shared_ptr<const AVAudioChannelLayout>& sharedMonoChannelLayout() {
    static const auto layout = std::make_shared<const AVAudioChannelLayout>(AVAudioChannelLayout::kTagMono);
    return layout;
}

const std::shared_ptr<const AVAudioChannelLayout>& sharedStereoChannelLayout() {
    static const auto layout = std::make_shared<const AVAudioChannelLayout>(AVAudioChannelLayout::kTagStereo);
    return layout;
}

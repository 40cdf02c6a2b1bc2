#pragma once
// One selectable subtitle: an embedded stream or a subtitle file. Its identity is `subtitleID`.

#include "KZPlayerCore/Subtitles/KZSubtitleProtocol.h"

#include <string>

class SubtitleInfo : public KZSubtitleProtocol {
public:
    virtual std::string subtitleID() const = 0;
    virtual std::string name() const = 0;
    virtual double delay() const = 0;
    virtual void setDelay(double seconds) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setIsEnabled(bool enabled) = 0;

    // Two subtitles are the same when their identities are.
    bool operator==(const SubtitleInfo& other) const { return subtitleID() == other.subtitleID(); }
};

#pragma once
// One selectable subtitle: an embedded stream or a subtitle file. Its identity is
// `subtitleID`: equality and hashing use it alone. Reference type (shared_ptr).

#include "KZPlayerCore/Subtitles/KZSubtitleProtocol.h"

#include <functional>
#include <string>

class SubtitleInfo : public virtual KZSubtitleProtocol {
public:
    virtual std::string subtitleID() const = 0;
    virtual std::string name() const = 0;
    // The subtitle's own display delay, seconds.
    virtual double delay() const = 0;
    virtual void setDelay(double seconds) = 0;
    // True while it is the selected subtitle; set by the subtitle manager.
    virtual bool isEnabled() const = 0;
    virtual void setIsEnabled(bool enabled) = 0;

    std::string id() const { return subtitleID(); }
    bool operator==(const SubtitleInfo& other) const { return subtitleID() == other.subtitleID(); }
};

struct SubtitleInfoHash {
    size_t operator()(const SubtitleInfo& info) const { return std::hash<std::string>()(info.subtitleID()); }
};

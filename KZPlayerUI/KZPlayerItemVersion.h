#pragma once
// One playable version of the current play-list entry, as the player screen's version menu
// lists it: a drive's original or transcoded stream, or a media server's media source. The
// screen reports the user's choice back by position.

#include <string>

enum class KZPlayerItemVersionType { cloudDrive, mediaServer };

class KZPlayerItemVersionConvertible {
public:
    virtual ~KZPlayerItemVersionConvertible() = default;
    // Two versions are the same version when their ids are equal; unique within a list.
    virtual std::string id() const = 0;
    // The versions button's label.
    virtual std::string shortName() const = 0;
    // The versions menu's entry.
    virtual std::string displayName() const = 0;
    virtual KZPlayerItemVersionType versionType() const = 0;
};

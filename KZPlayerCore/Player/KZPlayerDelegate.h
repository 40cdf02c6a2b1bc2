#pragma once
// How the demuxer item reports to the engine that owns it. The item holds it weakly.

#include "Platform/Foundation/NSError.h"

struct BufferingState;

class KZPlayerDelegate {
public:
    virtual ~KZPlayerDelegate() = default;
    virtual void itemDidOpen() = 0;
    virtual void itemDidFail(const NSError& error) = 0;
    virtual void itemDidReachEnd() = 0;
    virtual void itemDidUpdateBuffering(const BufferingState& state) = 0;
};

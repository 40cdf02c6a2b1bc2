/*
 * Stamps the host clock at construction and again whenever a time is set.
 */
#include "KZPlayerCore/Core/KZClock.h"

#include "Platform/Dispatch/Clock.h"

KZClock::KZClock() : lastMediaTime_(Clock::currentTime()) {}

void KZClock::setTime(CMTime time) {
    time_ = time;
    lastMediaTime_ = Clock::currentTime();
}

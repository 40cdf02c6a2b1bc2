/*
 * Appends each sound asked for to a list in memory, which played() copies out and clear() empties,
 * all under one mutex.
 */
#include "Platform/AudioToolbox/AudioServices.h"

#include <mutex>

namespace {
std::mutex recordMutex;
// Callers hold recordMutex while they use the reference.
std::vector<SystemSoundID>& record() {
    static std::vector<SystemSoundID> sounds;
    return sounds;
}
} // namespace

void AudioServicesPlayAlertSound(SystemSoundID sound) {
    std::lock_guard lock(recordMutex);
    record().push_back(sound);
}

namespace AudioServicesRecord {
std::vector<SystemSoundID> played() {
    std::lock_guard lock(recordMutex);
    return record();
}
void clear() {
    std::lock_guard lock(recordMutex);
    record().clear();
}
} // namespace AudioServicesRecord

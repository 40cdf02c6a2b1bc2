#pragma once
// The app passcode. Only a salted scrypt hash of it is kept, as one generic-password item
// ("app-passcode") of the secret store, with the scheme's parameters so they can be raised
// later; beside it the retry state of wrong entries. The digits are never kept, logged or
// handed back: callers ask whether a passcode exists or whether an entry equals it.
// Earlier versions kept the digits in plain user defaults under "userPasscode": the first check
// (or a new passcode, or its removal) moves such a value into the store and only then removes
// the key; while the store cannot be written the key stays and its value is still checked.
// Any thread. matches() and setPasscode() run scrypt (about 0.1 s): never call them on the
// main queue.

#include "Platform/Foundation/NSError.h"

#include <optional>
#include <string>

namespace CXPasscodeStore {

// A passcode exists: the store holds one, or the legacy key does. Fast (no hashing).
bool hasPasscode();
// Whether `entry` is the passcode (compared in constant time). False without a passcode.
bool matches(const std::string& entry);
// Stores a new passcode with a fresh salt, replacing any; the legacy key goes.
Status setPasscode(const std::string& passcode);
// Deletes the passcode, its retry state and the legacy key.
Status removePasscode();

// Wrong entries in a row: after `kFreeTries` of them, entries are refused until a time that
// moves out by a delay doubling from 30 s up to 15 minutes with each further wrong entry. Kept
// in the secret store, so a restart does not reset it; a correct entry does.
inline constexpr int kFreeTries = 5;
struct RetryState {
    int failures = 0;
    double lockedUntil = 0; // wall-clock seconds since 1970; 0: not locked
};
RetryState retryState();
// Seconds from the wall clock's now until entries are taken again; 0 when they are now.
double retryWaitRemaining();
// Counts one wrong entry and returns the new state.
RetryState recordFailure();
void resetFailures();
// The refusal delay after `failures` wrong entries in a row (0 below kFreeTries).
double refusalDelay(int failures);

// The scheme's parameters (scrypt N = 2^15, r 8, p 1, 16-byte salt, 32 bytes out).
inline constexpr unsigned kLog2N = 15, kBlockSize = 8, kParallelism = 1;
inline constexpr size_t kSaltBytes = 16, kHashBytes = 32;

// The stored item: the scheme's parameters, the salt and the hash, as JSON with the bytes in
// Base64. Parameters beyond what this store writes (or could ever afford to run) make an item
// unreadable rather than a scrypt run that exhausts memory.
struct Record {
    unsigned log2N = kLog2N, r = kBlockSize, p = kParallelism;
    std::string salt, hash;
    bool operator==(const Record&) const = default;
};
std::optional<Record> parseRecord(const std::string& stored);
std::string serialiseRecord(const Record& record);

} // namespace CXPasscodeStore

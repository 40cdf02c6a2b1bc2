#pragma once
// The requests behind the browser's drive quota and membership bars, and the rule that shows a
// bar. The bar views take the answers through the callbacks; the browser binds them to its bars
// (holding itself weakly) and decides which drive applies.
//
// Fetches start on the drive's own queue; every callback runs on the main queue.

#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "ArdoFileProvider/Drives/Drive189FileProvider.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace DriveQuotaFetch {

// A bar is shown exactly when "showBottomInfoBar" (default on) is set and the browser is not
// in edit mode.
bool showsBar(bool isInEditing);

struct AliyunAnswers {
    std::function<void(int64_t total, int64_t used)> space;
    std::function<void(const AliyunVipInfo&)> vipInfo;
    // Once, after both requests ended and their fills ran: whether both succeeded. The show
    // rule is applied only then, so a failed request leaves the bar as it was.
    std::function<void(bool bothSucceeded)> finished;
};
// The space and the membership requests at once.
void fetchAliyun(std::shared_ptr<AliyunDriveFileProvider> provider,
                 const std::shared_ptr<DispatchQueue>& queue, AliyunAnswers answers);

struct Cloud189Answers {
    // Only when the family-space answer holds all four byte counts.
    std::function<void(int64_t available, int64_t capacity, int64_t familyAvailable, int64_t familyCapacity)>
        space;
    // As for Aliyun: both the family-space and the privileges request returned an answer.
    std::function<void(bool bothSucceeded)> finished;
};
void fetchCloud189(std::shared_ptr<Drive189FileProvider> provider,
                   const std::shared_ptr<DispatchQueue>& queue, Cloud189Answers answers);

// The account with its space and membership, when it came back; nothing otherwise.
void fetchDrive115(std::shared_ptr<Drive115FileProvider> provider,
                   const std::shared_ptr<DispatchQueue>& queue,
                   std::function<void(const Drive115UserInfo&)> userInfo);

// The 115 bar's upgrade: under the progress HUD, asks for the membership page ("1" as the
// product, this device's id) and opens it when it is an address the system can open.
void openDrive115Upgrade(const std::shared_ptr<Drive115FileProvider>& provider);

} // namespace DriveQuotaFetch

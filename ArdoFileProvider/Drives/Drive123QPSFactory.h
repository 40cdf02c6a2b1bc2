#pragma once
// The 123 open API's call budgets a second, for the whole process: 10 listings, 5 moves
// (rename, trash, delete) and 3 download links.

#include "ArdoFileProvider/Drives/DriveFamilyQPSFactory.h"

enum class Drive123QPSType { listFile, fileMove, download_info };

class Drive123QPSFactory : public DriveFamilyQPSFactory<Drive123QPSType, 3> {
public:
    static constexpr std::array<int64_t, 3> budgets{10, 5, 3};
    Drive123QPSFactory() : DriveFamilyQPSFactory(budgets) {}

    // The one limiter of the process, made on first use, exactly once.
    static std::shared_ptr<Drive123QPSFactory> shared();
    // A fresh limiter for what comes next (tests); callers parked on the old one still resume.
    static void resetShared();
};

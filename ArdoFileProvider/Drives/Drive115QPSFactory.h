#pragma once
// The 115 open API's call budgets, for the whole process: one call of each family a second.

#include "ArdoFileProvider/Drives/DriveFamilyQPSFactory.h"

enum class Drive115QPSType { listFile, fileMove, download_info };

class Drive115QPSFactory : public DriveFamilyQPSFactory<Drive115QPSType, 3> {
public:
    static constexpr std::array<int64_t, 3> budgets{1, 1, 1};
    Drive115QPSFactory() : DriveFamilyQPSFactory(budgets) {}

    // The one limiter of the process, made on first use, exactly once.
    static std::shared_ptr<Drive115QPSFactory> shared();
    // A fresh limiter for what comes next (tests); callers parked on the old one still resume.
    static void resetShared();
};

#pragma once
// The request builders of the sources whose link is fetched afresh at every start: WebDAV and
// the cloud drives. Each renews the account's token where the drive has one, makes the account's
// provider, asks the drive for the file's link and writes it, the token and a free file name into
// the task's record, then makes the transfer in the manager's session (not resumed).
//
// A builder answers exactly once, on whichever provider queue its last callback arrives; it holds
// the task weakly and answers nothing when the task is gone. A missing value, record, provider,
// file or link answers no task; only the 123 drive's link error is handed back (its rate limit).

#include "Corvane_iOS/Downloads/CXDataTaskManager.h"

// Registers every builder on `manager`.
void registerDownloadTaskBuilders(CXDataTaskManager& manager);

// The 139 request: the stored link with the five headers the drive's download host wants.
std::shared_ptr<BackgroundDownloadTask> yun139DownloadTask(CXDownloadTask& task);


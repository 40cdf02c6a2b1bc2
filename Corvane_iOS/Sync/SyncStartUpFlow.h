#pragma once
// What the app does with cloud sync on the first usable network path of a process: start the
// engine, upload the whole library once per account behind a blocking progress screen, fall
// back to a rescrape of failed files when sync cannot run, and sweep the drive tokens at the end
// of every path. Begins on the main queue; the rest runs in one task.

#include <functional>

namespace SyncStartUpFlow {

// Builds the blocking screen (kept in the app delegate's migrateBlockVC) and starts the task.
// Main queue. `finished`, when given, runs on the task's thread once the token sweep is done.
void start(std::function<void()> finished = {});

// The scraper's completion routine after a rescrape of failed files: clears the dirty media
// items on the store's context.
void scrapeFailedVideoFilesFinished();

} // namespace SyncStartUpFlow

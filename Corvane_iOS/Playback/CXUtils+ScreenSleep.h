#pragma once
// The display's idle timer: off while something long-running works, back on only when nothing
// is busy (scan, source refresh, TMDB refresh, sync, playback). Both act on the main queue.

namespace CXUtils {

void keepScreenAwake();
void allowScreenSleepIfIdle();

} // namespace CXUtils

#pragma once
// Whether the app is protected by a passcode. The one place that knows where that is kept:
// callers learn only yes or no, never the secret. Any thread.

bool isAppPasscodeSet();

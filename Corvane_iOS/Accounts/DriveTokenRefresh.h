#pragma once
// Renewal of the drive accounts' access tokens, before a provider is built from a stored
// account, and the pass over every stored account at launch.

#include "Corvane_iOS/Model/FileSourceProvider.h"

#include <functional>
#include <optional>

namespace SharedUtils {

using RefreshCompletion = std::function<void(std::optional<FileSourceProvider>)>;

// Decides by kind whether the account's token is due, renews it when it is, stores the renewed
// tokens (enciphered) in the library store and hands the account on, renewed or not. The
// completion is called exactly once: at once, on the caller's thread, when nothing is sent;
// otherwise on the thread the answer arrives on. The caller's record never changes.
//
// Only one 115 renewal is sent at a time: a 115 call made while one is outstanding, or within
// 60 s (on the shared clock) of its answer, gets the stored account back without a request.
void refreshCloudDriverToken(const std::optional<FileSourceProvider>& provider, RefreshCompletion completion);

// Renews every stored drive account that is due, one after another, waiting at most 10 s (on
// the shared clock) for each. Blocks: call it on a background thread, never on the main queue
// or the URL session's delegate queue.
void refreshAllTokensAtStartup();

// True while a 115 renewal is outstanding or held after its answer.
bool isRefreshDrive115Token();

} // namespace SharedUtils

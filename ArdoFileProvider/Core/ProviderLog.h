#pragma once
// The module's log lines. The module may not call the app's logger; the app connects one
// hook at launch (CXLogger) and the providers log through providerLog(). Without a hook,
// lines are dropped: the module never writes to standard output or error by itself.
//
// A line marked sensitive may carry a user name, a path or a server's answer; the hook
// treats it as its own sensitive lines. Secrets (passwords, tokens) are never logged at all.
// Any thread.

#include <functional>
#include <string_view>

enum class ProviderLogLevel { debug, info, warning, error };

using ProviderLogHook = std::function<void(ProviderLogLevel level, std::string_view text, bool sensitive)>;

// An empty hook disconnects.
void setProviderLogHook(ProviderLogHook hook);
void providerLog(ProviderLogLevel level, std::string_view text, bool sensitive = false);

#pragma once
// What the stores of sources, providers and servers share: list differences to add only what
// is not stored yet, and the encryption of credentials into records. Any thread.

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The candidates that equal no saved element and no earlier kept candidate, in candidate order
// (a legacy list may carry one record twice).
template <class Record, class Same = std::equal_to<Record>>
std::vector<Record> unsavedRecords(const std::vector<Record>& candidates, const std::vector<Record>& saved,
                                   Same same = {}) {
    std::vector<Record> kept;
    for (const auto& candidate : candidates) {
        auto isCandidate = [&](const Record& r) { return same(r, candidate); };
        if (std::any_of(saved.begin(), saved.end(), isCandidate)) continue;
        if (std::any_of(kept.begin(), kept.end(), isCandidate)) continue;
        kept.push_back(candidate);
    }
    return kept;
}

// A credential goes into a record only encrypted: false when the encryption failed (the field
// is then absent). An absent value stays absent.
bool encryptInto(std::optional<std::string>& field, const std::optional<std::string>& plain);

struct FileSource;
struct FileSourceProvider;
std::vector<FileSource> unsavedFileSources(const std::vector<FileSource>& candidates,
                                           const std::vector<FileSource>& saved);

// The same account: equal providers, except that a drive account is matched on its stable user id
// where both have one, else on its e-mail or user name, and never on two absent ones (two
// unnamed sign-ins are two accounts, so one never takes the other's tokens).
bool isSameAccount(const FileSourceProvider& a, const FileSourceProvider& b);
std::vector<FileSourceProvider> unsavedProviders(const std::vector<FileSourceProvider>& candidates,
                                                 const std::vector<FileSourceProvider>& saved);

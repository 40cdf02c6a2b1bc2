#pragma once
// What the stores of sources, providers and servers share: list differences to add only what
// is not stored yet, and the encryption of credentials into records. Any thread.

#include "Platform/CoreData/NSPredicate.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// Whether a folder the user browses to lies strictly inside a saved source of its provider (or the
// provider's root is a source), so that no nested source can be added. A folder that is itself a
// source is not covered. Local folders are compared by the path of their URL, identifier-based
// drive folders by their opened ancestors, and every folder inside an SMB share only with the
// sources of that share. Main queue (pure).
class FileObject;
class FileProvider;
bool isCoveredByExistedFileSource(const std::vector<FileSource>& existedFileSources,
                                  const std::shared_ptr<FileProvider>& fileProvider,
                                  const FileObject& fileObject,
                                  const std::vector<std::shared_ptr<FileObject>>& parentFileObjects,
                                  const std::optional<std::string>& currentShareName);

// A path lies in a folder when it is the folder or starts with it and a "/": "/Movies/A" holds
// "/Movies/A/x.mkv" but not "/Movies/AB.mkv". An empty folder (or "/") holds every path.
bool isPathInFolder(std::string_view path, std::string_view folder);
// The same rule as a store condition on the text attribute `key`.
NSPredicate pathInFolderPredicate(const std::string& key, std::string folder);

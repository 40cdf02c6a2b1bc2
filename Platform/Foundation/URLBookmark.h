#pragma once
// Bookmark data of a file or folder, its resolution and "security-scoped" access.
//
// Linux has no security scope: the data records the item's path with its device and inode, so
// that a path which now names another item resolves as stale. Starting access only tells
// whether this process can read the item; stopping it has nothing to undo.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

// Creation options; only the minimal form is made here, and any value is accepted.
inline constexpr unsigned long NSURLBookmarkCreationMinimalBookmark = 1ul << 9;

struct ResolvedBookmark {
    URL url;
    bool isStale = false;
};

// An error for a URL that is not a file URL or names nothing.
Result<Data> bookmarkData(const URL& url, unsigned long options = NSURLBookmarkCreationMinimalBookmark);
// An error (NSFileReadCorruptFileError) for data not made by bookmarkData, and
// (NSFileReadNoSuchFileError) when nothing exists at the recorded path any more.
Result<ResolvedBookmark> resolveBookmarkData(const Data& data);

bool startAccessingSecurityScopedResource(const URL& url);
void stopAccessingSecurityScopedResource(const URL& url);

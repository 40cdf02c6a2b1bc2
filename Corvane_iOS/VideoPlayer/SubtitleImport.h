#pragma once
// A subtitle file the user picked, copied into "Local_Subs" so that it outlives the picker's
// folder. Shared by the classic player's import and the online search's archive pick.

#include "Platform/Foundation/URL.h"

#include <memory>
#include <optional>

class UIDocumentPickerViewController;

// Only a leading "/private" (the system's alias of the temporary folders) goes; the same text
// further inside a path is part of a name.
URL withoutPrivatePrefix(const URL& url);

// The copy of `picked` to load: a file of the same name and contents already there is reused,
// otherwise the pick is copied under a free name. None when it is not a subtitle file or the
// copy fails.
std::optional<URL> importPickedSubtitle(const URL& picked);

// A picker of one subtitle file, of the types the playing engine reads, opened in `folder`; the
// caller sets its delegate and presents it.
std::shared_ptr<UIDocumentPickerViewController> subtitleDocumentPicker(const URL& folder);

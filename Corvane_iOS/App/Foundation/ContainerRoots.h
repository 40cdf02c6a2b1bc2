#pragma once
// The container ($LUMORA_HOME) may move: a new disk, a renamed account, a restored backup.
// Paths stored while it was elsewhere are re-rooted under the current Documents folder.
// The Documents folders used before are kept in the preferences, which move with the
// container. Any queue.

#include <optional>
#include <string>
#include <string_view>

namespace ContainerRoots {

// Notes the Documents folder in use; the one used before, when it differs, joins the
// earlier ones.
void remember();

// `stored` under the current Documents folder when it lies under an earlier one; nullopt
// for any other path.
std::optional<std::string> rerooted(std::string_view stored);

} // namespace ContainerRoots

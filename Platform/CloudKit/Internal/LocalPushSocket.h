#pragma once
// The file store's pushes: every running device of this machine listens on a UNIX socket named
// after its device id in a folder beside the store file; a writer tells each other device's
// socket which zone it changed once its transaction has committed. Only processes of this user
// are heard (the folder is owner-only and each caller's credentials are checked).

#include "Platform/CloudKit/Internal/CloudBackend.h"

#include <memory>
#include <optional>
#include <string>

namespace cloudkit {

std::shared_ptr<void> listenOnLocalSocket(const std::string& folder, const std::string& device, ChangeListener listener,
                                          std::optional<CKError>* error);
// Best effort: a device that is not running catches up at its next pull.
void sendLocalPush(const std::string& folder, const std::string& zone, const std::string& device);

} // namespace cloudkit

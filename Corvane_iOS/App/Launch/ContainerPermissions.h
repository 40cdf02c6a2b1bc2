#pragma once
// The app's container and the cloud store hold the library, passwords, logs and caches:
// they are the user's alone (folders 0700, files 0600).

#include <string>

namespace ContainerPermissions {

// Sets the process's file-creation mask to 077, turns core dumps off (a dump would hold every
// login the app has in memory) and, once per container, takes the group and other rights off
// what earlier runs left there and in the cloud store.
void secure();

// Folders 0700 and files without group or other rights under `root`. Links are neither
// followed nor changed, nor is anything another user owns.
void tighten(const std::string& root);

} // namespace ContainerPermissions

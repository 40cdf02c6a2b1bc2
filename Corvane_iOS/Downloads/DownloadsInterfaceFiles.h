#pragma once
// Registers the downloads' interface files: the screen in the storyboard "Settings", its row,
// header and delete alert. Idempotent.
void registerDownloadsInterfaceFiles();

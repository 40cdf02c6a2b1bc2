#pragma once
// The settings screens' storyboard "Settings" and the custom speed alert's interface file;
// idempotent.
void registerSettingsInterfaceFiles();

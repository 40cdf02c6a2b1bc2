#pragma once
// The match editor's interface files: the screen "EditMediaInfoVC" and its movie row
// "EditInfoMediaCell". Idempotent.

void registerMatchInterfaceFiles();

#pragma once
// The interface files of the views the library screens share with the home screen:
// "MediaDetailBottomInfoView", "EditInfoUseRawDataCell", "MediaListCell" and the section
// editor's "EditCorvaneVC" and "EditCorvaneCell". Idempotent.
void registerLibraryViewInterfaceFiles();

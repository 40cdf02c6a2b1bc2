#pragma once
// The interface files of the library lists: the screen's "MediaListVC" (a table and a grid
// filling the view, tags 1 and 2) and the tile "MediaGridCell". Idempotent.

void registerListsInterfaceFiles();

#pragma once
// The interface files of the detail page's tiles, written as builders: "MediaDetailEpisodeCell",
// "MediaDetailRelatedCell" and "MediaDetailCastCell", each registered under its class name.
// Idempotent; the detail page calls it before registering the cells.

void registerMediaDetailTileInterfaceFiles();

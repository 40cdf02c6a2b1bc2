#pragma once
// The interface files of the home tiles, written as builders: "HomeMediaCell",
// "HomeRecentMediaCell" and "HomeMediaTypeCell", each registered under its class name.
// Idempotent; the home screen calls it before registering the cells.

void registerHomeTileInterfaceFiles();

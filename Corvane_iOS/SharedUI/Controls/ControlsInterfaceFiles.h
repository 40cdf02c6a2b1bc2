#pragma once
// The interface files of the shared controls, written as builders: "HeaderMenu" (the strip),
// "HeaderMenuCell", "PlaylistPopoverCell" and "EditInfoTVEpisodeCell". Idempotent; the header
// menu calls it before loading, hosts that register these cells call it first.

void registerControlsInterfaceFiles();

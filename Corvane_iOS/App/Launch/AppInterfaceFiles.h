#pragma once
// Every interface file of the app (nibs and storyboard screens, all builders in code) is
// registered here, once, at start-up: no screen registers what it loads, so no screen depends on
// another having been opened first. Idempotent; a test of a screen calls it in its set-up.

void registerAppInterfaceFiles();

#pragma once
// The storyboard "Home": the home screen (identifier "HomeVC") and what it lays out, and the
// tiles, headers and footer of its rows. Idempotent.

class HomeVC;

void registerHomeInterfaceFiles();
// The home screen's views as its interface file holds them; sets its outlets.
void buildHomeVCView(HomeVC& vc);

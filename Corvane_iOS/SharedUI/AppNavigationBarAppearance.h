#pragma once
// The app's navigation-bar look, shared by the tabs' navigation controllers: the "NaviBgColor"
// background, "TextColor" titles and tint, and the separator colour as the bar's bottom line,
// for the standard and the scroll-edge appearance alike.

class UINavigationBar;

void applyAppNavigationBarAppearance(UINavigationBar& bar);

#pragma once
// Small extensions of the kit's types that screens across the app share: the controller on
// top, a shake and an endless spin, text measurement, a wrapping button title, the nib naming
// rule and the text form of a colour. None keeps state of its own. The view, layer and button
// operations run on the main thread; measurement and colour texts on any thread.

#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class UIButton;
class UILabel;
class UIView;
class UIViewController;

// The controller the user sees above `vc`: what it presents, else the visible controller of a
// navigation controller or the selected one of a tab-bar controller, recursively.
std::shared_ptr<UIViewController> topMostViewController(const std::shared_ptr<UIViewController>& vc);

// A rejected-input shake: key-frame "transform.translation.x" -15, 15, -15, 15, -8, 8, -3, 3, 0
// over 0.6 s, linear, under the key "shake" (a second shake replaces the first).
void shake(UIView& view);
// An endless spin: "transform.rotation.z" to 2π every 2 s, cumulative, kept after completion,
// under "rotationAnimation" (removing that key stops it).
void startRotating(UIView& view);

// The width (rounded up) of `text` on one line of `withHeight` in `font`.
double width(const std::string& text, double withHeight, const UIFont& font);
// The height (rounded up) of `text` wrapped at `withWidth` in `font`.
double height(const std::string& text, double withWidth, const UIFont& font);
// The lines the label's text needs at its frame width.
int requiredLineCount(const UILabel& label);

// Lets the title wrap, and the button grow with it.
void enableMultilineTitle(UIButton& button);

// "r/g/b/a" with each component in 0...1 (the colour syntax of mpv options); components above
// 1 are written as 1.0, the shortest text that reads back the same number otherwise.
std::string componentsText(const UIColor& color);
// Reads "r/g/b" (opaque) or "r/g/b/a"; empty pieces are dropped; nullopt for anything else.
std::optional<UIColor> colorFromComponentsText(std::string_view text);

// Views made from a nib of the app: the nib's name is the type's own name unless the type says
// otherwise. A conforming type declares `static constexpr const char* className = "CXAlert";`.
template <class T>
struct NibInstantiatable {
    static std::string nibName() { return T::className; }
};

class UISearchBar;
// Shows a spinner in place of the search icon (on), or brings the icon back (off). Turning it
// on twice adds one spinner; turning it off without one only resets the icon.
void setLoading(UISearchBar& searchBar, bool loading);
// Whether the spinner shows.
bool isLoading(const UISearchBar& searchBar);

class UITableView;
class UICollectionView;
// Edit modes of the lists. Select-all takes every row or item of section 0 (a table without
// multiple selection keeps only the last); the table does not scroll, the collection scrolls
// each item to the horizontal centre. Deselect-all clears what is selected. No delegate calls.
void selectAllRows(UITableView& tableView);
void deselectAllRows(UITableView& tableView, bool animated);
void selectAllItems(UICollectionView& collectionView);
void deselectAllItems(UICollectionView& collectionView, bool animated);

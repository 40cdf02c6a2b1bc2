#pragma once
// SubRip and WebVTT cues written as an ASS script: one style from the subtitle settings, one
// dialogue line per cue. Pure text work, so that it can be tried on any input.

#include "Platform/UIKit/UIColor.h"

#include <string>

class TextScanner;

struct AssCueStyle {
    double fontSize = 0;
    UIColor textColor;
    UIColor backgroundColor;
    bool bold = false;
    bool italic = false;
};

// The script of every cue from the scanner's position on.
std::string assScriptFromCues(TextScanner& scanner, const AssCueStyle& style);

// True when the text holds a cue timing (" --> ").
bool containsCueTiming(const std::string& text);
// True when `text`, after leading control characters and white space, starts with an ASS or
// SSA section heading.
bool looksLikeAssScript(const std::string& text);

// Times as ASS writes them, "H:MM:SS.CC" (centiseconds truncated, negative times as 0, times
// past what libass reads as the last one).
std::string assTime(double seconds);
// A colour as ASS writes it: "&HAABBGGRR&" with AA the transparency.
std::string assColor(const UIColor& color);
// A SubRip/WebVTT cue text as ASS dialogue text: line breaks become "\N"; <i>, <b>, <u> and
// <font color> become override blocks; other tags are dropped; ASS override blocks stay.
std::string assDialogueText(const std::string& cueText);

#pragma once
// The analyser's rules and blacklists (Resources/NameAnalyzer/*.json), read and compiled once
// per process into immutable patterns that every analyser shares read-only.

#include "Platform/Foundation/RegularExpression.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Each rule is kept twice: as written, matched without case, and with its letters lower-cased,
// matched exactly against lower-cased text (the analysis of a whole name, where ICU's caseless
// matching would cost most of the time).
struct NameRule {
    RegularExpression expression;
    RegularExpression lowered;
    int season = 0;  // group numbers; 0 when the rule does not give it
    int episode = 0;
    int episodeEnd = 0;
    int version = 0;
};

struct ResolutionRule {
    RegularExpression expression;
    RegularExpression lowered;
    int height = 0;
    int scan = 0;
    std::string fixed;
};

struct IdRule {
    std::string key;
    bool integer = true;
    RegularExpression expression;
    RegularExpression lowered;
};

struct NameRules {
    // Nothing stands in for a missing or broken rules file: the analyser then finds only
    // "file_name", and loadError says why the rest is missing.
    static const NameRules& shared();

    bool loaded = false;
    std::string loadError;

    size_t maxNameBytes = 512;
    size_t maxPathBytes = 2048;
    size_t maxFolders = 8;
    int64_t firstYear = 1900;
    int64_t lastYear = 2039;
    std::set<int64_t> resolutionHeights;

    std::vector<NameRule> episodeRules;
    std::vector<NameRule> seasonRules;
    std::vector<RegularExpression> yearPatterns, yearPatternsLowered;
    std::vector<ResolutionRule> resolutionRules;
    std::vector<IdRule> idRules;
    std::vector<RegularExpression> seasonFolderPatterns;
    std::vector<RegularExpression> meaninglessNamePatterns;
    std::vector<RegularExpression> specialsFolderPattern;
    std::vector<NameRule> animeEpisodeRules;
    std::vector<RegularExpression> animeBracketEpisode, animeBatch, animeSpecial, animeCreditless, checksum,
        version;
    std::vector<RegularExpression> site, siteLowered;
    // Dates, picture sizes, frame rates, parts and extras: they end a title as release tags do.
    std::vector<RegularExpression> marks, marksLowered;
    // A file name that is a release group's short form or a scrambled hash names nothing.
    std::vector<RegularExpression> scrambledNames;
    // A film's number in its collection ("James_Bond-f21-Casino_Royale"): the title follows it.
    std::vector<RegularExpression> filmNumber, filmNumberLowered;

    // Whole-word alternations of the blacklists.
    std::vector<RegularExpression> strongTags, weakTags, subtitleTags, siteWords;
    std::set<std::string> strongTagWords, weakTagWords, subtitleTagWords;  // lower-cased
    // Strong tags that are also words of titles ("Uncut Gems"): tags only after the title's words.
    std::set<std::string> titleWordTags;  // lower-cased
    // The strong tags lower-cased, matched without case folding against lower-cased text.
    std::vector<RegularExpression> strongTagsLowered;
    // Release tags written in one case only ("iT" is a store, "it" a word).
    std::vector<RegularExpression> exactCaseTags;
    // Languages, editions and countries: dropped from the end of a title, never its only word.
    std::vector<RegularExpression> trailingTags;
    std::set<std::string> genericFolders;                                  // lower-cased
    std::set<std::string> passThroughFolders;  // generic folders inside a video's own (lower-cased)
    std::set<std::string> specialNames;                                    // lower-cased

private:
    NameRules();
    void load();
};

#pragma once
// Text encodings: conversion to and from UTF-8 through iconv, detection
// through uchardet. A conversion either succeeds whole or gives nullopt;
// never a partial string.

#include "Platform/Foundation/Data.h"

#include <optional>
#include <string>
#include <string_view>

enum class StringEncoding {
    ascii,
    utf8,
    utf16,      // byte-order mark honoured; without one, little-endian
    utf16LE,
    utf16BE,
    utf32,
    utf32LE,
    utf32BE,
    isoLatin1,
    isoLatin2,
    windowsCP1250,
    windowsCP1251,
    windowsCP1252,
    windowsCP1253,
    windowsCP1254,
    macOSRoman,
    shiftJIS,
    japaneseEUC,
    iso2022JP,
    gb18030,    // also reads GBK and GB2312 text
    big5,
    big5HKSCS,
    eucKR,
    koi8R,
    windowsCP874,
};

std::optional<std::string> decode(const Data& data, StringEncoding encoding);
// utf16/utf32 output starts with a little-endian byte-order mark.
std::optional<Data> encode(std::string_view text, StringEncoding encoding);

// A byte-order mark first, then valid UTF-8, then uchardet's guess.
// nullopt when nothing fits (e.g. empty or binary data).
std::optional<StringEncoding> detectEncoding(const Data& data);

// Never fails: UTF-8 if valid (a BOM is dropped), else the detected encoding,
// else GB18030, else Latin-1 (which decodes any byte).
std::string stringFromUnknownEncoding(const Data& data, StringEncoding* usedEncoding = nullptr);

bool isValidUTF8(std::string_view text);

// IANA charset names ("UTF-8", "GB18030", "Big5", "windows-1252", ...).
std::string ianaCharsetName(StringEncoding encoding);
// Case-insensitive, aliases accepted ("gbk", "gb2312", "cp936" -> gb18030, "latin1", "utf8").
std::optional<StringEncoding> encodingFromIANACharsetName(std::string_view name);

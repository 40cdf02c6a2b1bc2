/*
 * Wraps a MIME text in a type of its own, with named constants and a hash over the same text that
 * equality compares, so it can key unordered containers.
 */
#pragma once
// MIME types the providers send and read in listings. Any text makes one;
// equal by raw value.

#include <functional>
#include <string>
#include <utility>

struct ContentMIMEType {
    std::string rawValue;

    // Stores the text unchecked and with its case kept: "Text/HTML" isn't equal to html.
    explicit ContentMIMEType(std::string raw) : rawValue(std::move(raw)) {}
    bool operator==(const ContentMIMEType& other) const = default;

    static const ContentMIMEType directory, stream, pdf, zip, rar, sevenZip, flash, epub, javaArchive,
        plainText, csv, html, css, xml, javascript, json, rtf, excel, powerpoint, word, bmp, gif, jpeg, png,
        mp3, mpeg, mpeg4Audio, mpeg4, ogg, aac, avi, wav, quicktime, threeGPP, flv, flashVideo, googleFolder,
        googleDocument, googleSpreadsheet, googlePresentation, googleDrawing, googleAudio, googleVideo;
};

template <> struct std::hash<ContentMIMEType> {
    size_t operator()(const ContentMIMEType& type) const noexcept {
        return std::hash<std::string>()(type.rawValue);
    }
};

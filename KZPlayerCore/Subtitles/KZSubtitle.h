#pragma once
// A subtitle file made searchable: holds the parsed file as a cue source and forwards cue
// lookups to it. The parsed source is handed over under a lock, so a background parse and
// cue lookups on other threads see either no source or the finished one.

#include "KZPlayerCore/Core/URLHelpers.h"
#include "KZPlayerCore/Subtitles/KZSubtitleProtocol.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Platform/Foundation/URL.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class KZSubtitle : public virtual KZSubtitleProtocol {
public:
    // The most a subtitle file may hold to be read, by either engine.
    static constexpr int64_t maximumFileBytes = int64_t(64) << 20;

    KZSubtitle() = default;

    // The parsed file; none until a parse has succeeded. A source set directly is never
    // replaced by enabling a record.
    std::shared_ptr<KZSubtitleProtocol> searchProtocol() const;
    void setSearchProtocol(std::shared_ptr<KZSubtitleProtocol> source);

    // The cues of the parsed file; an empty list before a parse has succeeded.
    void search(double time, CGSize size, SearchCompletion completion) override;

    // Fetches the text of `url` (decoded with `encoding`, else the detected encoding), hands it
    // to the first parser of KZOptions' subHandlers that accepts it and stores the result.
    // Fails with the fetch's error, KZErrorCode::chardetError when the text cannot be decoded
    // or KZErrorCode::unsupportSubtitleFmt when no parser takes it; the earlier source stays
    // then. `userAgent` is not sent: a caller that wants one puts it in `headers`.
    // A file past maximumFileBytes (parsed cues take several times the text) fails with
    // NSURLErrorDataLengthExceedsMaximum naming the bound, before it is read.
    // The completion runs on the URL session's callback queue; the caller keeps the object
    // alive until it has run.
    void parse(const URL& url, const HTTPHeaders& headers, const std::optional<std::string>& userAgent,
               std::optional<StringEncoding> encoding, std::function<void(Status)> completion);

    // The parser step of parse() on a decoded text.
    static Result<std::shared_ptr<KZSubtitleProtocol>> parseText(const std::string& text);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<KZSubtitleProtocol> searchProtocol_;
};

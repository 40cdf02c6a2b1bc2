#pragma once
// One stored video whose last scrape failed, analysed again by its stored name and asked of
// the metadata proxy again: it becomes an episode (of a show already stored, or of the proxy's
// show), a movie, or a plain video on a real no-match. A failed or absent answer leaves it
// failed, so the next rescrape tries it again.
//
// Thread-safety: run by the coordinator's failedVideoScrapeQueue; the proxy completions come
// on the proxy client's queue, the store completions on the store's context.

#include "Corvane_iOS/App/Foundation/CXAsyncOperation.h"
#include "Corvane_iOS/Model/TMDBScrapeResult.h"
#include "Platform/Foundation/UUID.h"

#include <optional>
#include <string>

class FailedVideoScrapperOperation : public CXAsyncOperation {
public:
    FailedVideoScrapperOperation(UUID mediaItemId, std::string fileName, std::string filePath);
    ~FailedVideoScrapperOperation() override;

    // "com.lumora.getFailedVideoScrapperAsyncOperation", one for the class.
    std::shared_ptr<DispatchQueue> lockQueue() const override;
    void main() override;

    const UUID mediaItemId;
    const std::string fileName; // the stored file name without its extension
    const std::string filePath; // the stored realPath

private:
    void rescraped(const std::optional<TMDBScrapeResult>& result);
};

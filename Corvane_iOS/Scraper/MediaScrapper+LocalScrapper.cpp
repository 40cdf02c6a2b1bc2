#include "Corvane_iOS/Scraper/MediaScrapper.h"

// First step: the matching comes with the side-file store.
void MediaScrapper::matchLocalScrapperInfoWithMediaItem(const UUID&) {}

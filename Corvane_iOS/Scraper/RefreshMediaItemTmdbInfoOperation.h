#pragma once
// One stored movie or show season fetched again from the metadata proxy by the TMDB id the
// item holds (never by name), and the fresh record written over the stored one. An item whose
// source is gone or disabled, or that holds no id, is left as it is; so is one for which the
// proxy gives nothing.
//
// Thread-safety: run by the coordinator's refreshMediaItemTmdbInfoQueue (one at a time); the
// proxy completions come on the proxy client's queue.

#include "Corvane_iOS/App/Foundation/CXAsyncOperation.h"
#include "Platform/Foundation/UUID.h"

class RefreshMediaItemTmdbInfoOperation : public CXAsyncOperation {
public:
    explicit RefreshMediaItemTmdbInfoOperation(UUID mediaItemId);
    ~RefreshMediaItemTmdbInfoOperation() override;

    // "com.lumora.refreshTMDBAsyncOperation", one for the class.
    std::shared_ptr<DispatchQueue> lockQueue() const override;
    void main() override;

    const UUID mediaItemId;
};

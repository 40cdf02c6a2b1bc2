#pragma once
// The library's video frames, cached in Caches/Thumbnails, made again once they are gone (the
// Caches folder emptied): every item of a source that shows its frame, having no artwork,
// and whose thumbnail file is missing gets its grab queued on the store's thumbnail queue,
// which announces each tile as its frame arrives. Any thread; returns once the grabs are
// queued (each resolves its file's access first, on the access-URL queue).

class LocalDBManager;

void rebuildMissingThumbnails(LocalDBManager& store);

// The page's loading half: the item and its series, seasons, episodes, collection movies and
// additional parts, one request at a time; the current season, episode and movie; the version
// choice, its row and its menu; the version refreshes of the current episode and movie.
#include "Corvane_iOS/MediaServer/MediaServerItemDetailVC.h"

#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIMenu.h"

namespace {

using Items = std::optional<std::vector<MediaServerItem>>;
using Item = std::optional<MediaServerItem>;

// One request after another: each answer is written on the main queue before the next goes out.
// The group is left on the main queue, after the write, also when the page is gone.
struct SerialLoad {
    // Weak, so a load that is still waiting for a server does not keep a closed page alive.
    std::weak_ptr<MediaServerItemDetailVC> page;
    // Shared, because completions capture copies of this struct and must leave the same group that
    // `run` waits on.
    std::shared_ptr<DispatchGroup> group = DispatchGroup::make();

    // `start` sends the request and hands its completion the write to run on the main queue.
    template <typename Start> void run(Start start) {
        // Entered before `start`, so an answer that arrives at once still finds the group entered.
        // `run` blocks its caller until `finish` has done its step on the main queue, so calling
        // it on the main queue would wait forever. For the same reason `start` must lead to
        // exactly one `finish`: none leaves the wait hanging, two unbalance the group.
        group->enter();
        start();
        group->wait();
    }
    // The main-queue step that ends a request; `write` gets the page when it still exists.
    void finish(std::function<void(MediaServerItemDetailVC&)> write) const {
        // Page and group are captured as copies, since this step may outlive the struct that
        // queued it. Leaving after the write means that the waiting thread sees the new values as
        // soon as it goes on.
        DispatchQueue::main()->async([page = page, group = group, write = std::move(write)] {
            dispatchPrecondition(DispatchPredicate::onQueue(DispatchQueue::main()));
            if (auto self = page.lock()) write(*self);
            group->leave();
        });
    }
    // Runs `read` on the main queue and waits for it.
    void onMain(std::function<void(MediaServerItemDetailVC&)> read) {
        // Since `run` does not return before the step has ended, callers may capture their local
        // variables by reference.
        run([&] { finish(std::move(read)); });
    }
};

// Two missing ids count as equal, so a version without an id matches a chosen version without one.
bool sameId(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a == b; }

} // namespace

// Must run off the main queue, because its requests block until the main queue has written each
// answer. A first load calls reloadUI as answers arrive, so the page fills step by step; a later
// load keeps the current season, episode and movie and does not call reloadUI itself.
void MediaServerItemDetailVC::loadDetail(bool isFirstLoad) {
    SerialLoad load{weakSelf()};
    // What the opener gave the page, read once on the main queue.
    std::optional<MediaServerItem> item;
    std::shared_ptr<MediaServerFileProvider> emby;
    std::shared_ptr<PlexServerFileProvider> plex;
    load.onMain([&](MediaServerItemDetailVC& self) {
        item = self.mediaServerItem;
        emby = self.mediaServerFileProvider;
        // With both providers present Emby wins and `plex` stays null. Everything below may
        // therefore treat the two as exclusive. The local copies also keep the chosen provider
        // alive for the whole load.
        plex = emby ? nullptr : self.plexServerFileProvider;
        ProgressHUD::show();
        if (auto b = self.playBtn.lock()) b->setEnabled(false);
        // A first load starts with no choices and no lists, so the steps below can tell by an
        // unset id that a default is needed.
        if (isFirstLoad) {
            self.mediaServerItemDetail.reset();
            self.currentSeasonId.reset();
            self.currentEpisodeId.reset();
            self.currentMovieId.reset();
            self.seasonsList.clear();
            self.episodesList.clear();
            self.moviesList.clear();
        }
    });
    // Still empty when the page had no item, and also when the page was gone before the step above
    // ran.
    if (!item) return;
    // A reload keeps what is on screen until each answer replaces it; what this load does not
    // ask for again is cleared at its end.
    bool detailAsked = false, seasonsAsked = false, episodesAsked = false, moviesAsked = false;

    if (emby)
        load.run([&] {
            emby->getUserInfo([load](std::optional<EmbyMediaServerUserInfo> user, auto) {
                // A missing user, policy or flag counts as not being an administrator.
                const bool admin = user && user->policy && user->policy->isAdministrator.value_or(false);
                load.finish([admin](MediaServerItemDetailVC& self) { self.isAdministrator = admin; });
            });
        });

    const auto type = item->type;
    if (type == MediaServerItemType::Series || type == MediaServerItemType::Season ||
        type == MediaServerItemType::Episode) {
        // A series is its own key; a season or an episode points to its series. If that id is
        // missing nothing is asked, and the last step clears detail and lists.
        const std::optional<std::string> seriesId = type == MediaServerItemType::Series ? std::optional(item->id) : item->seriesId;
        if (isFirstLoad) {
            bool knowsEpisode = false;
            load.onMain([&](MediaServerItemDetailVC& self) {
                // An opened episode fixes both season and episode, an opened season just the
                // season. That leaves the episode to be found by the next request.
                if (type == MediaServerItemType::Episode) {
                    self.currentSeasonId = item->seasonId;
                    self.currentEpisodeId = item->id;
                } else if (type == MediaServerItemType::Season) {
                    self.currentSeasonId = item->id;
                }
                knowsEpisode = self.currentEpisodeId.has_value();
            });
            if (!knowsEpisode && seriesId) {
                auto next = [load](Item episode) {
                    load.finish([episode](MediaServerItemDetailVC& self) {
                        // With no next episode the ids stay as they are: an opened season remains
                        // chosen, and for an opened series the first season is picked later.
                        if (!episode) return;
                        self.currentSeasonId = episode->seasonId;
                        self.currentEpisodeId = episode->id;
                    });
                };
                load.run([&] {
                    // Plex asks with the opened object's own key: a season's on-deck is its own.
                    if (emby) emby->getSeriesNextUp(*seriesId, [next](Item e, auto) { next(std::move(e)); });
                    else if (plex) plex->getOnDeckItem(item->id, next);
                    else load.finish([](MediaServerItemDetailVC&) {});
                });
            }
        }
        if (seriesId && (emby || plex)) {
            // An empty answer is written too, and the redraw then shows the not-found view.
            auto detailDone = [load, isFirstLoad](Item detail) {
                load.finish([detail, isFirstLoad](MediaServerItemDetailVC& self) {
                    self.mediaServerItemDetail = detail;
                    if (isFirstLoad) self.reloadUI(false);
                });
            };
            detailAsked = true;
            load.run([&] {
                if (emby) emby->getItem(*seriesId, [detailDone](Item d, auto) { detailDone(std::move(d)); });
                else plex->getItemMetadata(*seriesId, detailDone);
            });
            // Filled on the main queue by the seasons answer. Capturing it by reference works
            // because `run` returns after that write, and the code below reads it afterwards.
            std::optional<std::string> seasonId;
            auto seasonsDone = [load, isFirstLoad, &seasonId](Items seasons) {
                load.finish([seasons, isFirstLoad, &seasonId](MediaServerItemDetailVC& self) {
                    self.seasonsList = seasons ? *seasons : std::vector<MediaServerItem>{};
                    if (isFirstLoad) {
                        // The first season is the fallback when neither the opened item nor the
                        // next episode named one. It must be set before `seasonId` is read, or no
                        // episodes would be requested.
                        if (!self.currentSeasonId && !self.seasonsList.empty()) self.currentSeasonId = self.seasonsList.front().id;
                        self.reloadUI(false);
                    }
                    seasonId = self.currentSeasonId;
                });
            };
            seasonsAsked = true;
            load.run([&] {
                if (emby) emby->getSeasons(*seriesId, [seasonsDone](Items s, auto) { seasonsDone(std::move(s)); });
                else plex->getChildren(*seriesId, seasonsDone);
            });
            if (seasonId) {
                auto episodesDone = [load, isFirstLoad, seasonId](Items episodes) {
                    load.finish([episodes, isFirstLoad, seasonId](MediaServerItemDetailVC& self) {
                        // A season chosen meanwhile brings its own episodes.
                        if (self.currentSeasonId != seasonId) return;
                        self.episodesList = episodes ? *episodes : std::vector<MediaServerItem>{};
                        if (isFirstLoad) self.reloadUI(false);
                    });
                };
                // Marks that the episodes were asked for, not that they were written. If the
                // answer is dropped because another season was chosen, the last step still leaves
                // that season's episodes alone.
                episodesAsked = true;
                load.run([&] {
                    // Emby takes the series and the season; for Plex the season's own id is
                    // enough, as episodes are its children.
                    if (emby) emby->getEpisodes(*seriesId, seasonId, [episodesDone](Items e, auto) { episodesDone(std::move(e)); });
                    else plex->getChildren(*seasonId, episodesDone);
                });
            }
        }
    } else if (type == MediaServerItemType::PlexMovieCollection) {
        if (plex) {
            // Set together, as both requests follow. Without a Plex provider neither flag is set,
            // and the last step empties the detail and the movies.
            detailAsked = moviesAsked = true;
            load.run([&] {
                plex->getItemMetadata(item->id, [load, isFirstLoad](Item detail) {
                    load.finish([detail, isFirstLoad](MediaServerItemDetailVC& self) {
                        self.mediaServerItemDetail = detail;
                        if (isFirstLoad) self.reloadUI(false);
                    });
                });
            });
            load.run([&] {
                plex->getCollectionChildren(item->id, [load, isFirstLoad](Items movies) {
                    load.finish([movies, isFirstLoad](MediaServerItemDetailVC& self) {
                        self.moviesList = movies ? *movies : std::vector<MediaServerItem>{};
                        if (isFirstLoad) self.reloadUI(false);
                    });
                });
            });
        }
    } else if (emby || plex) {
        // The order matters: the version list first, because the default is picked from it, then
        // the default, then the redraw, whose duration and stream texts depend on the chosen
        // version.
        auto itemStep = [isFirstLoad](MediaServerItemDetailVC& self, const Item& detail) {
            self.mediaServerItemDetail = detail;
            self.mediaServerMediaSourceList = detail ? detail->mediaSources : std::vector<MediaServerMediaSource>{};
            self.selectDefaultMediaSource();
            if (isFirstLoad) self.reloadUI(false);
        };
        detailAsked = true;
        const std::string id = item->id;
        load.run([&] {
            if (plex) {
                plex->getItemMetadata(id, [load, itemStep](Item detail) {
                    load.finish([itemStep, detail](MediaServerItemDetailVC& self) { itemStep(self, detail); });
                });
                return;
            }
            // Two parts or more bring a second request inside the same `run`; a count of 1 or a
            // missing one goes straight to the item step. `emby` is captured because the second
            // request is sent from this answer.
            emby->getItem(id, [load, itemStep, emby, id](Item detail, auto) {
                if (detail && detail->partCount.value_or(0) > 1) {
                    // The group stays entered until the parts and the item step are written.
                    emby->getAdditionalParts(id, [load, itemStep, detail](Items parts, auto) {
                        load.finish([itemStep, detail, parts](MediaServerItemDetailVC& self) {
                            // Written before the item step, so that the redraw it asks for already
                            // finds the additional parts.
                            self.additionalPartsItems = parts ? *parts : std::vector<MediaServerItem>{};
                            itemStep(self, detail);
                        });
                    });
                    return;
                }
                load.finish([itemStep, detail](MediaServerItemDetailVC& self) { itemStep(self, detail); });
            });
        });
    }

    // Runs after all answers are written. For an opened film just `detailAsked` is set, so its
    // detail stays while seasons, episodes and movies are emptied. The play button, disabled at
    // the start, is enabled again here whatever the answers were.
    load.onMain([&](MediaServerItemDetailVC& self) {
        if (!detailAsked) self.mediaServerItemDetail.reset();
        if (!seasonsAsked) self.seasonsList.clear();
        if (!episodesAsked) self.episodesList.clear();
        if (!moviesAsked) self.moviesList.clear();
        ProgressHUD::dismiss();
        if (auto b = self.playBtn.lock()) b->setEnabled(true);
    });
}

// ---- Versions ------------------------------------------------------------------------------

void MediaServerItemDetailVC::selectDefaultMediaSource() {
    // Keeps the user's version across a refresh as long as its id is still offered. With "b"
    // chosen, a list of a and b keeps b, a list of a and c falls back to a, and an empty list
    // leaves no version.
    dispatchPrecondition(DispatchPredicate::onQueue(DispatchQueue::main()));
    const bool kept = selectedMediaSource &&
                      std::any_of(mediaServerMediaSourceList.begin(), mediaServerMediaSourceList.end(),
                                  [&](const auto& s) { return sameId(s.id, selectedMediaSource->id); });
    if (!kept) {
        if (mediaServerMediaSourceList.empty()) selectedMediaSource.reset();
        else selectedMediaSource = mediaServerMediaSourceList.front();
    }
    auto weak = weakSelf();
    // Queued, so the caller completes its own writes first. In the first load's item step this
    // lands ahead of the redraw, which is queued after it.
    DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->updateMediaSourceView();
    });
}

void MediaServerItemDetailVC::updateMediaSourceView() {
    // One version is no choice: the row appears from two versions on and with one chosen, while
    // the button is dimmed and disabled below two.
    const bool several = mediaServerMediaSourceList.size() >= 2;
    if (auto row = mediaSourceView.lock()) row->setHidden(!(selectedMediaSource && several));
    if (auto button = mediaSourceBtn.lock()) {
        if (selectedMediaSource && several) button->setTitle(selectedMediaSource->name.value_or(""), UIControlState::normal);
        button->setEnabled(several);
        button->setAlpha(several ? 1.0 : 0.5);
    }
    updateMediaSourceMenu();
    // The stream section depends on the chosen version, so the sections are rebuilt along with the
    // row. Without force, a selected cell allows the batch path.
    buildDetailSections(false);
    if (isViewLoaded()) view()->setNeedsLayout();
}

// Builds the menu anew from the current list and choice. With fewer than two versions the old menu
// is left in place, on a button that updateMediaSourceView has disabled.
void MediaServerItemDetailVC::updateMediaSourceMenu() {
    auto button = mediaSourceBtn.lock();
    if (!button || mediaServerMediaSourceList.size() < 2) return;
    std::vector<std::shared_ptr<UIAction>> actions;
    auto weak = weakSelf();
    for (const auto& source : mediaServerMediaSourceList) {
        // The action holds its own copy of the version, so it does not depend on the list, which a
        // refresh may replace while the menu is open.
        auto action = UIAction::make(source.name.value_or(""), {}, 0, [weak, source](UIAction&) {
            auto self = weak.lock();
            if (!self) return;
            self->selectedMediaSource = source;
            if (auto b = self->mediaSourceBtn.lock()) b->setTitle(source.name.value_or(""), UIControlState::normal);
            self->reloadUI(false);
            // The check mark is set when an action is built, so the menu is built again to move it
            // to the new choice.
            self->updateMediaSourceMenu();
        });
        action->state = selectedMediaSource && sameId(source.id, selectedMediaSource->id) ? UIAction::State::on
                                                                                         : UIAction::State::off;
        actions.push_back(action);
    }
    button->menu = UIMenu::make("", std::move(actions));
    // Makes a plain tap open the menu, where a long press would otherwise be needed.
    button->showsMenuAsPrimaryAction = true;
}

// Fetches the full episode for its versions. Called from fillHeader on the main queue, where
// `runningLoads_` is also counted down. Without a provider it returns before counting, so the
// number is not left too high.
void MediaServerItemDetailVC::loadEpisodeSources(const MediaServerItem& episode) {
    auto emby = mediaServerFileProvider;
    auto plex = emby ? nullptr : plexServerFileProvider;
    if (!emby && !plex) return;
    auto weak = weakSelf();
    // Copied, because `episode` belongs to the caller and may be gone when the answer arrives.
    const std::string id = episode.id;
    ++runningLoads_;
    // An answer for an episode tapped before may arrive after the one for the episode tapped
    // now: it counts only while its episode is still the current one.
    auto apply = [weak, id](Item full) {
        DispatchQueue::main()->async([weak, id, full] {
            auto self = weak.lock();
            if (!self) return;
            // Counted down before the id is compared, so an answer for an episode left behind
            // still ends its own load.
            --self->runningLoads_;
            if (self->currentEpisodeId != id) return;
            // An empty answer clears the versions, and selectDefaultMediaSource then drops the
            // chosen one too.
            self->mediaServerMediaSourceList = full ? full->mediaSources : std::vector<MediaServerMediaSource>{};
            self->selectDefaultMediaSource();
        });
    };
    DispatchQueue::global(DispatchQueue::QoS::defaultQoS)->async([emby, plex, id, apply] {
        if (emby) emby->getItem(id, [apply](Item full, auto) { apply(std::move(full)); });
        else plex->getItemMetadata(id, apply);
    });
}

// The counterpart for a movie picked in a collection, used with Plex alone. Unlike the episode's
// answer, an empty one changes nothing but the count. The id is captured as a copy: the caller
// passes a reference into `moviesList`, whose entry is overwritten below.
void MediaServerItemDetailVC::loadMovieSources(const std::string& movieId) {
    auto plex = plexServerFileProvider;
    if (!plex || mediaServerFileProvider) return;
    auto weak = weakSelf();
    ++runningLoads_;
    plex->getItemMetadata(movieId, [weak, movieId](Item full) {
        DispatchQueue::main()->async([weak, movieId, full] {
            auto self = weak.lock();
            if (!self) return;
            --self->runningLoads_;
            // Replaced by its id, and only while it is still the selected movie: after a reload
            // the position it had may hold another movie.
            if (!full || self->currentMovieId != movieId) return;
            self->mediaServerMediaSourceList = full->mediaSources;
            for (auto& movie : self->moviesList)
                if (movie.id == movieId) {
                    // The full entry takes the place of the listed one, so the next redraw draws
                    // the header from it.
                    movie = *full;
                    break;
                }
            self->selectDefaultMediaSource();
        });
    });
}

// The type is read when the queued step runs, not at the call. A series and a collection open
// their own menus, a film or video downloads the current version, and other types or a page
// without detail do nothing.
void MediaServerItemDetailVC::showDownloadOptions() {
    auto weak = weakSelf();
    DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self || !self->mediaServerItemDetail) return;
        const auto type = self->mediaServerItemDetail->type;
        if (type == MediaServerItemType::Series) self->showEpisodeDownloadMenu();
        else if (type == MediaServerItemType::Movie || type == MediaServerItemType::Video) self->downloadCurrentVersion();
        else if (type == MediaServerItemType::PlexMovieCollection) self->showCollectionDownloadMenu();
    });
}

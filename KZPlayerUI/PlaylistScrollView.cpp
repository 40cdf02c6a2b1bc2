/*
 * Builds a lazy row of cards from the view model's playlist and lets a tap switch the entry. The
 * body reads the list and the current index through the context, and the card builder captures
 * both, so the outlines and tap handlers of one evaluation agree. A tap goes through selectItem,
 * which writes the index in the view model; the change handler on that index then scrolls the new
 * card into place. The view keeps no selection of its own.
 */
#include "KZPlayerUI/PlaylistScrollView.h"

#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerUI/KZAsyncImage.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "Platform/Declarative/LazyScroll.h"
#include "Platform/Declarative/Shapes.h"
#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"

#include <limits>

// Tapping the current card returns early, so it gives no haptic and does not stop the playback.
// For another card the layer, if there is one, is stopped before the index is set, so whatever
// reacts to the new index finds the old playback already told to stop.
void PlaylistScrollView::selectItem(int index) const {
    if (index == playerViewModel->currentPlayListItemIndex.get()) return;
    UIImpactFeedbackGenerator generator(UIImpactFeedbackGenerator::FeedbackStyle::medium);
    generator.prepare();
    generator.impactOccurred();
    if (auto layer = playerCoordinator->playerLayer()) layer->stop();
    // Whoever follows the index loads the entry.
    playerViewModel->currentPlayListItemIndex.set(index);
    playerCoordinator->setMaskShow(false, true);
}

AnyView PlaylistScrollView::body(ViewContext& context) const {
    // Kept across re-evaluation: the scroll view it drives is the same one.
    auto proxy = context.state(std::make_shared<ScrollViewProxy>()).get();
    // Shared, not copied: the card builder is copied with the layout wherever the view goes,
    // and a copy of a long playlist each time would grow with it.
    auto items = std::make_shared<const KZPlayerViewModel::ListItems>(context.read(playerViewModel->playlistItems));
    int current = context.read(playerViewModel->currentPlayListItemIndex);
    // Asked once for the list, not per card: when true, each card is 20 points taller (180 instead
    // of the default 160), even one without an episode line, so the cards keep one height.
    bool secondLine = playerViewModel->hasSeasonEpisodeInfo();
    const double infinity = std::numeric_limits<double>::infinity();

    // The card builder is used after this call returns, so it captures a copy of the view. The
    // copy shares the view model and coordinator through its pointers.
    PlaylistScrollView self = *this;
    LazyHStackLayout layout;
    layout.count = int(items->size());
    layout.itemWidth = itemWidth;
    layout.spacing = listSpacing;
    layout.horizontalPadding = 16;
    layout.proxy = proxy;
    // Centred when the strip comes on screen.
    layout.initialIndex = current;
    layout.item = [self, items, current, secondLine, infinity](int i) {
        // There is no range check here: i has to stay below layout.count, which was taken from
        // this same list.
        const auto& item = (*items)[size_t(i)];
        // Compared by position, so an item that occurs twice in the list is outlined once.
        AnyView outline = i == current
                              ? StrokedRoundedRectangle(12, colorFromHex("2BFF00").withAlphaComponent(0.6), 1.2)
                                    .accessibilityIdentifier("playlistCurrentOutline")
                              : EmptyView();
        std::vector<AnyView> parts{
            AnyView(KZAsyncImage(item->listItemThumbnail()).resizable())
                .frame(self.itemWidth, self.imageHeight)
                .clipShape(12)
                .overlay(outline),
            Text(item->listItemTitle())
                .lineLimit(1)
                .font(UIFont::systemFont(self.titleFontSize))
                .foregroundColor(UIColor::white())
                .frame(FrameSpec().widthRange(std::nullopt, infinity).aligned(Alignment::leading()))
                .padding({0, 3, 0, 0})
                .accessibilityIdentifier("playlistTitle:" + std::to_string(i)),
        };
        if (auto info = item->listItemSeasonEpisode())
            parts.push_back(Text(info->displayText())
                                .lineLimit(1)
                                .font(UIFont::systemFont(self.subtTitleFontSize, UIFont::Weight::medium))
                                .foregroundColor(UIColor::secondaryLabel())
                                .frame(FrameSpec().widthRange(std::nullopt, infinity).aligned(Alignment::leading()))
                                .padding({0, 3, 0, 0})
                                .accessibilityIdentifier("playlistEpisode:" + std::to_string(i)));
        return Button(VStack(std::move(parts), HorizontalAlignment::center, 5), [self, i] { self.selectItem(i); })
            .frame(self.itemWidth, self.itemHeight + (secondLine ? 20 : 0))
            .accessibilityIdentifier("playlistCard:" + std::to_string(i));
    };
    return LazyHScrollView(std::move(layout))
        .accessibilityIdentifier("playlistStrip")
        .onChange(current, [proxy, current] {
            // The initial index covers the first display; later changes, by a tap or from
            // elsewhere, are animated here. The 0.5 anchors the card at the middle of the strip.
            withAnimation(Animation::easeInOut(0.25), [&] { proxy->scrollTo(current, 0.5); });
        });
}

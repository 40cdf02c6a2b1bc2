/*
 * Builds the overlay of controls over the video and the actions behind its buttons. The body first
 * reads the lock flag and returns either a small panel for unlocking or the full set of rows:
 * status bar, top bar, centre row and control bar, wrapped in two popovers. The actions change the
 * coordinator, the model, the layer or the window's scene; values read through the context bring
 * the body round again. For state that isn't published, a press raises a local counter to get the
 * same effect.
 */
#include "KZPlayerUI/VideoControllerView.h"

#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerUI/ButtonStyles.h"
#include "KZPlayerUI/ConnectivityMonitor.h"
#include "KZPlayerUI/ContentMode+Extension.h"
#include "KZPlayerUI/ControlBarView.h"
#include "KZPlayerUI/CustomPopover.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/ResourceBundle.h"
#include "KZPlayerUI/ShimmerModifier.h"
#include "KZPlayerUI/SkipSettingsView.h"
#include "KZPlayerUI/StatusBarView.h"
#include "KZPlayerUI/SubtitleSettingsView.h"
#include "KZPlayerUI/TimeSilderView.h"
#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <cstdio>

namespace {

using CoordinatorPtr = std::shared_ptr<PlayerLayerCoordinatorView::Coordinator>;

// A white system symbol in a fixed frame. An unknown name gives an image view without an image, so
// the button around it keeps its size.
AnyView symbol(const std::string& name, double width, double height) {
    auto image = UIImage::systemImage(name);
    return Image(image ? image->withTintColor(UIColor::white()) : nullptr, true)
        .frame(width, height)
        .accessibilityIdentifier("symbol:" + name);
}

// Like symbol(), but from the module's own resources and without a tint, so the file's colours
// show.
AnyView moduleImage(const std::string& name, double side) {
    auto path = ResourceBundle::shared().imagePath(name);
    return Image(path ? UIImage::fromResourceFile(*path) : nullptr, true).frame(side, side).accessibilityIdentifier("image:" + name);
}

// Made on first use and shared by the plain buttons of the overlay, which therefore all have the
// same 48 by 42 box.
std::shared_ptr<const ButtonStyle> clearStyle() {
    static const auto style = std::make_shared<const ClearButtonStyle>(CGSize{48, 42});
    return style;
}

// Both overlays build their status bar here, so that the connectivity monitor is in its
// environment either way.
AnyView statusBar(const CoordinatorPtr& coordinator, const std::shared_ptr<KZPlayerViewModel>& model) {
    return AnyView(StatusBarView{coordinator, model}).environmentObject(ConnectivityMonitor::shared());
}

} // namespace

AnyView lockButtonImage() {
    bool current = UIDevice::current().isSystemVersionAtLeast(17);
    return symbol(current ? "lock.circle.dotted" : "lock", 24, 24);
}

// The lock flag goes last: it is the one body() reads to swap overlays, and by then the popup menu
// is already marked as closed.
void lockScreen(const CoordinatorPtr& coordinator) {
    coordinator->setMaskShow(true, true);
    coordinator->isPopupMenuShow = false;
    coordinator->isLocked.set(true);
}

// Returns loose rows, not a finished stack, so that body() sets their spacing and bottom inset.
// The leading spacer pushes the button and its hint to the bottom.
std::vector<AnyView> lockedOverlay(const CoordinatorPtr& coordinator) {
    return {
        Spacer(),
        Button(symbol("lock.fill", 18, 22), [coordinator] { coordinator->isLocked.set(false); },
               std::make_shared<BlurButtonStyle>(CGSize{48, 42}))
            .accessibilityIdentifier("unlockButton"),
        VStack({Text(ResourceBundle::localized("Screen Locked")).font(UIFont::systemFont(12)).foregroundColor(UIColor::white()),
                ShimmerModifier::apply(Text(ResourceBundle::localized("Tap to unlock"))
                                           .font(UIFont::systemFont(9, UIFont::Weight::light))
                                           .foregroundColor(colorFromHex("7B7B7B")))
                    .accessibilityIdentifier("unlockHint")},
               HorizontalAlignment::center, 8),
    };
}

// Only records the wish in the model. The two flags are written together so that exactly one is
// true afterwards; setting just one could leave both requests standing.
void toggleOrientation(const std::shared_ptr<KZPlayerViewModel>& model) {
    if (model->isLandscapeUIMode.get()) {
        model->manuallyChangeToPortrait.set(true);
        model->manuallyChangeToLandscape.set(false);
    } else {
        model->manuallyChangeToPortrait.set(false);
        model->manuallyChangeToLandscape.set(true);
    }
}

// Shows the mode as it is when the body runs, which is why a press has to cause another run.
AnyView contentModeImage(const CoordinatorPtr& coordinator) {
    return moduleImage(ContentMode{coordinator->contentMode()}.imageName(), 24);
}

void switchContentMode(const CoordinatorPtr& coordinator) {
    // Without a layer the mode stays as it is, yet the message below still appears and names the
    // current mode.
    if (coordinator->playerLayer()) coordinator->setContentMode(ContentMode{coordinator->contentMode()}.next());
    // Read back: the message names the mode the engine took.
    coordinator->showOSD(OSDMessage{OSDMessageType::pureText, ContentMode{coordinator->contentMode()}.title()}, true);
}

// The scene of the screen's window when its host can show it full screen (the desktop's).
std::shared_ptr<UIWindowScene> fullScreenCapableScene() {
    // Null when there is no key window, when it has no scene or when the scene has no full screen
    // handler; body() then leaves the button out.
    auto window = UIApplication::shared().keyWindow();
    auto scene = window ? window->windowScene() : nullptr;
    return scene && scene->fullScreenHandler ? scene : nullptr;
}

// The layer is looked up at the press, not when the button is built, so the switch acts on
// whichever layer the coordinator has by then.
void togglePictureInPicture(const CoordinatorPtr& coordinator) {
    if (auto layer = coordinator->playerLayer()) layer->setIsPipActive(!layer->isPipActive().get());
}

// The caller's own action wins and the environment's is only the fallback, so never both run. With
// neither set the call does nothing.
void VideoControllerView::close(const std::function<void()>& dismissAction, const EnvironmentValues& environment) {
    if (dismissAction)
        dismissAction();
    else if (environment.dismiss)
        environment.dismiss();
}

AnyView VideoControllerView::body(ViewContext& context) const {
    const EnvironmentValues& environment = context.environment();
    bool portrait = StatusBarView::isPortraitLayout(environment);
    UIUserInterfaceIdiom idiom = deviceTypeOf(environment);
    bool pad = idiom == UIUserInterfaceIdiom::pad;
    bool portraitPhone = portrait && idiom == UIUserInterfaceIdiom::phone;
    // Read through the context, so locking and unlocking run the body again and swap the overlays.
    bool locked = context.read(playerCoordinator->isLocked);
    auto coordinator = playerCoordinator;
    auto model = playerViewModel;

    // Leaves before any of the normal rows are built: while locked, the unlock button is the only
    // button this function offers.
    if (locked) {
        std::vector<AnyView> panel = lockedOverlay(coordinator);
        // The panel stands 48 points above the thin progress line, or 48 + 48 = 96 on a phone held
        // upright.
        return VStack({statusBar(coordinator, model),
                       VStack(std::move(panel), HorizontalAlignment::center, 6)
                           .padding({0, 0, 48 + (portraitPhone ? 48.0 : 0.0), 0})
                           .accessibilityIdentifier("unlockPanel"),
                       AnyView(MinimalSlider{coordinator->timeModel})})
            .padding({0, 24, 0, 24})
            .accessibilityIdentifier("lockedOverlay");
    }

    bool showPlaylist = context.read(playerCoordinator->showPlaylistScrollView);
    // These two reads only tie the body to the flags; the popovers at the end reach them through
    // bindings.
    context.read(playerCoordinator->showAdvancedSubtitleSettings);
    context.read(playerCoordinator->showSkipSettings);
    auto layer = playerCoordinator->playerLayer();
    bool pip = layer && layer->isPipPossible().get();
    // The overlay fills the window, so its width is the window's: 700 points and more is the
    // regular width.
    bool wide = environment.horizontalSizeClass == UIUserInterfaceSizeClass::regular;
    // The side inset shared by the close button and the centre row, which keeps their left edges
    // in line.
    const double inset = pad ? 48 : 6;
    // Copies for the close button, whose action outlives this call. It gets an environment holding
    // nothing but the dismiss function, the one entry close() looks at.
    auto dismissAction = this->dismissAction;
    auto dismiss = environment.dismiss;
    EnvironmentValues closeEnvironment;
    closeEnvironment.dismiss = dismiss;

    // The engine's mode is not published: a press also redraws the overlay for the new image.
    auto contentModePresses = context.state(0);
    std::vector<AnyView> rightGroup{
        Button(contentModeImage(coordinator),
               [coordinator, contentModePresses] {
                   // The mode must change before the counter does, so that the run the counter
                   // causes picks up the new image. The count itself is never shown.
                   switchContentMode(coordinator);
                   contentModePresses.set(contentModePresses.get() + 1);
               },
               clearStyle())
            .accessibilityIdentifier("contentModeButton"),
    };
    // The window's full screen is not published either: a press redraws the overlay.
    auto fullScreenPresses = context.state(0);
    if (auto scene = fullScreenCapableScene()) {
        // Held weakly, so the button does not keep a closed window's scene alive; if it is gone,
        // the press merely raises the counter.
        std::weak_ptr<UIWindowScene> weakScene = scene;
        rightGroup.push_back(
            Button(symbol(scene->isFullScreen() ? "arrow.down.right.and.arrow.up.left" : "arrow.up.left.and.arrow.down.right",
                          20, 20),
                   [weakScene, fullScreenPresses] {
                       // Asks the scene for its state at the press instead of using the one the
                       // icon was built with, as full screen may have changed in between.
                       if (auto scene = weakScene.lock()) scene->setFullScreen(!scene->isFullScreen());
                       fullScreenPresses.set(fullScreenPresses.get() + 1);
                   },
                   clearStyle())
                .accessibilityIdentifier("fullScreenButton"));
    }
    if (pip)
        rightGroup.push_back(Button(symbol("pip.enter", 24, 20), [coordinator] { togglePictureInPicture(coordinator); },
                                    clearStyle())
                                 .accessibilityIdentifier("pipButton"));
    // The insets wrap the button and the group, so that each keeps its own box.
    AnyView topBar = HStack({ZStack({Button(symbol("xmark", 18, 18),
                                            [dismissAction, closeEnvironment] { close(dismissAction, closeEnvironment); },
                                            clearStyle())
                                         .accessibilityIdentifier("closeButton")})
                                 .padding({0, inset, 0, 0}),
                             Spacer(),
                             ZStack({HStack(std::move(rightGroup), VerticalAlignment::center, portraitPhone ? 10 : 16)
                                         .accessibilityIdentifier("topRightGroup")})
                                 .padding({0, 0, 0, pad ? 48.0 : portraitPhone ? 0.0 : 6.0})})
                         .accessibilityIdentifier("topBar");

    // From top to bottom. The spacer here and the one named lowerSpace share the free height,
    // which holds the centre row between the top bar and the control bar.
    std::vector<AnyView> rows{statusBar(coordinator, model), topBar, Spacer()};
    // The lock and rotate buttons make way for the playlist strip while it is open.
    if (!showPlaylist)
        rows.push_back(HStack({Button(lockButtonImage(), [coordinator] { lockScreen(coordinator); }, clearStyle())
                                   .accessibilityIdentifier("lockButton"),
                               Spacer(),
                               Button(moduleImage("switch_landscape", 24), [model] { toggleOrientation(model); }, clearStyle())
                                   .accessibilityIdentifier("rotateButton")})
                           .padding({0, inset, 0, inset})
                           .id("centreRow")
                           .accessibilityIdentifier("centreRow"));
    // Named, so that the rows below keep their views (and move) when the centre row goes.
    rows.push_back(Spacer().id("lowerSpace"));
    // An upright phone gets no side inset even at regular width; otherwise regular width gives 42
    // and compact 0.
    double barSide = portraitPhone ? 0 : wide ? 42 : 0;
    // Upright layouts and pads leave 40 points below the bar, others 6. A phone on its side at
    // regular width thus gets 42 at the sides and 6 below.
    double barBottom = portrait ? 40 : pad ? 40 : 6;
    rows.push_back(
        AnyView(ControlBarView(focusableView, coordinator, model)).padding({0, barSide, barBottom, barSide}).id("controlBar"));

    // Given to both popovers as their last argument; it takes the control mask down.
    auto hide = [coordinator] { coordinator->setIsMaskShow(false); };
    // The centre row, the time line and the strip move together when the strip opens or closes.
    AnyView normal = VStack(std::move(rows))
                         .animation(Animation::easeInOut(0.25), showPlaylist)
                         .accessibilityIdentifier("normalOverlay");
    // Each call wraps the overlay built so far, so the second popover encloses the first and both
    // hang on their own flag. The settings views are passed as functions that own the coordinator,
    // not as finished views.
    normal = customPopover(normal, Binding<bool>::to(coordinator->showAdvancedSubtitleSettings),
                           [coordinator] { return AnyView(SubtitleSettingsView(coordinator)); }, hide);
    normal = customPopover(normal, Binding<bool>::to(coordinator->showSkipSettings),
                           [coordinator] { return AnyView(SkipSettingsView{coordinator}); }, hide);
    auto focus = focusableView;
    // The handler only prints; it changes neither the focus nor the overlay.
    return normal.onChange(focus.get(), [] { std::printf("new focus...\n"); });
}

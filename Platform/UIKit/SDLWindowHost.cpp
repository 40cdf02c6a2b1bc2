#include "Platform/UIKit/SDLWindowHost.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/NSItemProvider.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/CAVideoPicture.h"
#include "Platform/UIKit/Internal/DesktopScale.h"
#include "Platform/UIKit/Internal/LayerRenderer.h"
#include "Platform/UIKit/Internal/UIImageImpl.h"
#include "Platform/UIKit/SceneCanvas.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationMain.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

struct SDLWindowHost::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureW = 0, textureH = 0;
    // Video pictures go to the renderer as YUV textures, one per picture on screen.
    struct VideoTexture {
        SDL_Texture* texture = nullptr;
        Uint32 format = 0;
        int width = 0, height = 0;
    };
    std::vector<VideoTexture> videoTextures;
    std::vector<layerrenderer::VideoPlacement> placements;
    std::vector<SDL_Rect> covered;  // per placement: the part the tree drew over
    Uint32 wakeEvent = 0;
    // SDL's offscreen and dummy drivers cannot block for events: their SDL_WaitEventTimeout
    // polls every millisecond. They bring no input either, so the host sleeps on the main
    // queue instead and only collects what SDL has (a quit) when it wakes.
    bool waitsOnMainQueue = false;
    std::shared_ptr<UIWindowScene> scene;
    std::shared_ptr<UIWindow> touchWindow;
    bool running = false;
    // Set by what the tree cannot show: window events, input (it may change what is drawn
    // before the digest sees it, e.g. a press held), a new window size.
    bool dirty = true;
    bool mouseDown = false;
    // Where the held button last was: a release the window never heard happened there.
    CGPoint lastDragPoint;
    // The pinch made so far by control + wheel.
    double pinchScale = 1;
    // The files of a drop in progress: SDL names them one by one between its begin and its
    // end, and they make one drop together.
    std::vector<std::string> droppedFiles;
    bool dropOpen = false;
    size_t frames = 0;
    // The window's picture, redrawn where it changed and sent to the texture where it was
    // redrawn. While video pictures are on screen, frames are drawn whole into the texture
    // instead (the pictures are composed around the tree's pixels there) and the canvas is
    // drawn whole again afterwards.
    std::unique_ptr<SceneCanvas> canvas;
    bool videoShown = false;
    bool canvasStale = true;
    // What the last whole frame showed.
    uint64_t drawnDigest = 0;
    uint64_t drawnGeneration = 0;
    bool sdlStarted = false;
    std::string sizeDefaultsKey;
    // Maximised by the user: its size then is the display's, not one the user gave it.
    bool maximized = false;
    bool openedMaximized = false;
    // The main screen's size before the window became it, given back when the window goes.
    std::optional<CGSize> screenBefore;
    // The desktop's pixels per point (GDK_SCALE, Xft.dpi): SDL's window units are the display's
    // pixels on X, which the window turns into points and back.
    double desktopScale = 1;

    ~Impl() {
        MainLoop::setWakeHandler(nullptr);
        if (screenBefore) UIScreen::main()->setBounds(*screenBefore);
        if (texture) SDL_DestroyTexture(texture);
        for (auto& v : videoTextures)
            if (v.texture) SDL_DestroyTexture(v.texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        // The scene may outlive the window; its handler must not reach a destroyed one.
        if (scene) scene->fullScreenHandler = nullptr;
        if (window) SDL_DestroyWindow(window);
        if (sdlStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    CGSize pointSize() const {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        return {double(w) / desktopScale, double(h) / desktopScale};
    }

    double pixelScale() const {
        int w = 0, h = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(window, &w, &h);
        SDL_GetRendererOutputSize(renderer, &pw, &ph);
        return desktopScale * (w > 0 ? std::max(1.0, double(pw) / w) : 1.0);
    }

    // A place in SDL's window units, in points.
    CGPoint at(int x, int y) const { return {x / desktopScale, y / desktopScale}; }

    // Draws a frame when something changed; false when nothing did.
    bool draw() {
        double scale = pixelScale();
        CGSize size = scene->size();
        int w = std::max(1, int(std::lround(size.width * scale))), h = std::max(1, int(std::lround(size.height * scale)));
        const bool newTexture = !texture || w != textureW || h != textureH;
        if (newTexture) {
            if (texture) SDL_DestroyTexture(texture);
            texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
            textureW = w, textureH = h;
            canvasStale = true;
        }
        if (!videoShown) {
            if (!canvas) canvas = std::make_unique<SceneCanvas>(scene);
            placements.clear();
            SceneCanvas::Frame frame;
            {
                std::optional<layerrenderer::VideoCollector> collector;
                if (scene->drawsVideoPictures) collector.emplace(placements);
                frame = canvas->update(scale, canvasStale || dirty);
            }
            canvasStale = false;
            if (!frame.drawn()) return false;
            if (placements.empty()) {
                cairo_surface_t* s = canvas->surface();
                const unsigned char* data = cairo_image_surface_get_data(s);
                const int stride = cairo_image_surface_get_stride(s);
                for (const CGRect& r : frame.damage) {
                    SDL_Rect area{int(r.minX()), int(r.minY()), int(r.width()), int(r.height())};
                    SDL_UpdateTexture(texture, &area, data + size_t(area.y) * size_t(stride) + size_t(area.x) * 4, stride);
                }
                SDL_RenderClear(renderer);
                SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
                SDL_RenderCopy(renderer, texture, nullptr, nullptr);
                SDL_RenderPresent(renderer);
                ++frames;
                dirty = false;
                return true;
            }
            // A video picture came on screen: this frame and those while it stays are drawn whole,
            // each compared with what this one shows.
            videoShown = true;
            drawnDigest = scene->layoutAndDigest();
            drawnGeneration = CALayer::displayGeneration();
        } else {
            const uint64_t digest = scene->layoutAndDigest();
            const uint64_t generation = CALayer::displayGeneration();
            const bool changed = digest != drawnDigest || generation != drawnGeneration;
            drawnDigest = digest, drawnGeneration = generation;
            if (!dirty && !newTexture && !scene->animatesOnScreen() && !changed) return false;
        }
        drawWhole(scale, w, h);
        videoShown = !placementsDrawn.empty();
        placementsDrawn.clear();
        canvasStale = true;
        return true;
    }

    // What drawWhole left to the host in its last frame.
    std::vector<layerrenderer::VideoPlacement> placementsDrawn;

    void drawWhole(double scale, int w, int h) {
        // The tree draws straight into the texture's pixels: no picture of the window is made
        // and copied per frame. Where the texture cannot be locked, a drawn image is uploaded.
        void* pixels = nullptr;
        int pitch = 0;
        placements.clear();
        if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
            cairo_surface_t* s = cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels),
                                                                     CAIRO_FORMAT_ARGB32, w, h, pitch);
            cairo_t* cr = cairo_create(s);
            {
                std::optional<layerrenderer::VideoCollector> collector;
                if (scene->drawsVideoPictures) collector.emplace(placements);
                scene->render(cr, scale);
            }
            cairo_destroy(cr);
            cairo_surface_flush(s);
            cairo_surface_destroy(s);
            covered.clear();
            for (const auto& placed : placements)
                covered.push_back(straightenAlpha(static_cast<uint8_t*>(pixels), pitch, placed));
            SDL_UnlockTexture(texture);
        } else {
            auto image = scene->renderImage(scale);
            cairo_surface_t* s = image->impl().surface;
            SDL_UpdateTexture(texture, nullptr, cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s));
        }
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        int outputW = 0, outputH = 0;
        SDL_GetRendererOutputSize(renderer, &outputW, &outputH);
        if (placements.empty() || outputW != w || outputH != h) {
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        } else {
            // The pictures are opaque and fill their rectangles: only what lies outside them is
            // copied under them (the software renderer's every pass over the window costs
            // milliseconds a frame).
            for (const SDL_Rect& area : outsidePictures(w, h))
                SDL_RenderCopy(renderer, texture, &area, &area);
        }
        if (!placements.empty()) {
            // The pictures, then what the tree drew over their rectangles (left clear where
            // nothing covers them) blended on top.
            for (size_t i = 0; i < placements.size(); ++i)
                if (!drawPicture(i)) {
                    // What the tree left there (clear), as where no picture is.
                    const SDL_Rect area{placements[i].x, placements[i].y, placements[i].width, placements[i].height};
                    SDL_RenderCopy(renderer, texture, &area, &area);
                }
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
            for (size_t i = 0; i < placements.size(); ++i) {
                const auto& placed = placements[i];
                // Without a locked texture nothing was scanned: the whole rectangle is blended.
                SDL_Rect area = i < covered.size() ? covered[i] : SDL_Rect{placed.x, placed.y, placed.width, placed.height};
                if (area.w > 0 && area.h > 0) SDL_RenderCopy(renderer, texture, &area, &area);
            }
            placementsDrawn = placements;
            placements.clear();  // the pictures' planes are not kept past the frame
            covered.clear();
        }
        SDL_RenderPresent(renderer);
        ++frames;
        dirty = false;
    }

    // The parts of a w x h window that no picture of this frame covers.
    std::vector<SDL_Rect> outsidePictures(int w, int h) const {
        std::vector<SDL_Rect> parts{{0, 0, w, h}}, next;
        for (const auto& placed : placements) {
            const SDL_Rect cut{placed.x, placed.y, placed.width, placed.height};
            next.clear();
            for (const SDL_Rect& r : parts) {
                SDL_Rect common;
                if (!SDL_IntersectRect(&r, &cut, &common)) {
                    next.push_back(r);
                    continue;
                }
                // Above, below, then left and right of the cut within its rows.
                if (common.y > r.y) next.push_back({r.x, r.y, r.w, common.y - r.y});
                if (common.y + common.h < r.y + r.h)
                    next.push_back({r.x, common.y + common.h, r.w, r.y + r.h - common.y - common.h});
                if (common.x > r.x) next.push_back({r.x, common.y, common.x - r.x, common.h});
                if (common.x + common.w < r.x + r.w)
                    next.push_back({common.x + common.w, common.y, r.x + r.w - common.x - common.w, common.h});
            }
            parts.swap(next);
        }
        return parts;
    }

    // Cairo leaves colours premultiplied; SDL blends straight alpha. Only the pixels over a
    // picture are blended, so only those are turned. Gives the part of the picture's rectangle
    // that the tree drew anything over (empty where nothing covers it): blending a whole
    // picture's rectangle of clear pixels cost the software renderer milliseconds a frame.
    static SDL_Rect straightenAlpha(uint8_t* pixels, int pitch, const layerrenderer::VideoPlacement& placed) {
        int left = placed.width, right = -1, top = -1, bottom = -1;
        for (int y = placed.y; y < placed.y + placed.height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * pitch) + placed.x;
            int first = -1, last = -1;
            for (int x = 0; x < placed.width;) {
                // Runs of clear pixels are the common case: eight at a time.
                if (x + 8 <= placed.width) {
                    uint32_t any = 0;
                    for (int k = 0; k < 8; ++k) any |= row[x + k];
                    if ((any >> 24) == 0) {
                        x += 8;
                        continue;
                    }
                }
                uint32_t p = row[x];
                unsigned a = p >> 24;
                if (a != 0) {
                    if (first < 0) first = x;
                    last = x;
                }
                if (a != 0 && a != 255) {
                    auto straight = [a](uint32_t c) { return std::min(255u, (c * 255u + a / 2) / a); };
                    row[x] = (a << 24) | (straight((p >> 16) & 0xFF) << 16) | (straight((p >> 8) & 0xFF) << 8) |
                             straight(p & 0xFF);
                }
                ++x;
            }
            if (first < 0) continue;
            left = std::min(left, first), right = std::max(right, last);
            if (top < 0) top = y;
            bottom = y;
        }
        if (top < 0) return {placed.x, placed.y, 0, 0};
        return {placed.x + left, top, right - left + 1, bottom - top + 1};
    }

    // Whether the renderer makes textures of this layout (natively, or SDL converts them).
    bool takesVideo(Uint32 format) const {
        SDL_Texture* probe = renderer ? SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, 2, 2) : nullptr;
        if (probe) SDL_DestroyTexture(probe);
        return probe != nullptr;
    }

    static Uint32 textureFormat(CAVideoPicture::Layout layout) {
        return layout == CAVideoPicture::Layout::nv12 ? SDL_PIXELFORMAT_NV12 : SDL_PIXELFORMAT_IYUV;
    }

    bool drawPicture(size_t index) {
        const auto& placed = placements[index];
        const CAVideoPicture& picture = *placed.picture;
        if (videoTextures.size() <= index) videoTextures.resize(index + 1);
        VideoTexture& v = videoTextures[index];
        Uint32 format = textureFormat(picture.layout);
        if (!v.texture || v.format != format || v.width != picture.width || v.height != picture.height) {
            if (v.texture) SDL_DestroyTexture(v.texture);
            v = {SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, picture.width, picture.height),
                 format, picture.width, picture.height};
            if (!v.texture) return false;
        }
        // The renderer converts with the mode set when the planes arrive.
        SDL_YUV_CONVERSION_MODE mode = picture.fullRange                                   ? SDL_YUV_CONVERSION_JPEG
                                       : picture.matrix == CAVideoPicture::Matrix::bt601 ? SDL_YUV_CONVERSION_BT601
                                                                                         : SDL_YUV_CONVERSION_BT709;
        SDL_SetYUVConversionMode(mode);
        int uploaded = picture.layout == CAVideoPicture::Layout::nv12
                           ? SDL_UpdateNVTexture(v.texture, nullptr, picture.planes[0], picture.strides[0],
                                                 picture.planes[1], picture.strides[1])
                           : SDL_UpdateYUVTexture(v.texture, nullptr, picture.planes[0], picture.strides[0],
                                                  picture.planes[1], picture.strides[1], picture.planes[2],
                                                  picture.strides[2]);
        if (uploaded != 0) return false;
        SDL_Rect source{int(std::lround(placed.sourceX)), int(std::lround(placed.sourceY)),
                        std::max(1, int(std::lround(placed.sourceW))), std::max(1, int(std::lround(placed.sourceH)))};
        source.w = std::min(source.w, picture.width - source.x);
        source.h = std::min(source.h, picture.height - source.y);
        SDL_Rect target{placed.x, placed.y, placed.width, placed.height};
        return SDL_RenderCopy(renderer, v.texture, &source, &target) == 0;
    }

    // A minimised or hidden window is the app in the background; shown or restored, it comes
    // back to the foreground. Focus alone changes nothing: an unfocused desktop window is still
    // on screen and running.
    void windowStateChanged(Uint8 event) {
        switch (event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            UIApplicationTransition(UIApplicationState::background);
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            // Only a way back from the background: the first showing of the window leaves the
            // launch's own move to active alone.
            if (UIApplication::shared().applicationState == UIApplicationState::background)
                UIApplicationTransition(UIApplicationState::active);
            break;
        default:
            break;
        }
    }

    // The size the user gave the window, and whether it is maximised: a maximised window keeps
    // the size it had before, to come back to it.
    void rememberSize() {
        if (sizeDefaultsKey.empty()) return;
        PropertyListValue::Dictionary stored;
        if (auto earlier = UserDefaults::standard()->dictionary(sizeDefaultsKey)) stored = *earlier;
        if (!maximized) {
            CGSize size = pointSize();
            stored["width"] = PropertyListValue(int64_t(size.width));
            stored["height"] = PropertyListValue(int64_t(size.height));
        }
        stored["maximized"] = PropertyListValue(maximized);
        UserDefaults::standard()->set(stored, sizeDefaultsKey);
    }

    void touch(UITouch::Phase phase, CGPoint p) {
        lastDragPoint = p;
        if (phase == UITouch::Phase::began) touchWindow = scene->windowForTouch(p);
        if (touchWindow) touchWindow->sendTouch(phase, p);
        if (phase == UITouch::Phase::ended) touchWindow.reset();
    }

    void endLostPress() {
        if (!mouseDown) return;
        mouseDown = false;
        touch(UITouch::Phase::ended, lastDragPoint);
    }

    // The pointer with no button held: the window under it hears it, the others lose it.
    void hover(CGPoint p) {
        auto under = scene->windowForTouch(p);
        for (auto& w : scene->windows())
            if (w != under) w->sendPointerExit();
        if (under) under->sendPointerMove(p);
    }

    static UIKey keyOf(const SDL_KeyboardEvent& e) {
        UIKey k;
        switch (e.keysym.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: k.code = UIKey::Code::returnKey; break;
        case SDLK_ESCAPE: k.code = UIKey::Code::escape; break;
        case SDLK_TAB: k.code = UIKey::Code::tab; break;
        case SDLK_BACKSPACE: k.code = UIKey::Code::backspace; break;
        case SDLK_DELETE: k.code = UIKey::Code::deleteForward; break;
        case SDLK_LEFT: k.code = UIKey::Code::left; break;
        case SDLK_RIGHT: k.code = UIKey::Code::right; break;
        case SDLK_UP: k.code = UIKey::Code::up; break;
        case SDLK_DOWN: k.code = UIKey::Code::down; break;
        case SDLK_SPACE: k.code = UIKey::Code::space; break;
        default:
            k.code = UIKey::Code::other;
            // A printable key's own character, unshifted (SDL's codes of those are it); the
            // others that commands name, by their input.
            if (e.keysym.sym > ' ' && e.keysym.sym < 127) k.characters = std::string(1, char(e.keysym.sym));
            else if (e.keysym.sym == SDLK_HOME) k.characters = UIKeyInputHome;
            else if (e.keysym.sym == SDLK_END) k.characters = UIKeyInputEnd;
            else if (e.keysym.sym >= SDLK_F1 && e.keysym.sym <= SDLK_F12)
                k.characters = "UIKeyInputF" + std::to_string(e.keysym.sym - SDLK_F1 + 1);
            break;
        }
        k.shift = e.keysym.mod & KMOD_SHIFT;
        k.control = e.keysym.mod & KMOD_CTRL;
        k.alt = e.keysym.mod & KMOD_ALT;
        k.command = e.keysym.mod & KMOD_GUI;
        return k;
    }

    void deliverDrop() {
        auto files = std::move(droppedFiles);
        droppedFiles.clear();
        if (files.empty()) return;
        std::vector<std::shared_ptr<NSItemProvider>> providers;
        for (auto& file : files) providers.push_back(NSItemProvider::forFileURL(URL::fileURLWithPath(file)));
        // A drop carries no position: it lands where the pointer is.
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        CGPoint p = at(x, y);
        if (auto w = scene->windowForTouch(p)) w->sendDrop(p, providers);
    }

    void handle(const SDL_Event& e) {
        switch (e.type) {
        case SDL_QUIT: running = false; break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_MAXIMIZED || e.window.event == SDL_WINDOWEVENT_RESTORED) {
                bool now = e.window.event == SDL_WINDOWEVENT_MAXIMIZED;
                // A restore from the minimised state says nothing of maximising.
                if (now || maximized) {
                    maximized = now;
                    rememberSize();
                }
            }
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // The window manager may take the window out of full screen on its own.
                bool fullScreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                scene->fullScreenDidChange(fullScreen);
                // First the screen: what lays out for the new size reads the window's share of it.
                UIScreen::main()->setBounds(pointSize());
                scene->setSize(pointSize());
                // The display's size is no size the user gave the window.
                if (!fullScreen) rememberSize();
            }
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
                for (auto& w : scene->windows()) w->sendPointerExit();
            }
            if (e.window.windowID == SDL_GetWindowID(window)) windowStateChanged(e.window.event);
            dirty = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                endLostPress();
                mouseDown = true;
                touch(UITouch::Phase::began, at(e.button.x, e.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            // Motion without the button is no drag, whatever came before: a press whose release
            // the window never heard (let go outside it, or while the window manager held the
            // pointer) ended where the button last was.
            if (mouseDown && !(e.motion.state & SDL_BUTTON_LMASK)) endLostPress();
            if (mouseDown) touch(UITouch::Phase::moved, at(e.motion.x, e.motion.y));
            else hover(at(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown) {
                mouseDown = false;
                touch(UITouch::Phase::ended, at(e.button.x, e.button.y));
            } else if (e.button.button == SDL_BUTTON_RIGHT && !mouseDown) {
                CGPoint p = at(e.button.x, e.button.y);
                if (auto w = scene->windowForTouch(p)) w->sendSecondaryClick(p);
            }
            break;
        case SDL_MOUSEWHEEL: {
            // Where the pointer was when the wheel turned.
            CGPoint p = at(e.wheel.mouseX, e.wheel.mouseY);
            if (SDL_GetModState() & KMOD_CTRL) {
                // Control + wheel is the desktop's pinch: a tenth larger or smaller per notch, the
                // notches adding up for as long as control is held, as fingers spreading would.
                pinchScale *= e.wheel.y > 0 ? 1.1 : 1 / 1.1;
                if (auto w = scene->windowForTouch(p)) w->sendMagnify(p, pinchScale);
                break;
            }
            // One wheel notch scrolls about three lines; with shift held a plain wheel scrolls sideways.
            CGPoint delta{-e.wheel.preciseX * 40, -e.wheel.preciseY * 40};
            if ((SDL_GetModState() & KMOD_SHIFT) && delta.x == 0) delta = {delta.y, 0};
            if (auto w = scene->windowForTouch(p)) w->sendScroll(p, delta);
            break;
        }
        case SDL_KEYUP:
            if (e.key.keysym.sym == SDLK_LCTRL || e.key.keysym.sym == SDLK_RCTRL) {
                // Letting go of control lifts the fingers.
                pinchScale = 1;
                UIPinchGestureRecognizer::endMagnify();
            }
            break;
        case SDL_KEYDOWN: {
            UIKey k = keyOf(e.key);
            // Keys that type (the space bar, letters, digits) come as text (SDL_TEXTINPUT) into
            // text input; elsewhere, and with Ctrl, Alt or the logo key held, they are keys.
            auto first = UIResponder::currentFirstResponder();
            const bool typing = k.code == UIKey::Code::space || k.characters.size() == 1;
            const bool typesText = typing && first && first->isTextInput() && !k.control && !k.alt && !k.command;
            const bool known = k.code != UIKey::Code::other || !k.characters.empty();
            if (known && !typesText) {
                if (auto w = UIApplication::shared().keyWindow()) w->sendKey(k);
            }
            break;
        }
        case SDL_DROPBEGIN:
            dropOpen = true;
            droppedFiles.clear();
            break;
        case SDL_DROPFILE:
            droppedFiles.push_back(e.drop.file);
            SDL_free(e.drop.file);
            // Without a begin (older SDL) each file is a drop of its own.
            if (!dropOpen) deliverDrop();
            break;
        case SDL_DROPCOMPLETE:
            dropOpen = false;
            deliverDrop();
            break;
        case SDL_DROPTEXT:
            // Only files are taken; the text is SDL's to free all the same.
            SDL_free(e.drop.file);
            break;
        case SDL_TEXTINPUT:
            if (auto w = UIApplication::shared().keyWindow()) w->sendText(e.text.text);
            break;
        default: break;
        }
        if (e.type != SDL_MOUSEMOTION || mouseDown) dirty = true;
    }
};

SDLWindowHost::SDLWindowHost() : impl_(std::make_unique<Impl>()) {}
SDLWindowHost::~SDLWindowHost() = default;

const std::shared_ptr<UIWindowScene>& SDLWindowHost::scene() const { return impl_->scene; }
size_t SDLWindowHost::framesDrawn() const { return impl_->frames; }

std::shared_ptr<UIImage> SDLWindowHost::screenshot() const {
    int w = 0, h = 0;
    if (!impl_->renderer || SDL_GetRendererOutputSize(impl_->renderer, &w, &h) != 0 || w <= 0 || h <= 0)
        return nullptr;
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    if (SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4) != 0)
        return nullptr;
    return UIImage::fromBGRA(pixels.data(), w, h, w * 4, impl_->pixelScale());
}
bool SDLWindowHost::openedMaximized() const { return impl_->openedMaximized; }

unsigned SDLWindowHost::windowID() const {
    return impl_->window ? SDL_GetWindowID(impl_->window) : 0;
}

namespace {

// The size stored under `key`, when it holds a usable one.
std::optional<CGSize> storedSize(const std::string& key) {
    if (key.empty()) return std::nullopt;
    auto stored = UserDefaults::standard()->dictionary(key);
    if (!stored) return std::nullopt;
    auto dimension = [&](const char* name) -> double {
        auto it = stored->find(name);
        auto value = it == stored->end() ? std::nullopt : it->second.doubleValue();
        return value && std::isfinite(*value) ? *value : 0;
    };
    CGSize size{dimension("width"), dimension("height")};
    if (size.width < 1 || size.height < 1) return std::nullopt;
    return size;
}

bool storedMaximized(const std::string& key) {
    if (key.empty()) return false;
    auto stored = UserDefaults::standard()->dictionary(key);
    if (!stored) return false;
    auto it = stored->find("maximized");
    return it != stored->end() && it->second.boolValue().value_or(false);
}

// The usable area of a display beside its panels; none on an offscreen canvas, which has no
// display edge to respect.
std::optional<CGRect> usableBounds(int display) {
    const char* driver = SDL_GetCurrentVideoDriver();
    SDL_Rect usable{};
    if (!driver || std::string(driver) == "offscreen" || display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0 ||
        usable.w <= 0 || usable.h <= 0)
        return std::nullopt;
    return CGRect{double(usable.x), double(usable.y), double(usable.w), double(usable.h)};
}

} // namespace

CGRect SDLWindowHost::placement(CGSize wanted, CGRect usable, UIEdgeInsets frame) {
    const double roomW = usable.width() - frame.left - frame.right;
    const double roomH = usable.height() - frame.top - frame.bottom;
    CGSize size{std::min(std::max(wanted.width, minimumSize.width), std::max(roomW, minimumSize.width)),
                std::min(std::max(wanted.height, minimumSize.height), std::max(roomH, minimumSize.height))};
    // Centred in the room left by the frame; where even the minimum does not fit, its top left
    // corner (and the title bar) stays on the display.
    double x = usable.minX() + frame.left + std::max(0.0, (roomW - size.width) / 2);
    double y = usable.minY() + frame.top + std::max(0.0, (roomH - size.height) / 2);
    return {x, y, size.width, size.height};
}

Status SDLWindowHost::open(const std::string& title, CGSize requested, const std::string& sizeDefaultsKey) {
    auto notAvailable = [](const std::string& what) {
        return NSError("UIKitErrorDomain", 1, {{NSLocalizedDescriptionKey, what + ": " + SDL_GetError()}});
    };
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    bool noDisplay = (!display || !*display) && (!wayland || !*wayland);
    if ((!driver || !*driver) && noDisplay) {
        NSLog("[SDLWindowHost] no display found: drawing offscreen (SDL_VIDEODRIVER=offscreen)");
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (driver && *driver) return notAvailable("SDL video");
        NSLog(std::string("[SDLWindowHost] the display cannot be used (") + SDL_GetError() +
              "): drawing offscreen");
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return notAvailable("SDL video");
    }
    impl_->sdlStarted = true;
    impl_->sizeDefaultsKey = sizeDefaultsKey;
    const char* videoDriver = SDL_GetCurrentVideoDriver();
    const double d = impl_->desktopScale = desktopScale(videoDriver ? videoDriver : "");
    // Sizes and places below are in points; SDL takes the display's units.
    auto pointsOf = [d](std::optional<CGRect> r) -> std::optional<CGRect> {
        if (!r) return r;
        return CGRect{r->minX() / d, r->minY() / d, r->width() / d, r->height() / d};
    };
    auto units = [d](double points) { return int(std::lround(points * d)); };
    CGSize wanted = storedSize(sizeDefaultsKey).value_or(requested);
    CGSize size{std::max(wanted.width, minimumSize.width), std::max(wanted.height, minimumSize.height)};
    if (auto usable = pointsOf(usableBounds(0))) size = placement(wanted, *usable, {}).size;
    impl_->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, units(size.width),
                                     units(size.height), SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!impl_->window) return notAvailable("SDL window");
    SDL_SetWindowMinimumSize(impl_->window, units(minimumSize.width), units(minimumSize.height));
    // Inside the display it opened on, its title bar and frame included (known once shown).
    if (auto usable = pointsOf(usableBounds(SDL_GetWindowDisplayIndex(impl_->window)))) {
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(impl_->window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
        CGRect place = placement(wanted, *usable, {top / d, left / d, bottom / d, right / d});
        SDL_SetWindowSize(impl_->window, units(place.width()), units(place.height()));
        SDL_SetWindowPosition(impl_->window, units(place.minX()), units(place.minY()));
    }
    // Closed maximised, it opens maximised, and un-maximising gives back the size before.
    if (storedMaximized(sizeDefaultsKey)) {
        impl_->maximized = impl_->openedMaximized = true;
        SDL_MaximizeWindow(impl_->window);
    }
    impl_->renderer = SDL_CreateRenderer(impl_->window, -1, 0);
    if (!impl_->renderer) impl_->renderer = SDL_CreateRenderer(impl_->window, -1, SDL_RENDERER_SOFTWARE);
    if (!impl_->renderer) return notAvailable("SDL renderer");
    // Making the renderer may re-create the window (hidden, then shown again). Those events
    // describe the window's birth, not the user hiding it: they must not send the app to the
    // background.
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_WINDOWEVENT);
    impl_->wakeEvent = SDL_RegisterEvents(1);
    impl_->waitsOnMainQueue =
        videoDriver && (std::string(videoDriver) == "offscreen" || std::string(videoDriver) == "dummy");
    Uint32 wake = impl_->wakeEvent;
    if (!impl_->waitsOnMainQueue)
        MainLoop::setWakeHandler([wake] {
            SDL_Event e{};
            e.type = wake;
            SDL_PushEvent(&e);
        });
    SDL_StartTextInput();

    // The window is the app's whole screen, as a tablet app's is: layouts that size themselves
    // by the window's share of the screen see all of it, at the window's size.
    impl_->screenBefore = UIScreen::main()->bounds().size;
    UIScreen::main()->setBounds(impl_->pointSize());
    impl_->scene = UIWindowScene::make(impl_->pointSize(), impl_->pixelScale());
    impl_->scene->idiom = UIUserInterfaceIdiom::pad;
    // Only where both layouts are taken: a view does not know which one its next picture has.
    impl_->scene->drawsVideoPictures = impl_->takesVideo(SDL_PIXELFORMAT_NV12) && impl_->takesVideo(SDL_PIXELFORMAT_IYUV);
    // Full screen on the window's own display, at the display's mode (no mode switch); the size
    // change arrives as a window event.
    SDL_Window* sdlWindow = impl_->window;
    impl_->scene->fullScreenHandler = [sdlWindow](bool fullScreen) {
        return SDL_SetWindowFullscreen(sdlWindow, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
    };
    // No resizeHandler: like a large screen's resizable app window, the desktop window keeps the
    // shape the user gave it, and a screen asking for another orientation is told it cannot turn.
    UIApplication::shared().connect(impl_->scene);
    impl_->running = true;
    return std::nullopt;
}

bool SDLWindowHost::runOnce(double maxWait) {
    Impl& d = *impl_;
    if (!d.running) return false;
    // Sleep until input, due main work, or the next frame of a running animation.
    double wait = maxWait;
    if (d.scene && d.scene->animatesOnScreen()) wait = std::min(wait, 1.0 / 60);
    if (auto next = MainLoop::nextTimerDate()) wait = std::min(wait, std::max(0.0, *next - Clock::currentTime()));
    SDL_Event e;
    if (d.waitsOnMainQueue) MainLoop::waitForWork(wait);
    else if (SDL_WaitEventTimeout(&e, std::max(1, int(wait * 1000))) && e.type != d.wakeEvent) d.handle(e);
    while (SDL_PollEvent(&e))
        if (e.type != d.wakeEvent) d.handle(e);
    MainLoop::drain();
    if (!d.running) return false;
    // Draw only what changed: main work that changes nothing visible (a timer, a progress
    // report of something off screen) costs a layout check and a look over the tree, not a
    // frame; a row that changed redraws the row.
    d.draw();
    return d.running;
}

void SDLWindowHost::run() {
    // LUMORA_EXIT_AFTER=<seconds> closes the window by itself (smoke runs without a user).
    double exitAt = 0;
    if (const char* s = std::getenv("LUMORA_EXIT_AFTER")) exitAt = Clock::currentTime() + std::atof(s);
    while (runOnce(0.5)) {
        if (exitAt > 0 && Clock::currentTime() >= exitAt) stop();
    }
}

void SDLWindowHost::stop() { impl_->running = false; }

void SDLWindowHost::raise() {
    if (!impl_->window) return;
    if (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(impl_->window);
    SDL_RaiseWindow(impl_->window);
}

// The local page reader and the web view over it: what the licences page is made of, links
// found where they are drawn, new-window links through the delegate, other links opened, and
// addresses that are not local files refused.

#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/WebKit/WKWebView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using Kind = HTMLBlock::Kind;

// Sets the code alone; the other fields, shift among them, keep their defaults.
UIKey key(UIKey::Code code) {
    UIKey k;
    k.code = code;
    return k;
}

TEST(HTMLDocument, ReadsTheBlocksAndSpansOfALocalPage) {
    const auto page = HTMLDocument::parse(R"(<!DOCTYPE html><html><head><title>Licences &amp; notices</title>
<style>h1 { color: red }</style><script>document.write("<h1>not shown</h1>")</script></head>
<body><h1>Third&#x2D;party   software</h1>
<p>This build links
   <b>FFmpeg</b> and <a href="https://ffmpeg.org/" target="_blank">its <i>site</i></a>.<br>Second line&nbsp;here</p>
<!-- <p>a comment</p> -->
<ul><li>one</li><li>two<ol><li>inner</li></ol></li></ul>
<pre>
  Copyright (c) 2000
    indented &lt;line&gt;
</pre><h3>&#169; &bogus; end</h3></body></html>)");

    EXPECT_EQ(page.title, "Licences & notices");
    // One heading, one paragraph, three list items, the preformatted text and the last heading
    // make seven; the style, the script and the comment add none. This is an ASSERT because the
    // indexes below rely on it.
    ASSERT_EQ(page.blocks.size(), 7u);
    EXPECT_EQ(page.blocks[0].kind, Kind::heading1);
    EXPECT_EQ(page.blocks[0].text, "Third-party software");

    const auto& paragraph = page.blocks[1];
    // The source's line breaks and indentation collapse to single spaces, the br tag becomes a
    // newline, and the non-breaking space survives as its own character.
    EXPECT_EQ(paragraph.text, "This build links FFmpeg and its site.\nSecond line\u00a0here");
    // Finds the span covering the first byte of the first occurrence of piece. A piece the text
    // lacks gives npos, which lies past the end of any span here, so the answer is null as well.
    auto spanOf = [&](const std::string& piece) -> const HTMLSpan* {
        const size_t at = paragraph.text.find(piece);
        for (const auto& span : paragraph.spans)
            if (span.location <= at && at < span.location + span.length) return &span;
        return nullptr;
    };
    ASSERT_TRUE(spanOf("FFmpeg"));
    EXPECT_TRUE(spanOf("FFmpeg")->bold);
    EXPECT_TRUE(spanOf("FFmpeg")->link.empty());
    ASSERT_TRUE(spanOf("site"));
    EXPECT_TRUE(spanOf("site")->italic);
    EXPECT_EQ(spanOf("site")->link, "https://ffmpeg.org/");
    EXPECT_EQ(spanOf("site")->target, "_blank");
    EXPECT_EQ(spanOf("its")->link, "https://ffmpeg.org/");
    // This takes it that unstyled text has spans of its own, with an empty link, since the result
    // is dereferenced directly.
    EXPECT_TRUE(spanOf("links")->link.empty());
    // The searched piece begins with the space, so it is the space's span that is tested, not the
    // one of the word after it.
    EXPECT_TRUE(spanOf(" its")->link.empty()) << "the space before a link is not underlined with it";

    EXPECT_EQ(page.blocks[2].kind, Kind::listItem);
    EXPECT_EQ(page.blocks[2].text, "one");
    EXPECT_EQ(page.blocks[2].marker, "•");
    EXPECT_EQ(page.blocks[3].text, "two");
    EXPECT_EQ(page.blocks[4].text, "inner");
    // The inner ordered list counts from 1 on its own, whatever its place in the outer list, and
    // its depth includes the list around it.
    EXPECT_EQ(page.blocks[4].marker, "1.");
    EXPECT_EQ(page.blocks[4].listDepth, 2);

    EXPECT_EQ(page.blocks[5].kind, Kind::preformatted);
    // The newline right after the pre tag and the one before its end are dropped, while the
    // indentation of both lines is kept.
    EXPECT_EQ(page.blocks[5].text, "  Copyright (c) 2000\n    indented <line>");
    // A numeric entity is decoded; an unknown named one stays in the text as written.
    EXPECT_EQ(page.blocks[6].text, "\u00a9 &bogus; end");
}

TEST(HTMLDocument, BrokenMarkupGivesItsTextAndNeverMore) {
    // Markup paired with the text expected from it. In the last case a zero character number turns
    // into the replacement character, while a number beyond Unicode and one without digits stay as
    // written.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain text only", "plain text only"},
        {"<p>cut off <b>bold", "cut off bold"},
        {"<p>a <unknown x=1>kept</unknown> text", "a kept text"},
        {"<p>unterminated <a href='x", "unterminated"},
        {"<script>never ends", ""},
        {"<p>&#0; &#xFFFFFFFF; &#;</p>", "\ufffd &#xFFFFFFFF; &#;"},
    };
    for (const auto& [html, text] : cases) {
        const auto page = HTMLDocument::parse(html);
        std::string all;
        // The bar between blocks makes text wrongly split in two differ from the same text in one
        // block. An empty page gives an empty string.
        for (const auto& block : page.blocks) all += (all.empty() ? "" : "|") + block.text;
        EXPECT_EQ(all, text) << html;
    }
}

// Shows a web view of 390 by 600 in a headless window and collects in opened the addresses passed
// to the application, so that no test starts a real browser. Pages are written to a temporary
// folder that TearDown removes.
class WebView : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folder.
        folder = fs::temp_directory_path() / ("lumora-webkit-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        UIApplication::shared().openURLHandler = [this](const URL& url) {
            opened.push_back(url.absoluteString());
            return true;
        };
        web = std::make_shared<WKWebView>(CGRect{0, 0, 390, 600});
        host.window()->addSubview(web);
        host.drain();
    }
    void TearDown() override {
        // The application object is shared and outlives the fixture, and the handler captures
        // this, so it must be taken out before the fixture is destroyed.
        UIApplication::shared().openURLHandler = nullptr;
        fs::remove_all(folder);
    }
    URL write(const std::string& name, const std::string& html) {
        std::ofstream(folder / name) << html;
        return URL::fileURLWithPath((folder / name).string());
    }
    // The centre of the first glyph of `piece` in block `block`, in the view's coordinates,
    // found by probing the view's own link lookup along the block's first line.
    std::optional<CGPoint> pointOnLink(double fromY, double toY) {
        // Scans rows from the top and each row from the left in steps of 2, so the first hit lies
        // near the left end of the topmost link in the range. Asking linkAt keeps the tests free
        // of font measurements, which differ between machines.
        for (double y = fromY; y < toY; y += 2)
            for (double x = 0; x < 390; x += 2)
                if (web->linkAt({x, y})) return CGPoint{x, y};
        return std::nullopt;
    }

    // Notes each address it is asked about and keeps the view it made, so that a test can look at
    // that view afterwards.
    struct Delegate : WKUIDelegate {
        std::vector<std::string> asked;
        bool scriptsMayOpen = false;
        std::shared_ptr<WKWebView> made;
        std::shared_ptr<WKWebView> createWebView(WKWebView& from, const WKWebViewConfiguration& configuration,
                                                 const WKNavigationAction& action, const WKWindowFeatures&) override {
            asked.push_back(action.request.url->absoluteString());
            scriptsMayOpen = configuration.preferences.javaScriptCanOpenWindowsAutomatically;
            made = std::make_shared<WKWebView>(from.frame(), configuration);
            return made;
        }
    };

    HeadlessHost host{CGSize{390, 844}, 1, UIEdgeInsets{}};
    fs::path folder;
    std::vector<std::string> opened;
    std::shared_ptr<WKWebView> web;
};

TEST_F(WebView, ATapOnALinkOpensItAndANewWindowLinkGoesToTheDelegate) {
    const URL page = write("page.html", "<h1>Licences</h1><p>Read <a href='other.html'>the local notice</a>.</p>"
                                        "<p>no link here at all</p>"
                                        "<p><a href='https://example.org/x' target='_blank'>a new window</a></p>");
    write("other.html", "<p>other page</p>");
    ASSERT_TRUE(web->load(URLRequest(page)));
    host.drain();
    ASSERT_GT(web->contentSize().height, 0);

    // Each paragraph's line is found by probing; the plain paragraph between has no link.
    auto first = pointOnLink(0, 120);
    ASSERT_TRUE(first);
    // The view sits at the window's origin and has not scrolled, so a point found in the view is
    // the same point in the window.
    host.tap({first->x, first->y});
    host.drain();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], URL::fileURLWithPath((folder / "other.html").string()).absoluteString())
        << "a relative link is resolved against the page";

    auto delegate = std::make_shared<Delegate>();
    // The view keeps only a weak pointer; the local variable is what keeps the delegate alive
    // through the tap.
    web->uiDelegate = delegate;
    // Starting 30 below the first hit passes over the first link's line, so the next hit is the
    // link that asks for a new window.
    auto second = pointOnLink(first->y + 30, 300);
    ASSERT_TRUE(second);
    host.tap({second->x, second->y});
    host.drain();
    ASSERT_EQ(delegate->asked, std::vector<std::string>{"https://example.org/x"});
    EXPECT_EQ(opened.size(), 1u) << "a new-window link does not open the browser";
    ASSERT_TRUE(delegate->made);
    // The new view was told to load the https address, but load accepts files only and leaves the
    // address unset.
    EXPECT_FALSE(delegate->made->url()) << "a page that is not local stays empty in the new view";

    host.tap({380, 590});
    host.drain();
    EXPECT_EQ(opened.size(), 1u) << "a tap beside the text opens nothing";
}

TEST_F(WebView, OnlyReadableLocalFilesLoad) {
    const URL page = write("page.html", "<p>shown</p>");
    // A page is loaded first so that the first refusal has something to clear.
    ASSERT_TRUE(web->load(URLRequest(page)));
    EXPECT_EQ(web->document().blocks.size(), 1u);
    // One request for each kind of refusal: an address that is not a file, a file that cannot be
    // opened, and no address at all.
    const std::vector<URLRequest> refused = {URLRequest(*URL::string("https://example.org/page.html")),
                                             URLRequest(URL::fileURLWithPath((folder / "missing.html").string())),
                                             URLRequest()};
    for (const auto& request : refused) {
        EXPECT_FALSE(web->load(request));
        EXPECT_TRUE(web->document().blocks.empty()) << "the page is left empty";
        EXPECT_EQ(web->contentSize().height, 0);
    }
}

TEST_F(WebView, ALongPageScrollsByWheelAndKeysAndRedrawsWhatIsShown) {
    std::string html = "<h1>Top</h1>";
    for (int i = 0; i < 120; ++i) html += "<p>paragraph " + std::to_string(i) + " of the licences</p>";
    ASSERT_TRUE(web->load(URLRequest(write("long.html", html))));
    host.drain();
    ASSERT_GT(web->contentSize().height, 2000);
    const auto top = web->snapshotImage(1);
    host.scroll({200, 300}, {0, 200});
    host.drain();
    EXPECT_GT(web->contentOffset().y, 0) << "the wheel scrolls the page";
    ASSERT_TRUE(web->becomeFirstResponder());
    const double wheeled = web->contentOffset().y;
    web->pressesBegan(key(UIKey::Code::space));
    // In a view 600 high a page step is 600 - 40 = 560, well past the 400 asked for here.
    EXPECT_GT(web->contentOffset().y, wheeled + 400) << "space moves a page";
    web->pressesBegan(key(UIKey::Code::up));
    // The up key takes 40 back, which leaves the offset at about wheeled + 520.
    EXPECT_LT(web->contentOffset().y, wheeled + 600);
    // These steps ask for 200 * 40 = 8000 in all, meant to run past the end so that clamping
    // decides where the offset stops.
    for (int i = 0; i < 200; ++i) web->pressesBegan(key(UIKey::Code::down));
    EXPECT_EQ(web->contentOffset().y, web->maximumContentOffset().y) << "keys stop at the end";
    host.drain();
    const auto bottom = web->snapshotImage(1);
    ASSERT_TRUE(top && bottom);
    auto topPng = top->pngData();
    auto bottomPng = bottom->pngData();
    ASSERT_TRUE(topPng && bottomPng);
    EXPECT_NE(*topPng, *bottomPng) << "the end of the page is drawn, not the top again";
}

} // namespace

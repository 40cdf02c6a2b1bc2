// The system symbol set: every symbol name the program's sources ask for resolves to a drawing,
// symbols are template images that take their view's tint, and a name never leaves the set.
// A sheet of all symbols goes to the build's screenshots folder.
#include "Platform/Foundation/Bundle.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UIView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <algorithm>
#include <cctype>
#include <set>

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':'; }

// The string literals of one argument text, leaving out those inside nested calls (a title's
// `localized("...")`) and inside braces (a handler's body).
void literalsOf(std::string_view text, std::set<std::string>& out) {
    int calls = 0, braces = 0;
    std::vector<bool> parenIsCall;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            size_t end = i + 1;
            while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
            if (calls == 0 && braces == 0 && end > i + 1) out.insert(std::string(text.substr(i + 1, end - i - 1)));
            i = end;
        } else if (c == '(') {
            size_t j = i;
            while (j > 0 && text[j - 1] == ' ') --j;
            bool call = j > 0 && identChar(text[j - 1]);
            parenIsCall.push_back(call);
            calls += call;
        } else if (c == ')' && !parenIsCall.empty()) {
            calls -= parenIsCall.back();
            parenIsCall.pop_back();
        } else if (c == '{') {
            ++braces;
        } else if (c == '}') {
            --braces;
        }
    }
}

// The text between the parenthesis at `open` and its match.
std::string_view balanced(std::string_view text, size_t open, char left, char right) {
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '"') {
            ++i;
            while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
        } else if (text[i] == left) {
            ++depth;
        } else if (text[i] == right && --depth == 0) {
            return text.substr(open + 1, i - open - 1);
        }
    }
    return {};
}

// Argument `index` of an argument list (top-level commas only).
std::string_view argument(std::string_view args, int index) {
    int depth = 0, current = 0;
    size_t start = 0;
    for (size_t i = 0; i <= args.size(); ++i) {
        char c = i < args.size() ? args[i] : ',';
        if (c == '"') {
            ++i;
            while (i < args.size() && args[i] != '"') i += args[i] == '\\' ? 2 : 1;
        } else if (c == '(' || c == '{' || c == '[') {
            ++depth;
        } else if (c == ')' || c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 0) {
            if (current++ == index) return args.substr(start, i - start);
            start = i + 1;
        }
    }
    return {};
}

// Calls whose argument is a symbol's name, and the functions that choose one.
struct SymbolCall {
    const char* callee;
    int argument;
};
constexpr SymbolCall kSymbolCalls[] = {
    {"UIImage::systemImage", 0}, {"UIAction::make", 1}, {"symbol", 0}, {"star", 0}, {"moveButton", 0},
};
const std::regex kChooser(R"((\w+Symbol|networkStatusImageName)\s*\([^;{()]*\)\s*(const\s*)?\{)");

std::set<std::string> symbolNamesInSources(const fs::path& root) {
    std::set<std::string> names;
    // The modules with a user interface (the file providers' query parser has a `symbol(` of its own).
    for (const char* module : {"Platform", "KZPlayerCore", "KZPlayerUI", "Corvane_iOS", "ArdoMPV",
                               "ArdoSubtitleManager_iOS"}) {
        for (auto it = fs::recursive_directory_iterator(root / module); it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_directory() && it->path().filename() == "tests") {
                it.disable_recursion_pending();
                continue;
            }
            auto ext = it->path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            std::string text = readAll(it->path());
            for (const auto& call : kSymbolCalls) {
                std::string needle = std::string(call.callee) + "(";
                for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
                    // "symbol(" also ends other names ("systemImage(" in "UIImage::systemImage(" is fine).
                    if (at > 0 && identChar(text[at - 1])) continue;
                    size_t open = at + needle.size() - 1;
                    literalsOf(argument(balanced(text, open, '(', ')'), call.argument), names);
                }
            }
            for (std::sregex_iterator m(text.begin(), text.end(), kChooser), end; m != end; ++m) {
                size_t open = m->position() + m->length() - 1;
                literalsOf(balanced(text, open, '{', '}'), names);
            }
        }
    }
    return names;
}

TEST(SymbolSet, EveryNameTheSourcesAskForResolves) {
    const char* source = std::getenv("LUMORA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    auto names = symbolNamesInSources(source);
    // One name found by each way of asking, so a scan that finds nothing cannot pass.
    for (const char* known : {"gear", "trash", "speaker.wave.3", "wifi", "memories", "star.leadinghalf.filled",
                              "backward.end.fill", "arrow.down.to.line.compact", "xmark"})
        EXPECT_TRUE(names.count(known)) << known << " was not found in the sources";
    for (const auto& name : names) {
        auto image = UIImage::systemImage(name);
        EXPECT_NE(image, nullptr) << "no symbol for \"" << name << "\"";
        if (!image) continue;
        EXPECT_GT(image->size().width, 0) << name;
        EXPECT_GT(image->size().height, 0) << name;
    }

    // A sheet of the whole set, black on white, for a look by eye.
    std::vector<std::string> all;
    fs::path dir = fs::path(Bundle::main().resourcePath()) / "Images" / "Symbols";
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".svg") all.push_back(entry.path().stem().string());
    std::sort(all.begin(), all.end());
    const int columns = 8, cell = 40;
    auto sheet = UIView::make({0, 0, double(columns * cell), double((all.size() + columns - 1) / columns * cell)});
    sheet->setBackgroundColor(UIColor::white());
    for (size_t i = 0; i < all.size(); ++i) {
        auto view = std::make_shared<UIImageView>();
        view->setFrame({double(i % columns * cell + 8), double(i / columns * cell + 8), 24, 24});
        view->contentMode = UIViewContentMode::scaleAspectFit;
        view->setTintColor(UIColor::black());
        view->setImage(UIImage::systemImage(all[i]));
        sheet->addSubview(view);
    }
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    fs::path shots = fs::path(build ? build : ".") / "screenshots";
    fs::create_directories(shots);
    EXPECT_EQ(sheet->snapshotImage(2)->writePNG((shots / "system-symbols.png").string()), std::nullopt);
}

TEST(SymbolSet, SymbolsAreTemplatesDrawnInTheTintAndSizedByPoints) {
    auto plus = UIImage::systemImage("plus");
    ASSERT_NE(plus, nullptr);
    EXPECT_EQ(plus->renderingMode(), UIImage::RenderingMode::alwaysTemplate);
    EXPECT_EQ(UIImage::systemImage("plus"), UIImage::systemImage("plus")) << "loaded once";

    auto sized = UIImage::systemImage("gear", 21);
    ASSERT_NE(sized, nullptr);
    EXPECT_DOUBLE_EQ(sized->size().height, 21);
    auto wide = UIImage::systemImage("antenna.radiowaves.left.and.right", 12);
    auto natural = UIImage::systemImage("antenna.radiowaves.left.and.right");
    ASSERT_TRUE(wide && natural);
    EXPECT_NEAR(wide->size().width / 12, natural->size().width / natural->size().height, 1e-9) << "width in proportion";

    // In an image view the symbol takes the view's tint; its centre is ink, its corner is not.
    auto view = std::make_shared<UIImageView>();
    view->setFrame({0, 0, 24, 24});
    view->setTintColor(UIColor(1, 0, 0, 1));
    view->setImage(plus);
    auto shot = view->snapshotImage(1);
    auto centre = shot->pixel(12, 12), corner = shot->pixel(1, 1);
    ASSERT_TRUE(centre && corner);
    EXPECT_NEAR(centre->red, 1, 0.05);
    EXPECT_NEAR(centre->green, 0, 0.05);
    EXPECT_NEAR(centre->alpha, 1, 0.05);
    EXPECT_NEAR(corner->alpha, 0, 0.05);

    // A fixed tint wins over the view's.
    view->setImage(plus->withTintColor(UIColor(0, 0, 1, 1)));
    auto blue = view->snapshotImage(1)->pixel(12, 12);
    ASSERT_TRUE(blue);
    EXPECT_NEAR(blue->blue, 1, 0.05);
    EXPECT_NEAR(blue->red, 0, 0.05);
}

TEST(SymbolSet, UnknownNamesAndPathsGiveNoImage) {
    // Assets are not symbols, and a name cannot reach outside the set.
    for (const char* name : {"no.such.symbol", "", "ic_loading", "../ic_loading", "../../Images/ic_loading",
                             "Symbols/plus", ".", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(UIImage::systemImage(name), nullptr);
        EXPECT_EQ(UIImage::systemImage(name, 20), nullptr);
    }
    ASSERT_NE(UIImage::named("ic_loading"), nullptr) << "the asset itself exists";
    EXPECT_EQ(UIImage::named("plus"), nullptr) << "a symbol is not an asset";
}

} // namespace

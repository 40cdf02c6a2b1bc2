/*
 * Parses search conditions from text into a tree of nodes, evaluates the tree on a dictionary of
 * file attributes and writes it back as text. format() runs a recursive-descent Parser whose
 * methods call each other from the loosest binding to the tightest: OR, AND, NOT, then a single
 * comparison or a parenthesis. evaluate() walks the tree and hands each comparison to compare(),
 * which looks up both sides and converts them to a common kind. The builders fill a node
 * completely before wrapping it, and nothing here changes it afterwards.
 */
#include "ArdoFileProvider/Core/FilePredicate.h"

#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/StringCompare.h"

#include <cctype>
#include <charconv>
#include <cmath>

// The kind decides which fields count. AND, OR and NOT use the parts, with exactly one for NOT; a
// comparison uses left, right, op and options. The others keep their defaults.
struct FilePredicate::Node {
    Kind kind = Kind::truePredicate;
    std::vector<FilePredicate> parts;
    Expression left, right;
    Operator op = Operator::equalTo;
    unsigned options = none;
};

namespace {

using Node = FilePredicate::Node;
using Expression = FilePredicate::Expression;
using Operator = FilePredicate::Operator;

// Brings all numeric kinds to double, so an int attribute can be compared with an int64 or
// fractional literal. A Bool counts as 1 or 0, so "isDirectory == 1" and "isDirectory == YES" mean
// the same.
std::optional<double> number(const ResourceValue& v) {
    if (auto b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
    if (auto i = std::get_if<int>(&v)) return double(*i);
    if (auto i = std::get_if<int64_t>(&v)) return double(*i);
    if (auto d = std::get_if<double>(&v)) return *d;
    return std::nullopt;
}

// A URL takes part in text comparisons through its absolute string.
std::optional<std::string> textOf(const ResourceValue& v) {
    if (auto s = std::get_if<std::string>(&v)) return *s;
    if (auto u = std::get_if<URL>(&v)) return u->absoluteString();
    return std::nullopt;
}

// The diacritic option is tested first and wins, so [d] and [cd] fold alike. Both sides of a
// comparison have to be folded with the same options.
std::string fold(const std::string& text, unsigned options) {
    if (options & FilePredicate::diacriticInsensitive) return foldedForSearch(text);
    if (options & FilePredicate::caseInsensitive) return lowercased(text);
    return text;
}

// "*" any run, "?" one byte; on already folded text.
bool like(std::string_view text, std::string_view pattern) {
    // Backtracks to the latest star only: star is its place in the pattern, mark the text position
    // where its run currently ends. On a mismatch the run grows by one byte and the rest of the
    // pattern is tried again. With "abcbd" and "a*bd", the first "b" matches but "c" is not "d";
    // the run then grows to "bc", and "bd" matches to the end.
    size_t t = 0, p = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up, so what remains of the pattern may only be stars, each standing for an
    // empty run: "ab*" matches "ab".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// -1, 0, 1, or none when the two cannot be ordered.
std::optional<int> order(const ResourceValue& a, const ResourceValue& b, unsigned options) {
    // Numbers are tried first, then text, then dates, and both sides have to be of the same group.
    // Text is ordered by bytes after folding, not by language or numeric value, so the text "10"
    // comes before "9".
    auto na = number(a), nb = number(b);
    if (na && nb) return *na < *nb ? -1 : (*na > *nb ? 1 : 0);
    auto ta = textOf(a), tb = textOf(b);
    if (ta && tb) {
        std::string fa = fold(*ta, options), fb = fold(*tb, options);
        return fa < fb ? -1 : (fa > fb ? 1 : 0);
    }
    auto da = std::get_if<Date>(&a), db = std::get_if<Date>(&b);
    if (da && db) return *da < *db ? -1 : (*da > *db ? 1 : 0);
    return std::nullopt;
}

bool equal(const ResourceValue& a, const ResourceValue& b, unsigned options) {
    // Values that can't be ordered fall back to plain equality, in which different kinds are
    // unequal: the text "5" never equals the number 5.
    if (auto o = order(a, b, options)) return *o == 0;
    return a == b;
}

// None stands for three cases that compare() treats alike: a nil constant, a key missing from the
// dictionary, and SELF. A dotted key path is looked up as one whole key, not followed step by
// step.
std::optional<ResourceValue> resolve(const Expression& e, const ResourceValues& object) {
    if (!e.isKeyPath) return e.constant;
    if (e.keyPath == "SELF") return std::nullopt;
    auto it = object.find(e.keyPath);
    if (it == object.end()) return std::nullopt;
    return it->second;
}

bool compare(const Node& n, const ResourceValues& object) {
    auto l = resolve(n.left, object);
    auto r = resolve(n.right, object);
    // An absent side never fails the evaluation. Two absent sides are equal, so "parent == nil"
    // holds when the key is missing. With just one absent, only "!=" holds: for a file without a
    // size, "fileSize != 5" is true and "fileSize < 5" is false.
    if (!l || !r) {
        bool bothAbsent = !l && !r;
        if (n.op == Operator::equalTo) return bothAbsent;
        if (n.op == Operator::notEqualTo) return !bothAbsent;
        return false;
    }
    switch (n.op) {
    case Operator::equalTo:
        return equal(*l, *r, n.options);
    case Operator::notEqualTo:
        return !equal(*l, *r, n.options);
    case Operator::lessThan:
    case Operator::lessThanOrEqualTo:
    case Operator::greaterThan:
    case Operator::greaterThanOrEqualTo: {
        auto o = order(*l, *r, n.options);
        // Kinds that have no common order fail all four tests, so "a < b" and "a >= b" can both be
        // false.
        if (!o) return false;
        if (n.op == Operator::lessThan) return *o < 0;
        if (n.op == Operator::lessThanOrEqualTo) return *o <= 0;
        if (n.op == Operator::greaterThan) return *o > 0;
        return *o >= 0;
    }
    case Operator::beginsWith:
    case Operator::endsWith:
    case Operator::contains:
    case Operator::like: {
        auto tl = textOf(*l), tr = textOf(*r);
        if (!tl || !tr) return false;
        // An empty right side is found in every text by BEGINSWITH, ENDSWITH and CONTAINS, whereas
        // LIKE with an empty pattern matches only empty text.
        std::string a = fold(*tl, n.options), b = fold(*tr, n.options);
        if (n.op == Operator::beginsWith) return a.compare(0, b.size(), b) == 0 && a.size() >= b.size();
        // The length test has to come first: for a text shorter than the suffix the subtraction
        // would wrap around, and compare() would throw.
        if (n.op == Operator::endsWith)
            return a.size() >= b.size() && a.compare(a.size() - b.size(), b.size(), b) == 0;
        if (n.op == Operator::contains) return a.find(b) != std::string::npos;
        return like(a, b);
    }
    }
    return false;
}

// ---- format text ----

NSError formatError(const std::string& message) {
    return NSError(NSCocoaErrorDomain, 2048,
                   {{NSLocalizedDescriptionKey, "Unable to parse the format \"" + message + "\""}});
}

// A cursor over the format text, shared by all parse methods. A method that succeeds leaves pos
// behind what it read; one that can't go on returns none and records the reason in failure. The
// text is only viewed, so it has to outlive the parser. format() initializes the fields by
// position, so their order matters.
struct Parser {
    std::string_view text;
    std::vector<ResourceValue> arguments;
    size_t pos = 0;
    size_t nextArgument = 0;
    std::optional<std::string> failure;

    void skipSpace() {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
            ++pos;
    }
    bool fail(const std::string& why) {
        // Keeps the first reason, the one closest to the cause, when outer methods report their
        // own failure afterwards. The false result is dropped by callers that write "return
        // fail(...), std::nullopt" to return none.
        if (!failure) failure = why;
        return false;
    }
    // A keyword (case-insensitive) followed by a non-identifier character.
    bool keyword(std::string_view word) {
        skipSpace();
        if (text.size() - pos < word.size()) return false;
        // Only the text is upper-cased, so the word has to be passed in capitals.
        for (size_t i = 0; i < word.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(text[pos + i])) != word[i]) return false;
        size_t end = pos + word.size();
        // Without this check the start of a longer name would be taken as a keyword, such as the
        // "or" in "order".
        if (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
            return false;
        pos = end;
        return true;
    }
    // Tests no boundary after the symbol, so where one symbol begins another, the longer has to be
    // tried first.
    bool symbol(std::string_view s) {
        skipSpace();
        if (text.substr(pos, s.size()) != s) return false;
        pos += s.size();
        return true;
    }

    // OR binds loosest because each of its operands is a whole AND chain: "a == 1 OR b == 2 AND c
    // == 3" becomes a == 1 OR (b == 2 AND c == 3). A chain gives one flat node with all its parts,
    // and a single operand is returned without a node around it.
    std::optional<FilePredicate> parseOr() {
        auto first = parseAnd();
        if (!first) return std::nullopt;
        std::vector<FilePredicate> parts{*first};
        while (keyword("OR") || symbol("||")) {
            auto next = parseAnd();
            if (!next) return std::nullopt;
            parts.push_back(*next);
        }
        return parts.size() == 1 ? parts[0] : FilePredicate::orPredicate(std::move(parts));
    }
    std::optional<FilePredicate> parseAnd() {
        auto first = parseNot();
        if (!first) return std::nullopt;
        std::vector<FilePredicate> parts{*first};
        while (keyword("AND") || symbol("&&")) {
            auto next = parseNot();
            if (!next) return std::nullopt;
            parts.push_back(*next);
        }
        return parts.size() == 1 ? parts[0] : FilePredicate::andPredicate(std::move(parts));
    }
    std::optional<FilePredicate> parseNot() {
        skipSpace();
        // NOT covers only the next comparison or parenthesis: "NOT a == 1 AND b == 2" negates just
        // the first. Calling itself allows repeated negation. The "!=" test keeps that operator
        // from being read as "!" followed by "=".
        if (keyword("NOT") || (text.substr(pos, 2) != "!=" && symbol("!"))) {
            auto inner = parseNot();
            if (!inner) return std::nullopt;
            return FilePredicate::notPredicate(*inner);
        }
        return parsePrimary();
    }
    std::optional<FilePredicate> parsePrimary() {
        // Parentheses group whole conditions here, not the values inside a comparison.
        if (symbol("(")) {
            auto inner = parseOr();
            if (!inner) return std::nullopt;
            if (!symbol(")")) return fail("missing )"), std::nullopt;
            return inner;
        }
        // Tried before an expression, which would otherwise read these words as key paths.
        if (keyword("TRUEPREDICATE")) return FilePredicate::value(true);
        if (keyword("FALSEPREDICATE")) return FilePredicate::value(false);
        auto left = parseExpression();
        if (!left) return std::nullopt;
        auto op = parseOperator();
        if (!op) return fail("expected an operator"), std::nullopt;
        unsigned options = parseOptions();
        auto right = parseExpression();
        if (!right) return std::nullopt;
        return FilePredicate::comparison(*left, *op, *right, options);
    }
    std::optional<Operator> parseOperator() {
        skipSpace();
        // Longer symbols stand before their own beginnings. If "<" came before "<=", it would
        // match first and leave a "=" that no expression can start with.
        static const std::pair<std::string_view, Operator> symbols[] = {
            {"==", Operator::equalTo},
            {"!=", Operator::notEqualTo},
            {"<>", Operator::notEqualTo},
            {"<=", Operator::lessThanOrEqualTo},
            {"=<", Operator::lessThanOrEqualTo},
            {">=", Operator::greaterThanOrEqualTo},
            {"=>", Operator::greaterThanOrEqualTo},
            {"<", Operator::lessThan},
            {">", Operator::greaterThan},
            {"=", Operator::equalTo}};
        for (const auto& [s, op] : symbols)
            if (symbol(s)) return op;
        static const std::pair<std::string_view, Operator> words[] = {{"BEGINSWITH", Operator::beginsWith},
                                                                      {"ENDSWITH", Operator::endsWith},
                                                                      {"CONTAINS", Operator::contains},
                                                                      {"LIKE", Operator::like}};
        // A word operator may be followed directly by its options, as in "CONTAINS[cd]", since "["
        // ends the word. A longer name such as "LIKELY" is refused, because a letter follows the
        // match.
        for (const auto& [w, op] : words) {
            size_t save = pos;
            if (text.size() - pos >= w.size()) {
                bool match = true;
                for (size_t i = 0; i < w.size() && match; ++i)
                    match = std::toupper(static_cast<unsigned char>(text[pos + i])) == w[i];
                size_t end = pos + w.size();
                if (match && (end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end])))) {
                    pos = end;
                    return op;
                }
            }
            pos = save;
        }
        return std::nullopt;
    }
    unsigned parseOptions() {
        // The bracket has to touch the operator, as no space is skipped here. In "== [c]" this
        // returns no options, and parseExpression() then fails on the "[". An unclosed bracket
        // ends the same way.
        if (pos >= text.size() || text[pos] != '[') return FilePredicate::none;
        size_t close = text.find(']', pos);
        if (close == std::string_view::npos) return FilePredicate::none;
        unsigned options = FilePredicate::none;
        // The letters may come in either case and any order; "n" is accepted but has no effect. An
        // unknown letter records a failure although the method still returns a value, which is why
        // format() checks failure as well as the result.
        for (size_t i = pos + 1; i < close; ++i) {
            char c = char(std::tolower(static_cast<unsigned char>(text[i])));
            if (c == 'c')
                options |= FilePredicate::caseInsensitive;
            else if (c == 'd')
                options |= FilePredicate::diacriticInsensitive;
            else if (c == 'n')
                continue;
            else
                return fail("unknown option"), FilePredicate::none;
        }
        pos = close + 1;
        return options;
    }
    std::optional<ResourceValue> takeArgument() {
        // %@ and %K draw from the same list in the order they appear in the text: "%K == %@" takes
        // the name first, then the value. Too few arguments is a failure; surplus ones are
        // ignored.
        if (nextArgument >= arguments.size()) return fail("too few arguments"), std::nullopt;
        return arguments[nextArgument++];
    }
    std::optional<Expression> parseExpression() {
        skipSpace();
        if (pos >= text.size()) return fail("unexpected end"), std::nullopt;
        // The argument becomes a constant as it is and is never parsed, so quotes or operators
        // inside it have no meaning.
        if (symbol("%@")) {
            auto value = takeArgument();
            if (!value) return std::nullopt;
            return Expression::forConstant(*value);
        }
        // Gives a key path without the identifier rules below, so a key with blanks, or one
        // spelled like a literal such as "no", can be named this way.
        if (symbol("%K")) {
            auto value = takeArgument();
            if (!value) return std::nullopt;
            auto name = std::get_if<std::string>(&*value);
            if (!name) return fail("%K needs a text argument"), std::nullopt;
            return Expression::forKeyPath(*name);
        }
        char c = text[pos];
        if (c == '\'' || c == '"') {
            std::string value;
            ++pos;
            // Ends only at the same kind of quote that opened the text, so the other kind can
            // stand inside. A backslash makes the next character literal, which also means that
            // backslash and "n" give "n", not a line break.
            while (pos < text.size() && text[pos] != c) {
                if (text[pos] == '\\' && pos + 1 < text.size()) ++pos;
                value += text[pos++];
            }
            if (pos >= text.size()) return fail("unterminated text"), std::nullopt;
            ++pos;
            return Expression::forConstant(value);
        }
        // Collects a sign, digits and dots, then requires the conversion to use all of them:
        // "1.2.3" and a lone "-" are refused, as is an integer beyond the int64 range. Exponents
        // aren't read, so "1e5" stops after the 1 and the rest fails the parse.
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+') {
            size_t start = pos;
            ++pos;
            bool fractional = false;
            while (pos < text.size() &&
                   (std::isdigit(static_cast<unsigned char>(text[pos])) || text[pos] == '.')) {
                fractional |= text[pos] == '.';
                ++pos;
            }
            std::string literal(text.substr(start, pos - start));
            // std::from_chars accepts a leading minus but no plus.
            if (literal[0] == '+') literal.erase(0, 1);
            if (fractional) {
                double d = 0;
                auto [p, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), d);
                if (ec != std::errc() || p != literal.data() + literal.size())
                    return fail("bad number"), std::nullopt;
                return Expression::forConstant(d);
            }
            int64_t i = 0;
            auto [p, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), i);
            if (ec != std::errc() || p != literal.data() + literal.size())
                return fail("bad number"), std::nullopt;
            return Expression::forConstant(i);
        }
        // The literals have to be tried before key paths, which would accept the same letters.
        // keyword() checks for the end of the word, so a key such as "notes" isn't mistaken for
        // NO.
        if (keyword("YES") || keyword("TRUE")) return Expression::forConstant(true);
        if (keyword("NO") || keyword("FALSE")) return Expression::forConstant(false);
        if (keyword("NIL") || keyword("NULL")) return Expression::forConstant(std::nullopt);
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
            size_t start = pos;
            while (pos < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[pos])) || text[pos] == '_' ||
                    text[pos] == '.' || text[pos] == '$' || text[pos] == '@'))
                ++pos;
            return Expression::forKeyPath(std::string(text.substr(start, pos - start)));
        }
        return fail("unexpected character"), std::nullopt;
    }
};

// Renders one side of a comparison for predicateFormat(). Booleans come out as 1 or 0 and doubles
// with six decimals, so 1.5 is written as 1.500000. URLs and dates are written without quotes.
std::string expressionText(const Expression& e) {
    if (e.isKeyPath) return e.keyPath;
    if (!e.constant) return "nil";
    const auto& v = *e.constant;
    if (auto s = std::get_if<std::string>(&v)) return "\"" + *s + "\"";
    if (auto b = std::get_if<bool>(&v)) return *b ? "1" : "0";
    if (auto n = number(v)) {
        if (std::holds_alternative<double>(v)) return std::to_string(*n);
        return std::to_string(int64_t(*n));
    }
    if (auto u = std::get_if<URL>(&v)) return u->absoluteString();
    if (auto d = std::get_if<Date>(&v)) return d->description();
    return "<value>";
}

} // namespace

FilePredicate FilePredicate::value(bool result) {
    auto node = std::make_shared<Node>();
    node->kind = result ? Kind::truePredicate : Kind::falsePredicate;
    return FilePredicate(node);
}

FilePredicate FilePredicate::comparison(Expression left, Operator op, Expression right, unsigned options) {
    auto node = std::make_shared<Node>();
    node->kind = Kind::comparison;
    node->left = std::move(left);
    node->right = std::move(right);
    node->op = op;
    node->options = options;
    return FilePredicate(node);
}

FilePredicate FilePredicate::keyPath(std::string keyPath, Operator op, ResourceValue value,
                                     unsigned options) {
    return comparison(Expression::forKeyPath(std::move(keyPath)), op,
                      Expression::forConstant(std::move(value)), options);
}

// An empty list is allowed and evaluates to true; for orPredicate() it evaluates to false.
FilePredicate FilePredicate::andPredicate(std::vector<FilePredicate> parts) {
    auto node = std::make_shared<Node>();
    node->kind = Kind::andPredicate;
    node->parts = std::move(parts);
    return FilePredicate(node);
}

FilePredicate FilePredicate::orPredicate(std::vector<FilePredicate> parts) {
    auto node = std::make_shared<Node>();
    node->kind = Kind::orPredicate;
    node->parts = std::move(parts);
    return FilePredicate(node);
}

// evaluate() and predicateFormat() read the first part of a NOT node without checking, so it has
// to be stored here.
FilePredicate FilePredicate::notPredicate(FilePredicate part) {
    auto node = std::make_shared<Node>();
    node->kind = Kind::notPredicate;
    node->parts.push_back(std::move(part));
    return FilePredicate(node);
}

Result<FilePredicate> FilePredicate::format(std::string_view text, std::vector<ResourceValue> arguments) {
    Parser parser{text, std::move(arguments), 0, 0, std::nullopt};
    auto predicate = parser.parseOr();
    // Blanks at the end are allowed; anything else left over, as in "a == 1 b", is a failure even
    // though a complete condition was read.
    parser.skipSpace();
    if (predicate && parser.pos != text.size()) parser.fail("trailing text");
    if (!predicate || parser.failure)
        return formatError(std::string(text) + "\": " + parser.failure.value_or("?"));
    return *predicate;
}

// Recurses through the tree and stops at the first part that settles an AND or OR. Because missing
// keys make an ordering test false, its negation is true for them: "NOT fileSize < 5" accepts a
// file without a size.
bool FilePredicate::evaluate(const ResourceValues& object) const {
    const Node& n = *node_;
    switch (n.kind) {
    case Kind::truePredicate:
        return true;
    case Kind::falsePredicate:
        return false;
    case Kind::comparison:
        return compare(n, object);
    case Kind::andPredicate:
        for (const auto& part : n.parts)
            if (!part.evaluate(object)) return false;
        return true;
    case Kind::orPredicate:
        for (const auto& part : n.parts)
            if (part.evaluate(object)) return true;
        return false;
    case Kind::notPredicate:
        return !n.parts.front().evaluate(object);
    }
    return false;
}

FilePredicate::Kind FilePredicate::kind() const {
    return node_->kind;
}
// Empty for constants and comparisons. The reference points into the node, as do those from left()
// and right(), and is valid only as long as the node lives.
const std::vector<FilePredicate>& FilePredicate::subpredicates() const {
    return node_->parts;
}
// On a node that isn't a comparison, this and the following accessors return the defaults from
// Node.
const FilePredicate::Expression& FilePredicate::left() const {
    return node_->left;
}
const FilePredicate::Expression& FilePredicate::right() const {
    return node_->right;
}
FilePredicate::Operator FilePredicate::operatorType() const {
    return node_->op;
}
unsigned FilePredicate::options() const {
    return node_->options;
}

std::string FilePredicate::predicateFormat() const {
    const Node& n = *node_;
    switch (n.kind) {
    case Kind::truePredicate:
        return "TRUEPREDICATE";
    case Kind::falsePredicate:
        return "FALSEPREDICATE";
    case Kind::notPredicate:
        return "NOT (" + n.parts.front().predicateFormat() + ")";
    case Kind::andPredicate:
    case Kind::orPredicate: {
        std::string joined;
        // Each part gets its own parentheses, so nesting survives without relying on precedence:
        // "(a == 1) OR ((b == 2) AND (c == 3))".
        for (const auto& part : n.parts) {
            if (!joined.empty()) joined += n.kind == Kind::andPredicate ? " AND " : " OR ";
            joined += "(" + part.predicateFormat() + ")";
        }
        return joined;
    }
    case Kind::comparison: {
        // Indexed by the operator's numeric value, so the names have to stay in the order in which
        // Operator declares them.
        static const char* names[] = {"==", "!=",         "<",        "<=",       ">",
                                      ">=", "BEGINSWITH", "ENDSWITH", "CONTAINS", "LIKE"};
        std::string op = names[int(n.op)];
        // Written directly behind the operator, where parseOptions() expects the bracket.
        if (n.options) {
            op += "[";
            if (n.options & caseInsensitive) op += "c";
            if (n.options & diacriticInsensitive) op += "d";
            op += "]";
        }
        return expressionText(n.left) + " " + op + " " + expressionText(n.right);
    }
    }
    return "";
}

#include "platform/db/filter_expr.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <variant>
#include <vector>

#include "platform/db/codepage.h"
#include "platform/db/dbf_internal.h"
#include "platform/db/field_bytes.h"
#include "platform/db/field_codec.h"
#include "platform/db/filter_compiled.h"
#include "platform/rtl/datetime.h"

namespace db {

namespace {

using detail::compare;
using Op = detail::FilterOp;

// Kinds of node. The comparisons read their field's bytes directly; Decoded goes through decodeField for
// the binary types the yearly tables never hold.
enum class Kind : uint8_t { Number, Date, Logical, Text, Decoded, And, Or, Not };

// What a constant is, for the decoded comparisons and the messages.
enum class ConstKind : uint8_t { Number, Date, Logical, Text };

// Needed when the constant stands on the left: 5 < X is stored as X > 5. Eq and Ne read the same
// both ways.
Op mirrored(Op op) {
    switch (op) {
        case Op::Lt:
            return Op::Gt;
        case Op::Gt:
            return Op::Lt;
        case Op::Le:
            return Op::Ge;
        case Op::Ge:
            return Op::Le;
        default:
            return op;
    }
}

// A comparison through the decoder, for the fields the direct readings do not cover.
struct DecodedTest {
    const HeaderInfo* header = nullptr;
    const FieldDef* field = nullptr;
    ConstKind kind = ConstKind::Number;
    Op op = Op::Eq;
    double number = 0;
    int32_t day = 0;
    bool logical = false;
    std::string text;  // UTF-8

    bool operator()(const uint8_t* rec) const {
        const Value v = decodeField(*header, *field, rec);
        switch (kind) {
            case ConstKind::Number:
                if (const double* d = std::get_if<double>(&v)) return compare(op, *d, number);
                return false;
            case ConstKind::Date:
                if (const auto* d = std::get_if<DateValue>(&v)) return compare(op, d->days, day);
                if (const auto* t = std::get_if<DateTimeValue>(&v))
                    return compare(op, rtl::DayNumber(t->value), day);
                return false;
            case ConstKind::Logical:
                if (const bool* b = std::get_if<bool>(&v)) return compare(op, *b, logical);
                return false;
            case ConstKind::Text:
                if (const auto* t = std::get_if<TextValue>(&v))
                    return compare(op, std::string_view(t->utf8).compare(text), 0);
                return false;
        }
        return false;
    }
};

using detail::DateTest;
using detail::LogicalTest;
using detail::NumberTest;
using detail::TextTest;
using LeafTest = std::variant<NumberTest, DateTest, LogicalTest, TextTest, DecodedTest>;
// The tests a run of records is tested with inlined; others are evaluated node by node.
using FastTest = std::variant<NumberTest, DateTest, LogicalTest>;

DateTest dateTest(uint32_t offset, Op op, uint64_t key) {
    constexpr uint64_t kAll = UINT64_MAX;
    DateTest t;
    t.offset = offset;
    switch (op) {
        case Op::Eq:
            t.lo = key;
            t.oneDate = true;
            break;
        case Op::Ne:
            t.lo = key;
            t.inside = false;
            break;
        case Op::Lt:
            t.span = key - 1;  // a real date's key is not 0
            break;
        case Op::Le:
            t.span = key;
            break;
        case Op::Gt:
            t.lo = key + 1;
            t.span = kAll - t.lo;
            break;
        case Op::Ge:
            t.lo = key;
            t.span = kAll - key;
            break;
    }
    return t;
}

// Both ranges at once (a two-day DATO filter is one range); one that no key falls in passes nothing.
DateTest intersect(const DateTest& a, const DateTest& b) {
    const uint64_t lo = std::max(a.lo, b.lo), hi = std::min(a.lo + a.span, b.lo + b.span);
    DateTest t;
    t.offset = a.offset;
    if (lo > hi) {
        t.lo = 0;
        t.span = UINT64_MAX;
        t.inside = false;
        return t;
    }
    t.lo = lo;
    t.span = hi - lo;
    t.oneDate = (a.oneDate && a.lo == lo && a.span == 0) || (b.oneDate && b.lo == lo && b.span == 0);
    return t;
}

// The phrases fit the message parseComparison builds when the two sides disagree, as in «holder et
// tall, ikke en tekst».
const char* kindNoun(ConstKind k) {
    switch (k) {
        case ConstKind::Number:
            return "et tall";
        case ConstKind::Date:
            return "en dato";
        case ConstKind::Logical:
            return "True eller False";
        case ConstKind::Text:
            return "en tekst";
    }
    return "";
}

// What a field of this type holds; std::nullopt when it cannot be compared at all.
std::optional<ConstKind> kindOfField(const HeaderInfo& h, const FieldDef& f) {
    switch (f.type) {
        case 'N':
        case 'F':
        case 'I':
        case '+':
        case 'O':
        case 'Y':
            return ConstKind::Number;
        case 'B':
            // An eight-byte B is a double in Visual FoxPro, while dBASE uses the letter for a
            // binary memo, which gives nothing to compare.
            if (h.flavour == Flavour::VisualFoxPro && f.length == 8) return ConstKind::Number;
            return std::nullopt;
        case 'D':
        case 'T':
        case '@':
            // Time stamps count as dates: evalDecoded compares their day number, so the time of
            // day plays no part in the result.
            return ConstKind::Date;
        case 'L':
            return ConstKind::Logical;
        case 'C':
        case 'V':
            return ConstKind::Text;
        default:
            return std::nullopt;
    }
}

}  // namespace

struct FilterExpr::Impl {
    struct Node {
        Kind kind = Kind::Number;
        Op op = Op::Eq;
        ConstKind constKind = ConstKind::Number;
        uint32_t field = 0;
        uint32_t first = 0, count = 0;  // children (in kids) of And, Or, Not
        double number = 0;
        int32_t day = 0;
        bool logical = false;
        std::string text;  // in the table's code page (C) or UTF-8 (V)
        LeafTest test;     // of a comparison
    };

    std::string text;
    HeaderInfo header;
    std::vector<Node> nodes;
    std::vector<uint32_t> kids;
    uint32_t root = 0;
    std::unique_ptr<const detail::RecordSelector> selector;

    bool eval(uint32_t i, const uint8_t* rec) const {
        const Node& n = nodes[i];
        switch (n.kind) {
            case Kind::And:
                for (uint32_t k = 0; k < n.count; ++k)
                    if (!eval(kids[n.first + k], rec)) return false;
                return true;
            case Kind::Or:
                for (uint32_t k = 0; k < n.count; ++k)
                    if (eval(kids[n.first + k], rec)) return true;
                return false;
            case Kind::Not:
                return !eval(kids[n.first], rec);
            default:
                return std::visit([rec](const auto& t) { return t(rec); }, n.test);
        }
    }

    struct Tree {
        const Impl* d;
        bool operator()(const uint8_t* rec) const { return d->eval(d->root, rec); }
    };

    // The node as tests to join by AND, each inlined in the loop over a run: a comparison of a number,
    // date or logical field, or an AND of such (those on one date field as one range); std::nullopt for
    // anything else.
    std::optional<std::vector<FastTest>> fastParts(uint32_t i) const {
        const Node& n = nodes[i];
        std::vector<FastTest> parts;
        auto add = [&](const LeafTest& t) {
            if (const auto* date = std::get_if<DateTest>(&t)) {
                for (FastTest& p : parts) {
                    auto* other = std::get_if<DateTest>(&p);
                    if (other && other->offset == date->offset && other->inside && date->inside) {
                        *other = intersect(*other, *date);
                        return true;
                    }
                }
                parts.emplace_back(*date);
            } else if (const auto* num = std::get_if<NumberTest>(&t)) {
                parts.emplace_back(*num);
            } else if (const auto* logical = std::get_if<LogicalTest>(&t)) {
                parts.emplace_back(*logical);
            } else {
                return false;
            }
            return true;
        };
        if (n.kind == Kind::And) {
            for (uint32_t k = 0; k < n.count; ++k) {
                const Node& c = nodes[kids[n.first + k]];
                if (c.kind == Kind::And || c.kind == Kind::Or || c.kind == Kind::Not || !add(c.test))
                    return std::nullopt;
            }
        } else if (n.kind == Kind::Or || n.kind == Kind::Not || !add(n.test)) {
            return std::nullopt;
        }
        return parts;
    }

    std::optional<FastTest> fast(uint32_t i) const {
        auto parts = fastParts(i);
        if (!parts || parts->size() != 1) return std::nullopt;
        return parts->front();
    }

    // The common shapes (one fast test, or two joined by AND or OR) get a loop of their own; the rest is
    // evaluated node by node.
    std::unique_ptr<const detail::RecordSelector> plan() const {
        using detail::SelectorOf;
        auto one = [](const auto& t) -> std::unique_ptr<const detail::RecordSelector> {
            return std::make_unique<SelectorOf<std::decay_t<decltype(t)>>>(t);
        };
        auto both = [](const FastTest& a, const FastTest& b, bool all) {
            return std::visit(
                [all](const auto& x, const auto& y) -> std::unique_ptr<const detail::RecordSelector> {
                    using X = std::decay_t<decltype(x)>;
                    using Y = std::decay_t<decltype(y)>;
                    if (all)
                        return std::make_unique<SelectorOf<detail::AndTest<X, Y>>>(
                            detail::AndTest<X, Y>{x, y});
                    return std::make_unique<SelectorOf<detail::OrTest<X, Y>>>(detail::OrTest<X, Y>{x, y});
                },
                a, b);
        };
        const Node& n = nodes[root];
        if (auto parts = fastParts(root)) {
            if (parts->size() == 1) return std::visit(one, parts->front());
            if (parts->size() == 2) return both((*parts)[0], (*parts)[1], true);
        }
        if (n.kind == Kind::Or && n.count == 2) {
            const auto a = fast(kids[n.first]), b = fast(kids[n.first + 1]);
            if (a && b) return both(*a, *b, false);
        }
        return std::make_unique<SelectorOf<Tree>>(Tree{this});
    }

    // Finds a field = constant test that every matching record passes. In an And any child's
    // equality has that property, and the first one found is taken: A > 1 AND B = 2 AND C = 3
    // gives B = 2. An Or or a Not promises nothing of the kind, so the search does not go into
    // them.
    std::optional<EqualityTest> equality(uint32_t i) const {
        const Node& n = nodes[i];
        if (n.kind == Kind::And) {
            for (uint32_t k = 0; k < n.count; ++k)
                if (auto e = equality(kids[n.first + k])) return e;
            return std::nullopt;
        }
        if (n.kind == Kind::Or || n.kind == Kind::Not || n.op != Op::Eq) return std::nullopt;
        EqualityTest t;
        t.field = n.field;
        switch (n.constKind) {
            case ConstKind::Number:
                t.key = n.number;
                break;
            case ConstKind::Date:
                t.key = DateValue{n.day};
                break;
            case ConstKind::Logical:
                t.key = n.logical;
                break;
            case ConstKind::Text:
                t.key = TextValue{header.fields[n.field].type == 'C' ? decodeText(header.codePage, n.text)
                                                                     : n.text};
                break;
        }
        return t;
    }
};

// Recursive descent over the text; every failure names the place where it was found.
class FilterParser {
  public:
    // Holds a view of the text and references to the header and the Impl, so all three must
    // outlive the parser.
    FilterParser(std::string_view text, const HeaderInfo& h, FilterExpr::Impl& out)
        : s_(text), h_(h), out_(out) {}

    // The expression must use up the whole text. parseOr returns at the first token it cannot use,
    // and what stands there decides the message.
    uint32_t parse() {
        skipBlanks();
        if (pos_ == s_.size()) fail(pos_, "uttrykket er tomt");
        const uint32_t root = parseOr(0);
        skipBlanks();
        if (pos_ < s_.size()) {
            if (s_[pos_] == ')') fail(pos_, "«)» uten «(» foran");
            fail(pos_, "ventet AND, OR eller slutten av uttrykket");
        }
        return root;
    }

  private:
    // Nesting deeper than this is refused rather than risking the stack.
    static constexpr int kMaxDepth = 100;

    // A sign is a token of its own, and parseOperand joins it to the number behind it. The lexer
    // therefore never has to decide whether a minus belongs to a number.
    enum class Tok { End, LParen, RParen, Op, And, Or, Not, Name, Number, Date, Logical, Text, Sign };
    struct Token {
        Tok kind = Tok::End;
        size_t at = 0, end = 0;
        Op op = Op::Eq;
    };

    std::string_view s_;
    const HeaderInfo& h_;
    FilterExpr::Impl& out_;
    size_t pos_ = 0;

    // Expressions longer than this are quoted as an excerpt around the place, not whole.
    static constexpr size_t kQuotedWhole = 400;
    static constexpr size_t kExcerptSide = 30;

    // In UTF-8 the bytes after the first of a character have the form 10xxxxxx. In å, C3 A5, only
    // the second byte is one.
    static bool continuation(char c) { return (static_cast<uint8_t>(c) & 0xC0) == 0x80; }
    // Moves a byte offset by n characters (negative: back), within the text.
    size_t byChars(size_t at, long n) const {
        // Going back takes one byte and then moves on to the character's first byte. From the end
        // of "aå", offset 3, one step passes A5 and stops on C3 at offset 1, so no excerpt begins
        // inside a character.
        for (; n < 0 && at > 0; ++n) {
            --at;
            while (at > 0 && continuation(s_[at])) --at;
        }
        for (; n > 0 && at < s_.size(); --n) {
            ++at;
            while (at < s_.size() && continuation(s_[at])) ++at;
        }
        return at;
    }
    // Text as a message shows it: control characters written out, so that a line break or a tab in the
    // expression cannot break the message.
    static std::string shown(std::string_view t) {
        std::string out;
        for (const char c : t) {
            const auto b = static_cast<uint8_t>(c);
            if (c == '\n')
                out += "\\n";
            else if (c == '\t')
                out += "\\t";
            else if (c == '\r')
                out += "\\r";
            else if (b < 0x20 || b == 0x7F) {
                // The longest result is four characters and the closing NUL, as for an escape byte
                // written \x1B.
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", b);
                out += buf;
            } else {
                out += c;
            }
        }
        return out;
    }
    // The expression, or about 60 characters of it around the place when it is long.
    std::string quoted(size_t at) const {
        // byChars stops at the end of the text, so an expression of 400 characters or fewer gives
        // size() here and is quoted whole.
        if (byChars(0, static_cast<long>(kQuotedWhole)) >= s_.size()) return shown(s_);
        const size_t from = byChars(std::min(at, s_.size()), -static_cast<long>(kExcerptSide));
        const size_t to = byChars(std::min(at, s_.size()), static_cast<long>(kExcerptSide));
        return (from > 0 ? "…" : "") + shown(s_.substr(from, to - from)) + (to < s_.size() ? "…" : "");
    }

    [[noreturn]] void fail(size_t at, const std::string& cause,
                           ErrorKind kind = ErrorKind::InvalidValue) const {
        // The place as a character count (UTF-8 continuation bytes are not characters of their own).
        size_t chars = 1;
        for (size_t i = 0; i < at && i < s_.size(); ++i)
            if (!continuation(s_[i])) ++chars;
        std::string where;
        if (at >= s_.size()) {
            where = "på slutten";
        } else {
            // Twelve characters from the place of the error are shown, cut between characters and
            // not inside one.
            const size_t e = byChars(at, 12);
            where = "ved tegn " + std::to_string(chars) + ": «" + shown(s_.substr(at, e - at)) +
                    (e < s_.size() ? "…" : "") + "»";
        }
        throw EDatabaseError(kind,
                             "Filteret «" + quoted(at) + "» kan ikke brukes: " + cause + " (" + where + ").");
    }

    void skipBlanks() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n'))
            ++pos_;
    }

    static bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
    // Bytes of the letter at i, 0 when there is none: an ASCII letter, or a Latin letter in UTF-8 (Æ, Ø, Å, é
    // and their like, which field names written by Norwegian programs hold).
    size_t letterAt(size_t i) const {
        if (i >= s_.size()) return 0;
        if (isAlpha(s_[i])) return 1;
        if (i + 1 >= s_.size() || !continuation(s_[i + 1])) return 0;
        // For Ø, bytes C3 98, this gives 3 << 6 | 0x18 = 0xD8, which lies in the accepted range.
        // 0xD7 and 0xF7 are the signs × and ÷, which stand among the letters and are left out.
        const unsigned cp =
            ((static_cast<uint8_t>(s_[i]) & 0x1Fu) << 6) | (static_cast<uint8_t>(s_[i + 1]) & 0x3Fu);
        const bool twoBytes = (static_cast<uint8_t>(s_[i]) & 0xE0) == 0xC0;
        return twoBytes && cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7 ? 2 : 0;
    }
    static bool isNum(char c) { return c >= '0' && c <= '9'; }

    std::string_view word(const Token& t) const { return s_.substr(t.at, t.end - t.at); }

    // The next token, without moving past it.
    Token peek() {
        skipBlanks();
        Token t;
        t.at = pos_;
        // An End token keeps end at 0, so next() must not be used to read on past it. parseOperand
        // is the one place that may take such a token, and it throws at once.
        if (pos_ == s_.size()) return t;
        const char c = s_[pos_];
        size_t i = pos_ + 1;
        if (c == '(' || c == ')') {
            t.kind = c == '(' ? Tok::LParen : Tok::RParen;
        } else if (c == '=') {
            t.kind = Tok::Op;
            t.op = Op::Eq;
        } else if (c == '<' || c == '>') {
            t.kind = Tok::Op;
            // The two-character operators are tried before the single ones, so "<=" is not split
            // into "<" and a stray "=".
            if (c == '<' && i < s_.size() && s_[i] == '>') {
                t.op = Op::Ne;
                ++i;
            } else if (i < s_.size() && s_[i] == '=') {
                t.op = c == '<' ? Op::Le : Op::Ge;
                ++i;
            } else {
                t.op = c == '<' ? Op::Lt : Op::Gt;
            }
        } else if (c == '+' || c == '-') {
            t.kind = Tok::Sign;
        } else if (c == '\'' || c == '"') {
            t.kind = Tok::Text;
            // A doubled quote stands for one quote within the text: in 'D''Or' the scan passes the
            // pair and ends at the last quote. The other sort of quote needs no doubling. A text
            // that never ends is reported at its opening quote, where the mistake is easier to
            // find.
            for (;; ++i) {
                if (i == s_.size()) fail(pos_, "teksten mangler sitt avsluttende " + std::string(1, c));
                if (s_[i] == c) {
                    if (i + 1 < s_.size() && s_[i + 1] == c) {
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
            }
        } else if (c == '.' && i + 1 < s_.size() && s_[i + 1] == '.' &&
                   std::string_view("TtFfYyNn").find(s_[i]) != std::string_view::npos) {
            t.kind = Tok::Logical;
            // i stands on the letter, so two steps pass it and the closing point.
            i += 2;
        } else if (isNum(c)) {
            t.kind = Tok::Number;
            while (i < s_.size() && isNum(s_[i])) ++i;
            // A separator belongs to the number only when a digit follows it; otherwise the token
            // ends before it.
            if (i + 1 < s_.size() && (s_[i] == '.' || s_[i] == ',') && isNum(s_[i + 1])) {
                const char sep = s_[i];
                ++i;
                while (i < s_.size() && isNum(s_[i])) ++i;
                // A second point with a digit behind it makes the token a date: 12.5 is a number
                // and 12.5.2024 a date. After a comma this is not tried, so 12,5.2024 ends as the
                // number 12,5 and the rest is refused.
                if (sep == '.' && i + 1 < s_.size() && s_[i] == '.' && isNum(s_[i + 1])) {
                    t.kind = Tok::Date;
                    ++i;
                    while (i < s_.size() && isNum(s_[i])) ++i;
                }
            }
        } else if (const size_t first = letterAt(pos_); first > 0) {
            i = pos_ + first;
            while (i < s_.size()) {
                const size_t n = letterAt(i);
                if (n == 0 && !isNum(s_[i])) break;
                // n is 2 for a letter outside ASCII and 0 for a digit, which takes one byte.
                i += n > 0 ? n : 1;
            }
            // word() reads t.end, so it must be set before the keywords are compared.
            t.end = i;
            const std::string_view w = word(t);
            // Whole words are compared, so ANDEL is a name and not AND followed by EL. The
            // keywords win over field names.
            if (detail::sameIgnoringCase(w, "AND"))
                t.kind = Tok::And;
            else if (detail::sameIgnoringCase(w, "OR"))
                t.kind = Tok::Or;
            else if (detail::sameIgnoringCase(w, "NOT"))
                t.kind = Tok::Not;
            else if (detail::sameIgnoringCase(w, "TRUE") || detail::sameIgnoringCase(w, "FALSE"))
                t.kind = Tok::Logical;
            else
                t.kind = Tok::Name;
        } else {
            // Takes in the rest of a multi-byte character, so the message does not quote half of
            // it.
            size_t e = i;
            while (e < s_.size() && (static_cast<uint8_t>(s_[e]) & 0xC0) == 0x80) ++e;
            fail(pos_, "tegnet «" + std::string(s_.substr(pos_, e - pos_)) + "» hører ikke hjemme her");
        }
        t.end = i;
        return t;
    }

    Token next() {
        Token t = peek();
        pos_ = t.end;
        return t;
    }

    uint32_t addNode(FilterExpr::Impl::Node n) {
        out_.nodes.push_back(std::move(n));
        return static_cast<uint32_t>(out_.nodes.size() - 1);
    }

    // A chain a AND b AND c becomes one node with three children, so that evaluating a long chain does not
    // recurse once for each link.
    uint32_t joined(Kind kind, const std::vector<uint32_t>& parts) {
        // A single part stands for itself, so a plain comparison or a pair of parentheses adds no
        // node.
        if (parts.size() == 1) return parts[0];
        FilterExpr::Impl::Node n;
        n.kind = kind;
        // The parts are inserted together, after all of them have been parsed. Nested groups have
        // put their own children in kids by then, so this run stays unbroken, as first and count
        // require.
        n.first = static_cast<uint32_t>(out_.kids.size());
        n.count = static_cast<uint32_t>(parts.size());
        out_.kids.insert(out_.kids.end(), parts.begin(), parts.end());
        return addNode(std::move(n));
    }

    // OR calls AND and AND calls NOT, which gives the usual precedence: X = 1 OR Y = 2 AND Z = 3
    // becomes an Or of X = 1 and an And of the other two.
    uint32_t parseOr(int depth) {
        std::vector<uint32_t> parts{parseAnd(depth)};
        while (peek().kind == Tok::Or) {
            next();
            parts.push_back(parseAnd(depth));
        }
        return joined(Kind::Or, parts);
    }

    uint32_t parseAnd(int depth) {
        std::vector<uint32_t> parts{parseNot(depth)};
        while (peek().kind == Tok::And) {
            next();
            parts.push_back(parseNot(depth));
        }
        return joined(Kind::And, parts);
    }

    uint32_t parseNot(int depth) {
        const Token t = peek();
        // depth grows only with NOT and parentheses: 99 levels pass and the hundredth is refused.
        // The same limit bounds the recursion of eval() and equality(), which follow this nesting.
        if (depth >= kMaxDepth) fail(t.at, "uttrykket har for mange nivåer av NOT og parenteser");
        if (t.kind == Tok::Not) {
            next();
            // NOT takes in only what parseNot reads, one comparison or one group in parentheses,
            // so NOT A = 1 AND B = 2 negates A = 1 alone.
            const uint32_t inner = parseNot(depth + 1);
            FilterExpr::Impl::Node n;
            n.kind = Kind::Not;
            n.first = static_cast<uint32_t>(out_.kids.size());
            n.count = 1;
            out_.kids.push_back(inner);
            return addNode(std::move(n));
        }
        if (t.kind == Tok::LParen) {
            next();
            const uint32_t inner = parseOr(depth + 1);
            const Token close = peek();
            if (close.kind != Tok::RParen) fail(close.at, "ventet «)»");
            next();
            return inner;
        }
        return parseComparison();
    }

    // One side of a comparison. With isField set, field is an index into the header's fields;
    // otherwise kind tells which of the value members holds the constant. at is where messages
    // about this side point.
    struct Operand {
        bool isField = false;
        size_t at = 0, end = 0;
        int field = -1;
        ConstKind kind = ConstKind::Number;
        double number = 0;
        int32_t day = 0;
        bool logical = false;
        std::string text;  // UTF-8
    };

    // what names the thing expected here, for the messages about a missing or unsuitable operand.
    Operand parseOperand(const char* what) {
        Token t = next();
        Operand o;
        o.at = t.at;
        switch (t.kind) {
            case Tok::Name: {
                o.isField = true;
                o.end = t.end;
                const std::string_view name = word(t);
                // System fields are passed over, so naming one is answered as if it did not exist.
                // If two names differ only in case, the first field is taken.
                for (size_t i = 0; i < h_.fields.size(); ++i) {
                    if (!h_.fields[i].system && detail::sameIgnoringCase(h_.fields[i].name, name)) {
                        o.field = static_cast<int>(i);
                        break;
                    }
                }
                if (o.field < 0)
                    fail(t.at, "feltet «" + std::string(name) + "» finnes ikke i tabellen",
                         ErrorKind::NotFound);
                return o;
            }
            case Tok::Sign: {
                const Token num = peek();
                // The number must begin where the sign ends, so -5 is accepted and "- 5" is not. A
                // sign before a date or a name is refused as well.
                if (num.kind != Tok::Number || num.at != t.end)
                    fail(t.at, "et fortegn må stå rett foran et tall");
                next();
                o = numberOperand(num);
                // numberOperand sets the place of the digits; it is moved back so that a later
                // message points at the sign.
                o.at = t.at;
                if (s_[t.at] == '-') o.number = -o.number;
                return o;
            }
            case Tok::Number:
                return numberOperand(t);
            case Tok::Date:
                return dateOperand(t);
            case Tok::Logical: {
                o.kind = ConstKind::Logical;
                o.end = t.end;
                // In .T. the letter is the second character, and TRUE and FALSE begin with theirs,
                // so one letter settles both forms.
                const char c = s_[t.at] == '.' ? s_[t.at + 1] : s_[t.at];
                o.logical = c == 'T' || c == 't' || c == 'Y' || c == 'y';
                return o;
            }
            case Tok::Text: {
                o.kind = ConstKind::Text;
                o.end = t.end;
                const char q = s_[t.at];
                // The bound leaves out the closing quote. In 'D''Or' the first quote of the pair
                // is copied and the extra step passes the second, which gives D'Or.
                for (size_t i = t.at + 1; i + 1 < t.end; ++i) {
                    o.text.push_back(s_[i]);
                    if (s_[i] == q) ++i;  // a doubled quote
                }
                while (!o.text.empty() && o.text.back() == ' ') o.text.pop_back();
                return o;
            }
            case Tok::End:
                fail(t.at, std::string("det mangler ") + what);
            default:
                fail(t.at, std::string("ventet ") + what);
        }
    }

    Operand numberOperand(const Token& t) {
        Operand o;
        o.at = t.at;
        o.end = t.end;
        // from_chars accepts only a point, whatever the locale, so 12,5 is read from a copy as
        // 12.5.
        std::string digits(word(t));
        for (char& c : digits)
            if (c == ',') c = '.';
        const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), o.number);
        // A number too large for a double is refused here instead of being compared as infinity.
        if (ec != std::errc() || p != digits.data() + digits.size() || !std::isfinite(o.number))
            fail(t.at, "tallet «" + std::string(word(t)) + "» kan ikke leses");
        return o;
    }

    Operand dateOperand(const Token& t) {
        Operand o;
        o.kind = ConstKind::Date;
        o.at = t.at;
        o.end = t.end;
        const std::string_view w = word(t);
        // A Date token has two points with digits on both sides, so both searches succeed: 5.3.24
        // gives p1 = 1 and p2 = 3.
        const size_t p1 = w.find('.'), p2 = w.find('.', p1 + 1);
        const std::string_view dd = w.substr(0, p1), mm = w.substr(p1 + 1, p2 - p1 - 1),
                               yy = w.substr(p2 + 1);
        // The limits on length also keep num() below from overflowing.
        if (dd.size() > 2 || mm.size() > 2 || (yy.size() != 2 && yy.size() != 4))
            fail(t.at, "datoen «" + std::string(w) + "» skal skrives dd.mm.åå eller dd.mm.åååå");
        auto num = [](std::string_view v) {
            int n = 0;
            for (char c : v) n = n * 10 + (c - '0');
            return n;
        };
        const int day = num(dd), month = num(mm);
        int year = num(yy);
        if (yy.size() == 2) {
            // The year nearest to today that ends in these digits; of two equally near, the earlier.
            const int now = rtl::DecodeDate(rtl::Date()).year;
            // Starts in the century before this one and moves up only when that is strictly
            // nearer. If the current year is 2024, 30 goes from 1930 to 2030 (6 years away against
            // 94), 80 stays at 1980 (44 against 56), and 74 stays at 1974, since both are 50 away.
            // The choice is made when the filter is compiled.
            int best = now - ((now % 100) + 100) % 100 + year - 100;
            for (int cand = best + 100; cand <= best + 200; cand += 100)
                if (std::abs(cand - now) < std::abs(best - now)) best = cand;
            year = best;
        }
        // The calendar check comes before EncodeDate, so 31.02.2024 ends in a message and is never
        // encoded.
        if (year < 1 || !rtl::IsValidDate(year, month, day))
            fail(t.at, "datoen «" + std::string(w) + "» finnes ikke");
        o.day = static_cast<int32_t>(rtl::EncodeDate(year, month, day));
        return o;
    }

    uint32_t parseComparison() {
        const Operand left = parseOperand("et felt eller en verdi");
        const Token opTok = peek();
        if (opTok.kind != Tok::Op) fail(opTok.at, "ventet en sammenligning (=, <>, <, >, <= eller >=)");
        next();
        const Operand right = parseOperand(left.isField ? "en verdi etter sammenligningen" : "et felt");
        if (left.isField == right.isField) {
            if (left.isField) fail(right.at, "et felt kan bare sammenlignes med en verdi, ikke med et felt");
            fail(left.at, "en av de to sidene må være et felt");
        }
        const Operand& field = left.isField ? left : right;
        const Operand& constant = left.isField ? right : left;
        const Op op = left.isField ? opTok.op : mirrored(opTok.op);
        const FieldDef& f = h_.fields[static_cast<size_t>(field.field)];
        const auto kind = kindOfField(h_, f);
        if (!kind)
            fail(field.at,
                 "feltet «" + f.name + "» (type " + std::string(1, f.type) + ") kan ikke brukes i et filter");
        if (*kind != constant.kind)
            fail(constant.at,
                 "feltet «" + f.name + "» holder " + kindNoun(*kind) + ", ikke " + kindNoun(constant.kind));

        FilterExpr::Impl::Node n;
        n.op = op;
        n.constKind = constant.kind;
        n.field = static_cast<uint32_t>(field.field);
        n.number = constant.number;
        n.day = constant.day;
        n.logical = constant.logical;
        n.kind = Kind::Decoded;
        // The tests read the field of the expression's own copy of the header.
        const HeaderInfo& h = out_.header;
        const FieldDef& def = h.fields[n.field];
        // Fields that carry null flags go through the decoder, which knows them.
        const bool nullable = !fieldbytes::plainLayout(f);
        switch (f.type) {
            case 'N':
            case 'F':
                if (!nullable) {
                    n.kind = Kind::Number;
                    n.test = NumberTest{&h, &def, f.offset, f.length, op, constant.number};
                }
                break;
            case 'D':
                if (!nullable && f.length == 8) {
                    n.kind = Kind::Date;
                    const rtl::YMD ymd = rtl::DecodeDate(constant.day);
                    if (ymd.year > 9999) fail(constant.at, "året må ha fire sifre");
                    const std::string b = std::to_string(ymd.year * 10000 + ymd.month * 100 + ymd.day);
                    const std::string padded = std::string(8 - std::min<size_t>(8, b.size()), '0') + b;
                    n.test = dateTest(f.offset, op,
                                      detail::dateKey(reinterpret_cast<const uint8_t*>(padded.data())));
                }
                break;
            case 'L':
                if (!nullable && f.length == 1) {
                    n.kind = Kind::Logical;
                    LogicalTest t;
                    t.offset = f.offset;
                    for (int c = 0; c < 256; ++c) {
                        const auto byte = static_cast<uint8_t>(c);
                        bool b = false;
                        if (fieldbytes::plainLogical(&byte, 1, b) == fieldbytes::Read::Value)
                            t.pass[byte] = compare(op, b, constant.logical);
                    }
                    n.test = t;
                }
                break;
            case 'C':
                if (!nullable) {
                    n.kind = Kind::Text;
                    std::string bad;
                    auto bytes = encodeText(h_.codePage, constant.text, &bad);
                    if (!bytes) fail(constant.at, "tegnet «" + bad + "» finnes ikke i tabellens tegnsett");
                    n.text = std::move(*bytes);
                    n.test = TextTest{f.offset, f.length, op, n.text};
                }
                break;
            default:
                break;
        }
        // The decoder reads a date or logical field of an odd length as no value, so it matches nothing.
        if (n.kind == Kind::Decoded) {
            n.text = constant.text;
            n.test = DecodedTest{
                &h, &def, constant.kind, op, constant.number, constant.day, constant.logical, constant.text};
        }
        return addNode(std::move(n));
    }
};

FilterExpr::FilterExpr() : d(std::make_unique<Impl>()) {}
FilterExpr::~FilterExpr() = default;

std::shared_ptr<const FilterExpr> FilterExpr::compile(std::string_view text, const HeaderInfo& h) {
    std::shared_ptr<FilterExpr> e(new FilterExpr());
    e->d->text = std::string(text);
    e->d->header = h;
    FilterParser parser(e->d->text, h, *e->d);
    e->d->root = parser.parse();
    e->d->selector = e->d->plan();
    return e;
}

bool FilterExpr::matches(const uint8_t* record) const {
    return d->selector->matches(record);
}

uint32_t FilterExpr::select(const uint8_t* run, uint32_t count, size_t len, uint32_t max, uint32_t* out,
                            uint32_t& read) const {
    return d->selector->select(run, count, len, max, out, read);
}

const std::string& FilterExpr::text() const {
    return d->text;
}

// The test is necessary but not sufficient: for B = 2 AND A > 1 it says only B = 2, so records
// found with it must still go through matches(). It is empty when the tree has no equality outside
// Or and Not.
std::optional<FilterExpr::EqualityTest> FilterExpr::equalityTest() const {
    return d->equality(d->root);
}

}  // namespace db

// The filter's readings of number, date and logical fields straight from their bytes, against the decoder:
// for every field content, however odd, a comparison holds exactly when the decoded value satisfies it, and
// testing a run of records at once picks the records that testing them one by one does.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/db/field_codec.h"
#include "platform/db/filter_expr.h"
#include "platform/rtl/datetime.h"

namespace {

// Fields of every kind the readings cover, at odd widths too; the number fields are wide enough for more
// than 15 digits.
db::HeaderInfo makeHeader() {
    db::HeaderInfo h;
    h.codePage = 865;
    const struct {
        const char* name;
        char type;
        uint32_t length;
        uint8_t decimals;
    } fields[] = {{"MOR", 'N', 6, 0},  {"TALL", 'N', 20, 4}, {"PH", 'F', 8, 3},
                  {"DATO", 'D', 8, 0}, {"ALT", 'L', 1, 0},   {"TID", 'C', 5, 0}};
    uint32_t offset = 1;
    for (const auto& f : fields) {
        db::FieldDef d;
        d.name = f.name;
        d.type = f.type;
        d.length = f.length;
        d.decimals = f.decimals;
        d.offset = offset;
        offset += f.length;
        h.fields.push_back(d);
    }
    h.recordLength = offset;
    return h;
}

const char* const kOps[] = {"=", "<>", "<", ">", "<=", ">="};

template <class T>
bool holds(const std::string& op, const T& a, const T& b) {
    if (op == "=") return a == b;
    if (op == "<>") return a != b;
    if (op == "<") return a < b;
    if (op == ">") return a > b;
    if (op == "<=") return a <= b;
    return a >= b;
}

// One comparison of the expression, and what the decoder says of it.
struct Comparison {
    size_t field;
    std::string op;
    std::string constantText;
    db::Value constant;

    std::string text(const db::HeaderInfo& h) const { return h.fields[field].name + op + constantText; }
    bool expected(const db::HeaderInfo& h, const uint8_t* rec) const {
        const db::Value v = db::decodeField(h, h.fields[field], rec);
        if (const double* c = std::get_if<double>(&constant)) {
            const double* d = std::get_if<double>(&v);
            return d && holds(op, *d, *c);
        }
        if (const auto* c = std::get_if<db::DateValue>(&constant)) {
            const auto* d = std::get_if<db::DateValue>(&v);
            return d && holds(op, d->days, c->days);
        }
        if (const bool* c = std::get_if<bool>(&constant)) {
            const bool* b = std::get_if<bool>(&v);
            return b && holds(op, *b, *c);
        }
        const auto* t = std::get_if<db::TextValue>(&v);
        return t && holds(op, t->utf8.compare(std::get<db::TextValue>(constant).utf8), 0);
    }
};

db::Value numberConstant(const std::string& text) {
    std::string s = text;
    std::replace(s.begin(), s.end(), ',', '.');
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

struct DateConstant {
    const char* text;
    int y, m, d;
};

// Constants on both sides of the odd contents below: the first and last days there are, leap days, the
// turn of a month, a two-digit year (of the clock's century).
const DateConstant kDates[] = {{"17.12.2001", 2001, 12, 17}, {"16.12.2001", 2001, 12, 16},
                               {"18.12.01", 2001, 12, 18},   {"30.04.2001", 2001, 4, 30},
                               {"01.05.2001", 2001, 5, 1},   {"28.02.2001", 2001, 2, 28},
                               {"29.02.2000", 2000, 2, 29},  {"01.01.0001", 1, 1, 1},
                               {"31.12.9999", 9999, 12, 31}, {"17.12.1901", 1901, 12, 17}};

const char* const kNumbers[] = {"0",
                                "123",
                                "-123",
                                "1,5",
                                "1.50",
                                "0.5",
                                "150",
                                "-0",
                                "0.1",
                                "12",
                                "5",
                                "123.45",
                                "1234567890123456",
                                "99999",
                                "9007199254740993",
                                "999999999999999",
                                "0.3",
                                "900719925474099.4"};

// Contents as this program, dBase and other programs leave them, and as damage leaves them.
std::vector<std::string> numberContents(size_t width) {
    std::vector<std::string> forms = {
        "123",     "   123",  "123   ", "0123", "000123", "+123", "-123", "-0123",    "-0",
        "0",       "-",       "+",      "1.5",  "1,5",    "1.50", "0.3",  ".5",       "5.",
        "-.5",     "1.5e2",   "1e",     "12a",  "12 3",   "--5",  "+-5",  " - 5",     "1,0.5",
        "1.000,5", "1,000.5", "****",   "",     "0.1",    "-1.5", "1..5", "150.0000", "123.45"};
    std::vector<std::string> out;
    for (const std::string& f : forms) {
        if (f.size() > width) continue;
        out.push_back(std::string(width - f.size(), ' ') + f);  // right-aligned, as written
        out.push_back(f + std::string(width - f.size(), ' '));  // left-aligned
    }
    out.push_back(std::string(width, '\0'));
    out.push_back(std::string(width - 3, '\0') + "012");
    out.push_back(std::string(width - 3, ' ') + std::string("12\0", 3));
    out.push_back(std::string(width, '\xff'));
    if (width >= 20) {
        for (const std::string f :
             {"1234567890123456", "12345678901234567", "9007199254740993", "0.123456789012345678",
              "-9007199254740993.00", "999999999999999", "1234567890123456.0", "0000000000000000123",
              "99999999999999999999", "9007199254740993.0", "900719925474099.35", "0.30000000000000"})
            out.push_back(std::string(width - f.size(), ' ') + f);
    }
    return out;
}

const std::vector<std::string> kDateContents = {"20011217",
                                                "20011216",
                                                "20011218",
                                                "2001121 ",
                                                " 2001121",
                                                "        ",
                                                "00000000",
                                                "0000    ",
                                                "20010431",
                                                "20010430",
                                                "20010501",
                                                "20010229",
                                                "20000229",
                                                "19000229",
                                                "00010101",
                                                "00001217",
                                                "011217  ",
                                                "  011217",
                                                "20011301",
                                                "20011200",
                                                "20011232",
                                                "2001-12-",
                                                "99991231",
                                                "2001121a",
                                                "19011217",
                                                "20020101",
                                                "2001 217",
                                                std::string(8, '\0'),
                                                "\xff\xff\xff\xff\xff\xff\xff\xff"};

class FilterBytes : public ::testing::Test {
  protected:
    void SetUp() override { rtl::SetClockForTesting(rtl::EncodeDate(2001, 12, 17) + 0.5); }
    void TearDown() override { rtl::SetClockForTesting(std::nullopt); }

    const db::HeaderInfo h_ = makeHeader();

    size_t field(const char* name) const {
        for (size_t i = 0; i < h_.fields.size(); ++i)
            if (h_.fields[i].name == name) return i;
        return 0;
    }
    std::vector<uint8_t> blank() const { return std::vector<uint8_t>(h_.recordLength, ' '); }
    void put(std::vector<uint8_t>& rec, size_t f, const std::string& bytes) const {
        std::memcpy(&rec[h_.fields[f].offset], bytes.data(), h_.fields[f].length);
    }

    // Every comparison of the field with each constant, by itself and as part of a run: each record where
    // it holds for the decoder passes, and no other.
    void checkAll(size_t f, const std::vector<std::string>& contents, const std::vector<Comparison>& cmps) {
        std::vector<std::vector<uint8_t>> records;
        for (const std::string& c : contents) {
            records.push_back(blank());
            put(records.back(), f, c);
        }
        for (const Comparison& c : cmps) {
            const auto e = db::FilterExpr::compile(c.text(h_), h_);
            std::vector<bool> want;
            for (size_t i = 0; i < records.size(); ++i) {
                const bool expected = c.expected(h_, records[i].data());
                want.push_back(expected);
                EXPECT_EQ(e->matches(records[i].data()), expected)
                    << c.text(h_) << " on «" << contents[i] << "»";
            }
            checkRun(*e, records, want, c.text(h_));
        }
    }

    // The records laid end to end, every third marked deleted: a run gives the live ones that pass.
    void checkRun(const db::FilterExpr& e, const std::vector<std::vector<uint8_t>>& records,
                  const std::vector<bool>& pass, const std::string& what) {
        std::vector<uint8_t> run;
        std::vector<uint32_t> want;
        for (size_t i = 0; i < records.size(); ++i) {
            std::vector<uint8_t> r = records[i];
            if (i % 3 == 2) r[0] = '*';
            run.insert(run.end(), r.begin(), r.end());
            if (pass[i] && i % 3 != 2) want.push_back(static_cast<uint32_t>(i));
        }
        std::vector<uint32_t> out(records.size());
        uint32_t read = 0;
        const auto count = static_cast<uint32_t>(records.size());
        const uint32_t n = e.select(run.data(), count, h_.recordLength, count, out.data(), read);
        out.resize(n);
        EXPECT_EQ(out, want) << what;
        EXPECT_EQ(read, count) << what;
    }
};

TEST_F(FilterBytes, NumbersCompareAsTheDecoderReadsThem) {
    for (const char* name : {"MOR", "TALL", "PH"}) {
        const size_t f = field(name);
        std::vector<Comparison> cmps;
        for (const char* op : kOps)
            for (const char* c : kNumbers) cmps.push_back({f, op, c, numberConstant(c)});
        checkAll(f, numberContents(h_.fields[f].length), cmps);
    }
}

TEST_F(FilterBytes, DatesCompareAsTheDecoderReadsThem) {
    const size_t f = field("DATO");
    std::vector<Comparison> cmps;
    for (const char* op : kOps)
        for (const DateConstant& d : kDates)
            cmps.push_back(
                {f, op, d.text, db::DateValue{static_cast<int32_t>(rtl::EncodeDate(d.y, d.m, d.d))}});
    checkAll(f, kDateContents, cmps);
}

TEST_F(FilterBytes, EveryLogicalByteComparesAsTheDecoderReadsIt) {
    const size_t f = field("ALT");
    std::vector<std::string> contents;
    for (int b = 0; b < 256; ++b) contents.emplace_back(1, static_cast<char>(b));
    std::vector<Comparison> cmps;
    for (const char* op : kOps) {
        cmps.push_back({f, op, "True", true});
        cmps.push_back({f, op, ".F.", false});
    }
    checkAll(f, contents, cmps);
}

// Several comparisons joined: a date range is tested as one, also when it holds no day, and when more
// than two tests or other fields join it.
TEST_F(FilterBytes, JoinedComparisonsAsTheirPartsSay) {
    const size_t mor = field("MOR"), dato = field("DATO"), alt = field("ALT");
    std::vector<std::vector<uint8_t>> records;
    for (const std::string& d : kDateContents) {
        for (const char* m : {"   123", "  0123", "   124", "      ", "  12a "}) {
            for (const char v : {'T', 'n', '?'}) {
                records.push_back(blank());
                put(records.back(), dato, d);
                put(records.back(), mor, m);
                records.back()[h_.fields[alt].offset] = static_cast<uint8_t>(v);
            }
        }
    }
    auto date = [&](const char* op, const DateConstant& d) {
        return Comparison{dato, op, d.text,
                          db::DateValue{static_cast<int32_t>(rtl::EncodeDate(d.y, d.m, d.d))}};
    };
    const Comparison m123{mor, "=", "123", 123.0}, vraket{alt, "=", "True", true};
    struct Case {
        std::vector<Comparison> parts;
        bool all;  // AND, else OR
    };
    std::vector<Case> cases;
    for (const DateConstant& a : kDates) {
        for (const DateConstant& b : kDates) {
            cases.push_back({{date(">=", a), date("<=", b)}, true});
            cases.push_back({{date(">", a), date("<", b)}, true});
            cases.push_back({{date("=", a), date("<=", b)}, true});
            cases.push_back({{date("<>", a), date(">=", b)}, true});
            cases.push_back({{date(">=", a), date("<=", b), vraket}, true});
            cases.push_back({{date("=", a), date("=", b)}, false});
        }
        cases.push_back({{date(">=", a), m123}, true});
        cases.push_back({{m123, date("<", a)}, false});
        cases.push_back({{vraket, date("=", a)}, false});
    }
    cases.push_back({{m123, vraket}, true});
    cases.push_back({{m123, vraket}, false});
    for (const Case& c : cases) {
        std::string text;
        for (const Comparison& p : c.parts)
            text += (text.empty() ? "" : c.all ? " AND " : " OR ") + p.text(h_);
        const auto e = db::FilterExpr::compile(text, h_);
        std::vector<bool> want;
        for (const auto& r : records) {
            bool pass = c.all;
            for (const Comparison& p : c.parts)
                pass = c.all ? pass && p.expected(h_, r.data()) : pass || p.expected(h_, r.data());
            want.push_back(pass);
            ASSERT_EQ(e->matches(r.data()), pass) << text << " on " << std::string(r.begin(), r.end());
        }
        checkRun(*e, records, want, text);
    }
}

// Random numbers of up to 19 digits, the point anywhere: each field equals its decoded value, and no
// nearer double to either side (the reading rounds once, as the decoder does).
TEST_F(FilterBytes, EveryNumberEqualsItsDecodedValueAndNoNeighbour) {
    std::mt19937 rng(7);
    const size_t f = field("TALL");
    for (int round = 0; round < 20000; ++round) {
        const size_t digits = 1 + rng() % 19;
        std::string s;
        for (size_t i = 0; i < digits; ++i) s.push_back(static_cast<char>('0' + rng() % 10));
        if (rng() % 4 != 0) s.insert(s.begin() + static_cast<std::ptrdiff_t>(rng() % digits), '.');
        if (s[0] == '.') s.insert(s.begin(), '0');
        if (rng() % 3 == 0) s.insert(s.begin(), '-');
        if (s.size() > 20) continue;
        std::vector<uint8_t> rec = blank();
        put(rec, f, std::string(20 - s.size(), ' ') + s);
        const db::Value v = db::decodeField(h_, h_.fields[f], rec.data());
        ASSERT_TRUE(std::holds_alternative<double>(v)) << s;
        const double d = std::get<double>(v);
        for (const double c : {d, std::nextafter(d, -1e300), std::nextafter(d, 1e300)}) {
            char buf[400];
            const std::string text(buf,
                                   std::to_chars(buf, buf + sizeof buf, c, std::chars_format::fixed).ptr);
            const auto e = db::FilterExpr::compile("TALL=" + text, h_);
            ASSERT_EQ(e->matches(rec.data()), c == d) << "«" << s << "» = " << text;
        }
    }
}

// A random expression over random bytes: what one record at a time and a run at once say agrees with the
// decoder, and a run stops after as many rows as it was asked for.
TEST_F(FilterBytes, RandomExpressionsOverRandomBytes) {
    std::mt19937 rng(20011217);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const std::string alphabet = std::string("0123456789      -+.,eE*aT") + '\0' + '\xff';
    auto randomBytes = [&](size_t n, bool plain) {
        std::string s(n, ' ');
        if (plain) {
            // Mostly what writers write: right-aligned digits, a sign, a point.
            const size_t len = 1 + pick(n);
            for (size_t i = n - len; i < n; ++i) s[i] = static_cast<char>('0' + pick(10));
            if (len > 2 && pick(3) == 0) s[n - 1 - pick(len - 1)] = '.';
            if (len < n && pick(4) == 0) s[n - len - 1] = '-';
        } else {
            for (char& c : s) c = alphabet[pick(alphabet.size())];
        }
        return s;
    };
    auto randomDate = [&]() -> std::string {
        switch (pick(4)) {
            case 0:
                return kDateContents[pick(kDateContents.size())];
            case 1:
                return randomBytes(8, false);
            default: {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%04d%02d%02d", static_cast<int>(1999 + pick(4)),
                              static_cast<int>(pick(14)), static_cast<int>(pick(33)));
                return std::string(buf, 8);
            }
        }
    };
    const char* const kLogicals = "TtYyFfNn ?\0";
    const char* const kTexts[] = {"'08:30'", "'9'", "''", "'a''b'", "'ZZ'"};

    // A comparison, as text and as the decoder's verdict.
    struct Node {
        std::vector<Node> kids;
        enum { Leaf, And, Or, Not } kind = Leaf;
        Comparison cmp{};
    };
    std::function<Node(int)> randomNode = [&](int depth) {
        Node n;
        if (depth < 3 && pick(3) == 0) {
            n.kind = pick(5) == 0 ? Node::Not : pick(2) ? Node::And : Node::Or;
            const size_t kids = n.kind == Node::Not ? 1 : 2 + pick(2);
            for (size_t k = 0; k < kids; ++k) n.kids.push_back(randomNode(depth + 1));
            return n;
        }
        const std::string op = kOps[pick(6)];
        switch (pick(5)) {
            case 0:
            case 1: {
                const char* name = pick(2) ? "MOR" : pick(2) ? "TALL" : "PH";
                const char* c = kNumbers[pick(std::size(kNumbers))];
                n.cmp = {field(name), op, c, numberConstant(c)};
                break;
            }
            case 2: {
                const DateConstant& d = kDates[pick(std::size(kDates))];
                n.cmp = {field("DATO"), op, d.text,
                         db::DateValue{static_cast<int32_t>(rtl::EncodeDate(d.y, d.m, d.d))}};
                break;
            }
            case 3:
                n.cmp = pick(2) ? Comparison{field("ALT"), op, "True", true}
                                : Comparison{field("ALT"), op, "False", false};
                break;
            default: {
                const std::string t = kTexts[pick(std::size(kTexts))];
                std::string utf8;
                for (size_t i = 1; i + 1 < t.size(); ++i) {
                    utf8.push_back(t[i]);
                    if (t[i] == '\'') ++i;
                }
                n.cmp = {field("TID"), op, t, db::TextValue{utf8}};
                break;
            }
        }
        return n;
    };
    std::function<std::string(const Node&)> text = [&](const Node& n) -> std::string {
        if (n.kind == Node::Leaf) return n.cmp.text(h_);
        if (n.kind == Node::Not) return "NOT (" + text(n.kids[0]) + ")";
        std::string s;
        for (const Node& k : n.kids)
            s += (s.empty() ? "(" : n.kind == Node::And ? " AND (" : " OR (") + text(k) + ")";
        return s;
    };
    std::function<bool(const Node&, const uint8_t*)> eval = [&](const Node& n, const uint8_t* rec) -> bool {
        switch (n.kind) {
            case Node::Leaf:
                return n.cmp.expected(h_, rec);
            case Node::Not:
                return !eval(n.kids[0], rec);
            case Node::And:
                return std::all_of(n.kids.begin(), n.kids.end(), [&](const Node& k) { return eval(k, rec); });
            case Node::Or:
                return std::any_of(n.kids.begin(), n.kids.end(), [&](const Node& k) { return eval(k, rec); });
        }
        return false;
    };

    for (int round = 0; round < 400; ++round) {
        const Node root = randomNode(0);
        const std::string expr = text(root);
        const auto e = db::FilterExpr::compile(expr, h_);
        const size_t count = 1 + pick(300);
        std::vector<uint8_t> run;
        std::vector<uint32_t> want;
        for (size_t i = 0; i < count; ++i) {
            std::vector<uint8_t> r = blank();
            if (pick(8) == 0) r[0] = '*';
            put(r, field("MOR"), randomBytes(6, pick(4) != 0));
            put(r, field("TALL"), randomBytes(20, pick(4) != 0));
            put(r, field("PH"), randomBytes(8, pick(4) != 0));
            put(r, field("DATO"), randomDate());
            r[h_.fields[field("ALT")].offset] = static_cast<uint8_t>(kLogicals[pick(11)]);
            put(r, field("TID"), pick(2) ? std::string("08:30") : randomBytes(5, false));
            const bool expected = eval(root, r.data());
            ASSERT_EQ(e->matches(r.data()), expected) << expr << " on " << std::string(r.begin(), r.end());
            if (expected && r[0] != '*') want.push_back(static_cast<uint32_t>(i));
            run.insert(run.end(), r.begin(), r.end());
        }
        // Asked for at most max rows, a run gives the first max and stops after the last of them.
        const auto max = static_cast<uint32_t>(1 + pick(count + 2));
        std::vector<uint32_t> out(count);
        uint32_t read = 0;
        const uint32_t n =
            e->select(run.data(), static_cast<uint32_t>(count), h_.recordLength, max, out.data(), read);
        out.resize(n);
        std::vector<uint32_t> first(want.begin(), want.begin() + std::min<size_t>(max, want.size()));
        ASSERT_EQ(out, first) << expr;
        ASSERT_EQ(read, first.size() == max ? first.back() + 1 : count) << expr;
    }
}

}  // namespace

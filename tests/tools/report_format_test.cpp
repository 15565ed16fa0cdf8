// The report's numbers: a quick way for the plain cases, the standard library's exact conversion for the
// rest, and the same text either way.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "tools/report/chart.h"
#include "tools/report/format.h"
#include "tools/report/html.h"

namespace {

const std::string nb = "\u00A0";

TEST(ReportFormat, TrickyNumbers) {
    struct Case {
        const char* what;
        std::string got, want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        // Whole numbers round a half away from zero.
        {"whole 0.5", report::wholeNumber(0.5), "1"},
        {"whole -0.4 (no minus on zero)", report::wholeNumber(-0.4), "0"},
        {"whole -2.5", report::wholeNumber(-2.5), "-3"},
        {"whole 999.5", report::wholeNumber(999.5), "1" + nb + "000"},
        {"whole 1234567.5", report::wholeNumber(1234567.5), "1" + nb + "234" + nb + "568"},
        {"whole 1e20", report::wholeNumber(1e20),
         "100" + nb + "000" + nb + "000" + nb + "000" + nb + "000" + nb + "000" + nb + "000"},
        {"whole nan", report::wholeNumber(std::nan("")), "?"},
        {"whole inf", report::wholeNumber(inf), "∞"},
        {"whole -inf", report::wholeNumber(-inf), "-∞"},
        // Decimals are the binary value rounded to the nearest, ties to even, as the library does.
        {"1 decimal 0.05 (just above)", report::decimalNumber(0.05, 1), "0,1"},
        {"1 decimal 0.15 (just below)", report::decimalNumber(0.15, 1), "0,1"},
        {"1 decimal 0.25 (a tie)", report::decimalNumber(0.25, 1), "0,2"},
        {"1 decimal 0.35", report::decimalNumber(0.35, 1), "0,3"},
        {"1 decimal 2", report::decimalNumber(2.0, 1), "2"},
        {"1 decimal -0.04", report::decimalNumber(-0.04, 1), "0"},
        {"1 decimal 1234.56", report::decimalNumber(1234.56, 1), "1" + nb + "234,6"},
        {"1 decimal past 1e14", report::decimalNumber(12345678901234.56, 1),
         "12" + nb + "345" + nb + "678" + nb + "901" + nb + "234,6"},
        {"percent 12.345", report::percent(12.345), "12,35" + nb + "%"},
        {"percent 0.125 (a tie)", report::percent(0.125), "0,12" + nb + "%"},
        {"percent 0.375 (a tie)", report::percent(0.375), "0,38" + nb + "%"},
        {"percent 99.995", report::percent(99.995), "100" + nb + "%"},
        {"percent -0.001", report::percent(-0.001), "0" + nb + "%"},
        {"percent 1e14 + 0.125", report::percent(1e14 + 0.125),
         "100" + nb + "000" + nb + "000" + nb + "000" + nb + "000,12" + nb + "%"},
        // Female numbers as the table holds them.
        {"plain 12", report::plainNumber(12), "12"},
        {"plain 1234567 (no groups)", report::plainNumber(1234567), "1234567"},
        {"plain -0", report::plainNumber(-0.0), "0"},
        {"plain 12.5", report::plainNumber(12.5), "12,5"},
        {"plain 0.1", report::plainNumber(0.1), "0,1"},
        {"plain 2^53 + 2", report::plainNumber(9007199254740994.0), "9007199254740994"},
        {"plain 1e22", report::plainNumber(1e22), "10000000000000000000000"},
        {"svg 0.05", report::svgNumber(0.05), "0.1"},
        {"svg -0.05", report::svgNumber(-0.05), "-0.1"},
        {"svg 2.25", report::svgNumber(2.25), "2.3"},
        {"svg 1", report::svgNumber(1), "1"},
        {"svg nan", report::svgNumber(std::nan("")), "0"},
        {"date", report::dateText(36970), "20.03.2001"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// The library's text of v in fixed notation with `decimals` places, in the Norwegian form.
std::string exact(double v, int decimals) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::string s(buf, r.ptr);
    bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    const size_t point = s.find('.');
    std::string whole = s.substr(0, point), fraction = point == std::string::npos ? "" : s.substr(point + 1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (whole.find_first_not_of('0') == std::string::npos && fraction.empty()) negative = false;
    std::string out = negative ? "-" : "";
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) out += nb;
        out += whole[i];
    }
    if (!fraction.empty()) out += "," + fraction;
    return out;
}

// Values near the halves where the quick way must step aside, and values typed with a few decimals.
TEST(ReportFormat, DecimalsAgreeWithTheExactConversion) {
    std::mt19937_64 rng(2001);
    for (int i = 0; i < 200000; ++i) {
        const int typed = static_cast<int>(rng() % 4);
        double v = static_cast<double>(static_cast<int64_t>(rng() % 20000000) - 10000000) /
                   std::pow(10.0, typed + 1);
        if (i % 3 == 0) v = std::nextafter(v, (rng() & 1) ? 1e300 : -1e300);
        if (i % 7 == 0) v = static_cast<double>(rng() % 1000000000000000ULL) / 1000.0;
        ASSERT_EQ(report::decimalNumber(v, 1), exact(v, 1)) << v;
        ASSERT_EQ(report::decimalNumber(v, 2), exact(v, 2)) << v;
        ASSERT_EQ(report::wholeNumber(v), exact(std::round(v), 0)) << v;
    }
}

TEST(ReportFormat, PageWritersWriteWhatTheStringsSay) {
    report::Html out;
    out << report::wholeText(1234.5) << "|" << report::wholeText(std::nullopt) << "|"
        << report::percentText(87.125) << "|" << report::decimalText(3.25, 1) << "|"
        << report::plainText(17.0) << "|" << report::dayText(36970) << "|" << report::countText(-12) << "|"
        << report::svgText(4.44);
    EXPECT_EQ(out.str(), report::wholeNumber(1234.5) + "||" + report::percent(87.125) + "|" +
                             report::decimalNumber(3.25, 1) + "|17|20.03.2001|-12|4.4");
}

TEST(ReportFormat, TextEscapedInBulk) {
    EXPECT_EQ(report::escaped("Ærøy & Sønn <\"AS\"> 'x'\x01\x7F"),
              "Ærøy &amp; Sønn &lt;&quot;AS&quot;&gt; &#39;x&#39;  ");
    const std::string plain(100000, 'a');
    EXPECT_EQ(report::escaped(plain), plain);
}

}  // namespace

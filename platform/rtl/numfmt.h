// Number formatting with fixed Norwegian settings: decimal comma, space as thousands separator.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace rtl {

inline constexpr char DecimalSeparator = ',';
inline constexpr char ThousandSeparator = ' ';

// Rounds to the nearest whole number, a half to the even neighbour (12.5 -> 12, 13.5 -> 14).
double RoundHalfEven(double v);
// RoundHalfEven into a 32-bit integer; throws EConvertError when the result does not fit.
int32_t RoundToInt32(double v);

// General number form: up to 15 significant digits, no grouping, decimal comma, trailing zeros dropped;
// whole numbers as their digits alone; an exponent ("1,5E20", "1E-7") only where the digits do not fit.
std::string FloatToStr(double v);

// Format strings of the kind "##,###", "#,##0.00", "##.##%": '#' optional digit, '0' required digit,
// ',' in the integer part asks for grouping, '.' places the decimal comma, "E+"/"E-" exponent,
// quoted text and every other character as they stand; up to three sections "positive;negative;zero".
// Rounding is half away from zero on the decimal digits. A zero under a format of '#' alone shows "0".
std::string FormatFloat(std::string_view format, double v);
// A format string of FormatFloat read once, for the many numbers of a column: NumberFormat(f)(v) is
// FormatFloat(f, v).
class NumberFormat {
  public:
    explicit NumberFormat(std::string_view format = {});
    std::string operator()(double v) const;

  private:
    struct Sections;
    std::shared_ptr<const Sections> sections_;
};

// Reads a number typed by a user: optional sign, digits with spaces as grouping, ',' or '.' as the
// decimal mark, optional exponent. Throws EConvertError ("«abc» er ikke et gyldig tall.") otherwise.
double StrToFloat(std::string_view text);
std::optional<double> TryStrToFloat(std::string_view text);
// Whole numbers only; throws EConvertError.
int64_t StrToInt(std::string_view text);

}  // namespace rtl

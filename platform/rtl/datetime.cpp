#include "platform/rtl/datetime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "platform/rtl/errors.h"

namespace rtl {

namespace {

// 30.12.1899 counted from 01.01.1970.
constexpr int64_t kOriginFromUnixEpoch = -25569;
constexpr int64_t kMsPerDay = 86400000;

std::optional<TDateTime> pinnedClock;

// Days since 01.01.1970 of a proleptic Gregorian date (the civil-from-days algorithm's inverse).
int64_t daysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

YMD civilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int64_t y = yoe + era * 400 + (m <= 2);
    return YMD{static_cast<int>(y), m, d};
}

std::string twoDigits(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v % 100);
    return buf;
}

int currentYear() {
    return DecodeDate(Date()).year;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a run of 1..maxLen digits at pos; returns the digit count (0 when none or too many).
int readNumber(std::string_view s, size_t& pos, int maxLen, int& value) {
    const size_t start = pos;
    value = 0;
    while (pos < s.size() && isDigit(s[pos])) {
        if (static_cast<int>(pos - start) == maxLen) return 0;
        value = value * 10 + (s[pos] - '0');
        ++pos;
    }
    return static_cast<int>(pos - start);
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

TDateTime EncodeDate(int year, int month, int day) {
    if (!IsValidDate(year, month, day)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d er ikke en gyldig dato.", day, month, year);
        throw EConvertError(buf);
    }
    return static_cast<TDateTime>(daysFromCivil(year, month, day) - kOriginFromUnixEpoch);
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d er ikke et gyldig klokkeslett.", hour, min, sec);
        throw EConvertError(buf);
    }
    const int64_t ms = ((hour * 60 + min) * 60 + sec) * 1000 + msec;
    return static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

int32_t DayNumber(TDateTime dt) {
    if (std::isnan(dt)) return 0;
    const double f = std::floor(dt);
    if (f <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (f >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(f);
}

YMD DecodeDate(TDateTime dt) {
    return civilFromDays(int64_t{DayNumber(dt)} + kOriginFromUnixEpoch);
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec) {
    double frac = std::isfinite(dt) ? dt - std::floor(dt) : 0.0;
    int64_t ms = std::llround(frac * static_cast<double>(kMsPerDay));
    // Rounding must not carry into the next day: DecodeDate has already settled the day.
    if (ms >= kMsPerDay) ms = kMsPerDay - 1;
    if (ms < 0) ms = 0;
    msec = static_cast<int>(ms % 1000);
    ms /= 1000;
    sec = static_cast<int>(ms % 60);
    ms /= 60;
    min = static_cast<int>(ms % 60);
    hour = static_cast<int>(ms / 60);
}

TDateTime Now() {
    if (pinnedClock) return *pinnedClock;
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&secs, &local);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                      static_cast<int>(ms % 1000));
}

TDateTime Date() {
    return std::floor(Now());
}

void SetClockForTesting(std::optional<TDateTime> now) {
    pinnedClock = now;
}

std::string DateToStr(TDateTime dt) {
    const YMD d = DecodeDate(dt);
    // Day and month are 1..31 and 1..12, the year's last two digits 0..99: two digits each.
    const int parts[3] = {d.day, d.month, ((d.year % 100) + 100) % 100};
    char buf[8];
    for (int i = 0; i < 3; ++i) {
        buf[3 * i] = static_cast<char>('0' + parts[i] / 10);
        buf[3 * i + 1] = static_cast<char>('0' + parts[i] % 10);
        if (i < 2) buf[3 * i + 2] = '.';
    }
    return std::string(buf, 8);
}

std::string TimeToStr(TDateTime dt) {
    int h, m, s, ms;
    DecodeTime(dt, h, m, s, ms);
    return twoDigits(h) + ":" + twoDigits(m) + ":" + twoDigits(s);
}

std::string DateTimeToStr(TDateTime dt) {
    int h, m, s, ms;
    DecodeTime(dt, h, m, s, ms);
    if (h == 0 && m == 0 && s == 0 && ms == 0) return DateToStr(dt);
    return DateToStr(dt) + " " + TimeToStr(dt);
}

std::optional<TDateTime> TryStrToDate(std::string_view text, std::optional<int> pivotYear) {
    const std::string_view s = trimmed(text);
    size_t pos = 0;
    int day = 0, month = 0, year = 0;
    if (readNumber(s, pos, 2, day) == 0 || pos >= s.size()) return std::nullopt;
    const char sep = s[pos];
    if (sep != '.' && sep != '-' && sep != '/') return std::nullopt;
    ++pos;
    if (readNumber(s, pos, 2, month) == 0 || pos >= s.size() || s[pos] != sep) return std::nullopt;
    ++pos;
    const int yearDigits = readNumber(s, pos, 4, year);
    if (pos != s.size() || (yearDigits != 2 && yearDigits != 4)) return std::nullopt;
    if (yearDigits == 2) {
        // The year in [pivot-50, pivot+49] that ends in these two digits.
        const int pivot = pivotYear ? *pivotYear : currentYear();
        const int low = pivot - 50;
        int candidate = low - ((low % 100) + 100) % 100 + year;
        if (candidate < low) candidate += 100;
        year = candidate;
    }
    if (!IsValidDate(year, month, day)) return std::nullopt;
    return EncodeDate(year, month, day);
}

TDateTime StrToDate(std::string_view text) {
    if (auto d = TryStrToDate(text)) return *d;
    throw EConvertError("«" + std::string(text) + "» er ikke en gyldig dato.");
}

int WeekOfTheYear(TDateTime dt) {
    // ISO 8601: the week holding the year's first Thursday is week 1; weeks start on Monday.
    const int32_t day = DayNumber(dt);
    const int weekday =
        static_cast<int>(((int64_t{day} - 2) % 7 + 7) % 7);  // 0 = Monday; day 0 was a Saturday
    const int32_t thursday = day - weekday + 3;
    const YMD t = DecodeDate(thursday);
    const int32_t jan1 = static_cast<int32_t>(EncodeDate(t.year, 1, 1));
    return (thursday - jan1) / 7 + 1;
}

int DayOfTheWeek(TDateTime dt) {
    return static_cast<int>(((int64_t{DayNumber(dt)} - 2) % 7 + 7) % 7) + 1;
}

}  // namespace rtl

// Dates and times as the program holds them: a day count from 30.12.1899 with the time of day as the
// fraction. Fixed Norwegian settings: short date dd.mm.yy, long time hh:nn:ss.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rtl {

using TDateTime = double;

struct YMD {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const YMD&) const = default;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool IsValidDate(int year, int month, int day);

// Day number of a calendar date (30.12.1899 is 0). Throws EConvertError for an impossible date.
TDateTime EncodeDate(int year, int month, int day);
// Time of day as a fraction of a day. Throws EConvertError when out of range.
TDateTime EncodeTime(int hour, int min, int sec, int msec);
// Calendar date of a day count (the fraction is ignored; negative values count back from the origin).
// Before the origin the day is the floor and the time the distance above it: -0.25 is 29.12.1899 18:00.
// (The program never holds dates before 1900, so the simple rule is kept for both directions.)
YMD DecodeDate(TDateTime dt);
// Time of day rounded to the millisecond; never rounds up into the next day.
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);

// Whole days (the integer part, toward minus infinity as the day boundary).
int32_t DayNumber(TDateTime dt);

// Current local date at time zero, and current local date and time.
TDateTime Date();
TDateTime Now();

// Tests pin the clock: while set, Date() and Now() return this moment.
void SetClockForTesting(std::optional<TDateTime> now);

// "dd.mm.yy"
std::string DateToStr(TDateTime dt);
// "hh:nn:ss"
std::string TimeToStr(TDateTime dt);
// short date, a space and the long time; the time is left out when it is exactly midnight
std::string DateTimeToStr(TDateTime dt);

// Reads a date typed by a user: d.m.yy, dd.mm.yy, d.m.yyyy (also '-' or '/' as separator).
// Two-digit years fall in the century window that puts them within 50 years of the current year.
// Throws EConvertError with a Norwegian message for anything else.
TDateTime StrToDate(std::string_view text);
// As StrToDate, but a two-digit year is taken from the century of pivotYear: the year closest to it.
// The window is pivotYear-50 to pivotYear+49.
std::optional<TDateTime> TryStrToDate(std::string_view text, std::optional<int> pivotYear = std::nullopt);

// ISO 8601 week number (1..53) of the date.
int WeekOfTheYear(TDateTime dt);
// 1 = Monday .. 7 = Sunday.
int DayOfTheWeek(TDateTime dt);

}  // namespace rtl

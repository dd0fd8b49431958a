/*
 * Checks a date-time against the RFC 3339 layout field by field at fixed offsets. It returns the
 * first problem as a message, or an empty string when the text is valid.
 */
#include "umbra/facilities/updater/rfc3339.h"

namespace umbra::updater {
namespace {

// Reads exactly n digits at pos; -1 when they are not there.
int digits(std::string_view s, std::size_t pos, std::size_t n) {
  // Reads past the end also return -1, so short input reports a layout problem instead of reading
  // out of range.
  if (pos + n > s.size()) return -1;
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

bool at(std::string_view s, std::size_t pos, char c) { return pos < s.size() && s[pos] == c; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2000 is a leap year and 1900 is not. The caller has already limited month to 1
  // through 12 before the table is indexed.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::string rfc3339_problem(std::string_view s) {
  int year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
  if (year < 0 || !at(s, 4, '-') || month < 0 || !at(s, 7, '-') || day < 0)
    return "expected a date YYYY-MM-DD";
  if (month < 1 || month > 12) return "month out of range";
  if (day < 1 || day > days_in_month(year, month)) return "day out of range";
  if (!(at(s, 10, 'T') || at(s, 10, 't'))) return "expected `T` between date and time";
  int hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  if (hour < 0 || !at(s, 13, ':') || minute < 0 || !at(s, 16, ':') || second < 0)
    return "expected a time HH:MM:SS";
  // A second of 60 is allowed for a leap second.
  if (hour > 23 || minute > 59 || second > 60) return "time out of range";
  std::size_t pos = 19;
  if (at(s, pos, '.')) {
    std::size_t start = ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    if (pos == start) return "expected digits after `.`";
  }
  if (at(s, pos, 'Z') || at(s, pos, 'z')) {
    ++pos;
  } else if (at(s, pos, '+') || at(s, pos, '-')) {
    // Example: for +01:00 after the seconds, pos is 19. The hours sit at 20, the colon at 22 and
    // the minutes at 23, and pos becomes 25.
    int oh = digits(s, pos + 1, 2), om = digits(s, pos + 4, 2);
    if (oh < 0 || !at(s, pos + 3, ':') || om < 0) return "expected a UTC offset +HH:MM";
    if (oh > 23 || om > 59) return "UTC offset out of range";
    pos += 6;
  } else {
    return "expected a UTC offset (`Z` or +HH:MM)";
  }
  if (pos != s.size()) return "trailing input after the date-time";
  return {};
}

}  // namespace umbra::updater

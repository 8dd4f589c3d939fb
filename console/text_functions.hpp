// Small text functions: RepeatChar, TimeText, CharText and DateText.
#pragma once

#include <string>
#include <string_view>

namespace velmarik {

// `count` copies of the first character of `text`; a negative count or an empty
// text stops the program with error 5.
std::string RepeatChar(int count, std::string_view text);

// HH:MM:SS of the given time of day, rounded to the nearest second (50 hundredths
// or more round up, carrying into minutes and hours; 23:59:59.50 gives 00:00:00).
std::string TimeText(int hours, int minutes, int seconds, int hundredths);
// The local time of day now.
std::string TimeText();

// A string of one character with the code 0 to 255 (error 5 outside).
std::string CharText(int code);

// MM-DD-YYYY; the century is written as 19 up to 1999 and 20 from 2000 on.
std::string DateText(int year, int month, int day);
// The local date today.
std::string DateText();

}  // namespace velmarik

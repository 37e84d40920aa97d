// What the system itself says: the text of an error number, and the local
// time on the computer's clock.
#pragma once

#include <cstddef>

// The system's text for C-library error number `error`, for this thread
// (written into `scratch` where the system needs room); an unknown number
// gets a text that says so, with the number ("Unknown error 4000"). On
// Windows a number from 10000 up is Winsock's (WSAE...) and gets the
// system's message for it, on one line and without its closing period.
// Any thread.
const char* ErrorText(int error, char* scratch, std::size_t size);

// The local date and time, to the second.
struct CLocalTime {
    int m_year;    // e.g. 2026
    int m_month;   // 1 to 12
    int m_day;     // 1 to 31
    int m_hour;    // 0 to 23
    int m_minute;  // 0 to 59
    int m_second;  // 0 to 60
};

// Now, in local time. Any thread.
CLocalTime LocalTimeNow();

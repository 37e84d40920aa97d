// Lines "thread T line N" logged by several threads, and the check that a set
// of places (the file, the rows cleared, the rows held) holds each of them
// exactly once.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct CNumberedPlace {
    const char* name;
    std::vector<std::string> lines;
    // Whether each thread's lines must keep their order in this place.
    bool ordered = true;
};

// Checks that every line of every place is a timestamped "thread T line N",
// that together they hold lines 0 to linesPerThread-1 of threads 0 to
// threads-1 exactly once, and that each thread's lines keep their order
// within each ordered place.
inline void ExpectEveryNumberedLineOnce(const std::vector<CNumberedPlace>& places, int threads,
                                        int linesPerThread) {
    std::vector<std::vector<int>> seen(static_cast<size_t>(threads),
                                       std::vector<int>(static_cast<size_t>(linesPerThread), 0));
    int failures = 0;
    auto fail = [&](const std::string& what) {
        if (++failures <= 10) {
            ADD_FAILURE() << what;
        }
    };
    for (const CNumberedPlace& place : places) {
        std::map<int, int> lastOfThread;
        for (const std::string& line : place.lines) {
            int thread = -1;
            int number = -1;
            char tail = 0;
            if (line.size() < 22 || line[0] != '[' || line[20] != ']' ||
                std::sscanf(line.c_str() + 22, "thread %d line %d%c", &thread, &number, &tail) !=
                    2 ||
                thread < 0 || thread >= threads || number < 0 || number >= linesPerThread) {
                fail(std::string(place.name) + ": not a logged line: \"" + line + "\"");
                continue;
            }
            ++seen[static_cast<size_t>(thread)][static_cast<size_t>(number)];
            auto last = lastOfThread.find(thread);
            if (place.ordered && last != lastOfThread.end() && number <= last->second) {
                fail(std::string(place.name) + ": out of order: " + line + " after line " +
                     std::to_string(last->second));
            }
            lastOfThread[thread] = number;
        }
    }
    for (int thread = 0; thread < threads; ++thread) {
        for (int number = 0; number < linesPerThread; ++number) {
            int count = seen[static_cast<size_t>(thread)][static_cast<size_t>(number)];
            if (count != 1) {
                fail("thread " + std::to_string(thread) + " line " + std::to_string(number) +
                     " found " + std::to_string(count) + " times");
            }
        }
    }
    EXPECT_EQ(failures, 0) << "lines missing, doubled or out of order (first ten shown)";
}

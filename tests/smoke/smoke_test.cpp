/*
 * Starts the program under test, lets it run 300 ms, then expects stopping it to return 0.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/program_under_test.h"

TEST(Smoke, program_starts_and_stops_on_sigterm_with_code_zero) {
    CProgramUnderTest program;
    ASSERT_TRUE(program.Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(program.Stop(), 0);
}

// A test program whose first test ends the process with exit status 0, as a
// step that finishes the run would: tests/run-test-program must fail it,
// and pass it when only the last test runs.
#include <cstdlib>

#include "gtest/gtest.h"

TEST(PrematureExitProbe, EndsTheProcessInTheMiddle) { std::exit(0); }

TEST(PrematureExitProbe, Finishes) { EXPECT_TRUE(true); }

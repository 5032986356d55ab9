// Placeholder until the first real suites land.
#include <gtest/gtest.h>
TEST(Smoke, Builds) { SUCCEED(); }

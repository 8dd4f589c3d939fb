/*
 * Checks that the program's binary is in place, without starting it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

// X_OK also fails when the file is missing.
TEST(Program, BinaryIsBuilt) { EXPECT_EQ(access(VELMARIK_BINARY, X_OK), 0); }

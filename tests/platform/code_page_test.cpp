/*
 * Checks that the Wine prefix runs with ANSI code page 1251 and OEM code page 866.
 */
#include <windows.h>

#include <gtest/gtest.h>

TEST(Platform, WinePrefixRunsWithCyrillicCodePages) {
    EXPECT_EQ(GetACP(), 1251u) << "start Wine with LC_ALL=ru_RU.CP1251 (scripts/wine_env.sh)";
    EXPECT_EQ(GetOEMCP(), 866u);
}

// Test entry point: runs every test under a comma-decimal locale. Without that locale a number
// read or written through the locale would pass unnoticed, so the tests do not run at all.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (!set) set = std::setlocale(LC_ALL, "de_DE.utf8");
    const std::lconv* conv = set ? std::localeconv() : nullptr;
    if (!conv || std::strcmp(conv->decimal_point, ",") != 0) {
        std::fprintf(stderr,
                     "the tests need the locale de_DE.UTF-8, whose decimal separator is a comma "
                     "(scripts/install-deps.sh generates it)\n");
        return 2;
    }
    // The sounds play into SDL's silent driver, here and in the programs a test starts; a test
    // that wants another driver sets its own.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// Test entry point: runs every test under a comma-decimal locale.
#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) std::setlocale(LC_ALL, "de_DE.utf8");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

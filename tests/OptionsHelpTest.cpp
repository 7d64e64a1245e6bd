#include "Options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

// Every description starts in one column, at least two spaces past its option, however long
// the option and its argument are.
TEST(OptionsHelp, DescriptionsLineUpPastTheLongestOption)
{
    std::istringstream help(optionsHelp("switchback"));
    std::string line;
    size_t column = std::string::npos;
    int options = 0;
    while (std::getline(help, line))
    {
        if (line.rfind("  --", 0) != 0)
            continue;
        ++options;
        const size_t gap = line.find("  ", 2);
        ASSERT_NE(gap, std::string::npos) << line;
        const size_t start = line.find_first_not_of(' ', gap);
        ASSERT_NE(start, std::string::npos) << line;
        if (column == std::string::npos)
            column = start;
        EXPECT_EQ(start, column) << line;
    }
    EXPECT_GT(options, 10);
    EXPECT_NE(optionsHelp("switchback").find("--register-name NAME  "), std::string::npos);
}

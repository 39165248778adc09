// Floating-point parameters and column text keep their '.' point when the application has set a
// decimal-comma LC_NUMERIC: the server and ODBC's character forms of a number take '.' only.

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>

#include "odbc/parameters/params.h"
#include "odbc/types/digits.h"
#include "support/comma_process_locale.h"

namespace {

using FloatTextInCommaApplication = CommaProcessLocale;

TEST_F(FloatTextInCommaApplication, ParametersAndColumnTextKeepTheirPoint)
{
    const struct {
        double value;
        int digits;
        const char *text;
    } general[] = {
        {0.5, 15, "0.5"},           {-1234.5, 15, "-1234.5"},   {0.1, 17, "0.10000000000000001"},
        {1e300, 17, "1.0000000000000001e+300"}, {2.5e-7, 7, "2.5e-07"}, {123456789.0, 7, "1.234568e+08"},
    };
    for (const auto &c : general)
        EXPECT_EQ(odbc::generalText(c.value, c.digits), c.text) << c.value;

    const double half = -0.5;
    const float tenth = 0.1f;
    std::string text;
    ASSERT_EQ(odbc::textOfCValue({SQL_C_DOUBLE, &half, 0, SQL_DOUBLE}, text), 0);
    EXPECT_EQ(text, "-0.5");
    ASSERT_EQ(odbc::textOfCValue({SQL_C_FLOAT, &tenth, 0, SQL_REAL}, text), 0);
    EXPECT_EQ(text, "0.100000001");
}

}  // namespace

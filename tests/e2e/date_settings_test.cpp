// End-to-end: a DATE and a DATETIME fetched from the engine into an embedded-SQL program's text host
// variables come in the formats that DBDATE, GL_DATE and, under USE_DTENV, GL_DATETIME choose, and the
// program reads its DATE text by the same settings; the day stored is the same whatever text carried it.
#include <sstream>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

class DateSettingsOnEngine : public EndToEndTest {
protected:
    std::map<std::string, std::string> client(const std::string &dateText, const Environment &settings)
    {
        writeServer("engine feipcpip &local tsnengine");
        Environment env = environment();
        env["TESSARANSERVER"] = "engine";
        for (const auto &[name, value] : settings)
            env[name] = value;
        const Outcome outcome = run(TSN_RUNTIME_CLIENT, {"dates", "dd", dateText}, env);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        std::map<std::string, std::string> lines;
        std::istringstream in(outcome.out);
        for (std::string line; std::getline(in, line);) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos)
                lines[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return lines;
    }
};

TEST_F(DateSettingsOnEngine, HostVariableTextFollowsTheDateSettings)
{
    struct Case {
        Environment settings;
        const char *in;
        const char *dateText;
        const char *stampText;
    };
    const Case cases[] = {
        {{}, "12/25/2024", "12/25/2024", "2024-05-06 07:08:09"},
        {{{"DBDATE", "DMY4."}}, "25.12.2024", "25.12.2024", "2024-05-06 07:08:09"},
        {{{"DBDATE", "Y4MD-"}}, "2024-12-25", "2024-12-25", "2024-05-06 07:08:09"},
        {{{"GL_DATE", "%d %B %Y"}}, "25 December 2024", "25 December 2024", "2024-05-06 07:08:09"},
        {{{"USE_DTENV", "1"}, {"GL_DATETIME", "%d.%m.%Y %H:%M:%S"}}, "12/25/2024", "12/25/2024",
         "06.05.2024 07:08:09"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dateText);
        TearDown();
        SetUp();
        const auto lines = client(c.in, c.settings);
        EXPECT_EQ(lines.at("parse"), "0");
        EXPECT_EQ(lines.at("insert"), "0");
        EXPECT_EQ(lines.at("select"), "0");
        EXPECT_EQ(lines.at("date_text"), c.dateText);
        EXPECT_EQ(lines.at("stamp_text"), c.stampText);
        EXPECT_EQ(lines.at("day"), "45650");
    }
}

} // namespace
} // namespace e2e

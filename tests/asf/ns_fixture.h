// A zavevozu file, a user database of the test's own (the current uid is "tester", home in the scratch
// folder) and helpers that build candidate lists and describe them in one line each.
#ifndef TESTS_ASF_NS_FIXTURE_H
#define TESTS_ASF_NS_FIXTURE_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "asf.h"
#include "asf/ns/nameservice.h"
#include "oslib/control/ostcb.h"
#include "oslib/users_fakedb.h"
#include "zavevozu_fixture.h"

class NameService : public ZavevozuFile {
protected:
    std::string node;

    void SetUp() override
    {
        ZavevozuFile::SetUp();
        fakedb::Install();
        fakedb::users.push_back({"tester", "x", dir, "/bin/sh", getuid(), getgid()});
        unsetenv("DBPATH");
        unsetenv("TSN_NETRC_LOOKUP");
        char name[257];
        ASSERT_EQ(rhostname(name, sizeof name), 0);
        node = name;
    }
    void TearDown() override
    {
        unsetenv("DBPATH");
        fakedb::Restore();
        ZavevozuFile::TearDown();
    }

    // "server db address" of each candidate ("-" for an absent text), or the error code alone.
    std::vector<std::string> build(int32_t kind, const char *text, int32_t nodbpath = 0,
                                   asfAuth identity = asfAuth{0, nullptr, nullptr, 0, 0},
                                   const evlist *connectVariables = nullptr)
    {
        svcexec st{};
        asfDbSpec spec{kind, const_cast<char *>(text)};
        NSReg *reg = reinterpret_cast<NSReg *>(1);
        if (nsGetRegistry(&st, nodbpath, &identity, &spec, &reg, connectVariables) != 0) {
            EXPECT_EQ(reg, nullptr);
            EXPECT_EQ(st.oserr, 0);
            return {std::to_string(st.asfcode)};
        }
        std::vector<std::string> out;
        for (int i = 0; i < reg->count; ++i)
            out.push_back(describe(reg->entry[i]));
        ASF_FreeNSReg(reg);
        return out;
    }

    static std::string text(const char *s)
    {
        return s != nullptr ? std::string(s) : std::string("-");
    }

    static std::string describe(const NSEntry &e)
    {
        std::string line = text(e.server) + " " + text(e.database) + " " + text(e.address);
        if (e.status != 0)
            line += " status=" + std::to_string(e.status);
        return line;
    }
};

#endif

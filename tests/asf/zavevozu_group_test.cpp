// Tests of server groups: members after the group line, the end marker, validity and random start.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "asf.h"
#include "asf/net/zavevozu.h"
#include "zavevozu_fixture.h"

namespace {

// Writes small files and checks which lines ASF_GetSvrGroup takes as members of a group, and in
// which order. All but the direct argument checks go through expand, which first looks up the
// group's own line with ASF_GetSvrInfo and passes that result on, so an error from either step
// comes back as a one-element list. The member list is linked and owned by the result: names are
// copied out before ASF_FreeSvrGroup releases it.
class ServerGroup : public ZavevozuFile {
protected:
    // Expands group; the members' names in order, or the error number as the only element.
    std::vector<std::string> expand(const char *group)
    {
        SvrInfo own{};
        const int found = ASF_GetSvrInfo(nullptr, group, &own);
        if (found != 0)
            return {std::to_string(found)};
        SvrGroup result{};
        const int rc = ASF_GetSvrGroup(nullptr, group, &own, &result);
        if (rc != 0) {
            EXPECT_EQ(result.count, 0);
            EXPECT_EQ(result.first, nullptr);
            return {std::to_string(rc)};
        }
        std::vector<std::string> names;
        const SvrMember *m = result.first;
        for (int i = 0; i < result.count; ++i, m = m->next)
            names.push_back(m->info.name);
        EXPECT_EQ(m, nullptr);   // the last member's link is empty
        ASF_FreeSvrGroup(&result);
        return names;
    }
};

TEST_F(ServerGroup, MembersFollowTheGroupLineAndEndAtTheEndMarker)
{
    // The four near misses each fail for one reason: early stands before the group line, other
    // names a different group, after lies past the end marker. The marker is inclusive, so m3
    // still counts.
    write("early svtlitcp h p g=grp\n"
          "grp group - - e=m3\n"
          "m1 svtlitcp h1 p1 g=grp\n"
          "other svtlitcp h p g=another\n"
          "m2 svdipcshm h2 p2 k=0,g=grp\n"
          "m3 fetlitcp h3 p3 g=grp\n"
          "after svtlitcp h4 p4 g=grp\n");
    EXPECT_EQ(expand("grp"), (std::vector<std::string>{"m1", "m2", "m3"}));
}

TEST_F(ServerGroup, WithoutAnEndMarkerScanningRunsToTheEnd)
{
    // The line x carries no group option; it is skipped and does not end the scan.
    write("grp group - -\nm1 svtlitcp h p g=grp\nx svtlitcp h p\nm2 svtlitcp h p g=grp\n");
    EXPECT_EQ(expand("grp"), (std::vector<std::string>{"m1", "m2"}));
}

TEST_F(ServerGroup, MembersBeforeTheGroupLineAreNotFound)
{
    write("m1 svtlitcp h p g=grp\nm2 svtlitcp h p g=grp\ngrp group - -\n");
    EXPECT_EQ(expand("grp"), (std::vector<std::string>{std::to_string(ASF_E_NOSERVER)}));
    setenv("TESSARANSERVER", "grp", 1);
    // With no name given, the group comes from TESSARANSERVER, and the same lack of members is
    // then reported under a different code.
    EXPECT_EQ(expand(nullptr), (std::vector<std::string>{std::to_string(ASF_E_ENVSERVER)}));
}

TEST_F(ServerGroup, AnInvalidLineBeforeTheEndFailsTheWholeGroup)
{
    // An unreadable line counts even though it names no group: it stands between the group line
    // and m2, so m1 is discarded too.
    write("grp group - - e=m2\nm1 svtlitcp h p g=grp\nbroken zztlitcp h p\nm2 svtlitcp h p g=grp\n");
    EXPECT_EQ(expand("grp"), (std::vector<std::string>{std::to_string(ASF_E_BADENTRY)}));
    // Past the end marker a broken line does not matter.
    write("grp group - - e=m2\nm1 svtlitcp h p g=grp\nm2 svtlitcp h p g=grp\nbroken zztlitcp h p\n");
    EXPECT_EQ(expand("grp"), (std::vector<std::string>{"m1", "m2"}));
}

TEST_F(ServerGroup, AMemberWithBadOptionsIsNotAMember)
{
    // Bad options drop only the member that has them; on the group's own line, as in the last
    // test, they fail the whole call.
    write("grp group - -\nm1 svtlitcp h p g=grp,s=5\nm2 svtlitcp h p g=grp\n");
    EXPECT_EQ(expand("grp"), (std::vector<std::string>{"m2"}));
}

TEST_F(ServerGroup, RandomStartRotatesTheMemberList)
{
    write("grp group - - c=1\nm1 svtlitcp h p g=grp\nm2 svtlitcp h p g=grp\nm3 svtlitcp h p g=grp\n");
    // The start is random but the cyclic order is kept: starting at m2 gives m2, m3, m1. An order
    // such as m1, m3, m2 would fail.
    const std::set<std::vector<std::string>> rotations = {
        {"m1", "m2", "m3"}, {"m2", "m3", "m1"}, {"m3", "m1", "m2"}};
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(rotations.count(expand("grp")) == 1);
}

TEST_F(ServerGroup, BadArgumentsAndBadGroupOptions)
{
    write("grp group - - s=9\nm1 svtlitcp h p g=grp\n");
    EXPECT_EQ(expand("grp"), (std::vector<std::string>{std::to_string(ASF_E_BADOPTIONS)}));
    SvrInfo own{};
    EXPECT_EQ(ASF_GetSvrGroup(nullptr, "grp", &own, nullptr), -1);
    SvrGroup result{};
    EXPECT_EQ(ASF_GetSvrGroup(nullptr, "grp", nullptr, &result), -1);
    // A missing name has a code of its own, unlike the plain -1 for a missing structure.
    EXPECT_EQ(ASF_GetSvrGroup(nullptr, nullptr, &own, &result), ASF_E_NOSERVERNAME);
    EXPECT_GE(asf_rand(), 0);
}

}  // namespace

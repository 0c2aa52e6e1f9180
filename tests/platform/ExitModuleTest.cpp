/*
 * Checks that the name is compared exactly: another letter case, a trailing space or an empty name
 * does not match.
 */
#include <gtest/gtest.h>

#include "platform/ExitModule.h"

using namespace qmm;

namespace {

TEST(ExitRule, OnlyTheExactNameProject1EndsOrdinarily) {
    EXPECT_TRUE(EndsOrdinarily(QStringLiteral("Project1")));
    for (const char* name :
         {"project1", "PROJECT1", "Project", "Project1 ", "Project12", "quorrins-mod-manager", ""})
        EXPECT_FALSE(EndsOrdinarily(QLatin1String(name))) << name;
}

}  // namespace

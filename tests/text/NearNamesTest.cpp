#include <gtest/gtest.h>

#include "text/NearNames.h"

using namespace qmm;

namespace {

TEST(NearNames, EditDistanceCountsEachEditOnce) {
    const struct {
        const char* a;
        const char* b;
        std::size_t distance;
    } rows[] = {
        {"", "", 0},
        {"", "abc", 3},
        {"abc", "", 3},
        {"kitten", "sitting", 3},
        {"pach", "patch", 1},
        {"Tnaks", "Tanks", 1},  // a swap is one
        {"ABC", "abc", 0},
        {"ab", "ba", 1},
        {"abc", "ca", 3},
        {"caf\xC3\xA9", "CAF\xC3\x89", 1},  // only A-Z fold: é and É are other bytes
    };
    for (const auto& row : rows) {
        EXPECT_EQ(EditDistance(row.a, row.b), row.distance) << row.a << " / " << row.b;
        EXPECT_EQ(EditDistance(row.b, row.a), row.distance) << row.b << " / " << row.a;
    }
}

TEST(NearNames, OnlyNearNamesNearestFirstAndBounded) {
    const std::vector<std::string> names{"Tanks",     "Tank Rush", "tanks", "Tanks2",
                                         "Long Bows", "",          "Tanks1"};
    const struct {
        const char* typed;
        std::size_t most;
        std::vector<std::string> near;
    } rows[] = {
        {"Tank", 3, {"Tanks"}},  // "tanks" is "Tanks" again; Tanks2 is two edits away
        {"Tanksx", 3, {"Tanks", "Tanks2", "Tanks1"}},
        {"Tanksx", 1, {"Tanks"}},
        {"Tanks", 3, {"tanks", "Tanks2", "Tanks1"}},  // itself is no suggestion
        {"Long Bow", 3, {"Long Bows"}},
        {"x", 3, {}},
        {"", 3, {}},  // the empty name of a blank line is no name
        {"Zebra", 3, {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(NearNames(row.typed, names, row.most), row.near) << row.typed;
}

TEST(NearNames, DidYouMeanJoinsTheNames) {
    EXPECT_EQ(DidYouMean({}), "");
    EXPECT_EQ(DidYouMean({"a"}), "Did you mean \"a\"?");
    EXPECT_EQ(DidYouMean({"a", "b"}), "Did you mean \"a\" or \"b\"?");
    EXPECT_EQ(DidYouMean({"a", "b", "c"}), "Did you mean \"a\", \"b\" or \"c\"?");
}

}  // namespace

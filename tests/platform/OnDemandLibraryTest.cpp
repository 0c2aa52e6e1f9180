/*
 * Exercises loading a shared library by file name at run time: the error text when the library or
 * one of its functions is absent, and the lookup of a function by name once it is loaded.
 */
#include "platform/OnDemandLibrary.h"

#include <gtest/gtest.h>

namespace qmm {
namespace {

using AnyFunction = int (*)();

TEST(OnDemandLibraryTest, MissingLibraryNamesItAndWhatNeedsIt) {
    OnDemandLibrary library(QStringLiteral("libqmm-no-such-library.so.0"), "The three-way merge");
    // The second pass makes sure that a failed load is not remembered as done and reports the same
    // full message again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto loaded = library.Load();
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().kind, ErrorKind::Invalid);
        const auto& message = loaded.error().message;
        EXPECT_TRUE(message.starts_with("The three-way merge needs the library "
                                        "libqmm-no-such-library.so.0, which cannot be loaded ("))
            << message;
        EXPECT_TRUE(message.ends_with("). Install it to use this command.")) << message;
    }
}

TEST(OnDemandLibraryTest, LoadsOnceAndResolvesOnlyWhatTheLibraryHas) {
    OnDemandLibrary library(QStringLiteral(QMM_LIBGIT2_FILE), "The three-way merge");
    ASSERT_TRUE(library.Load());
    EXPECT_TRUE(library.Load());
    AnyFunction found = nullptr;
    EXPECT_TRUE(library.Resolve("git_merge_file", found));
    EXPECT_NE(found, nullptr);
    // Starts non-null, so the null check below proves that a failed lookup clears the pointer it
    // was given.
    AnyFunction missing = +[] { return 0; };
    EXPECT_FALSE(library.Resolve("git_no_such_function", missing));
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(library.Lacks("git_no_such_function").error().message,
              "The three-way merge needs the library " QMM_LIBGIT2_FILE
              ", which cannot be loaded (it has no git_no_such_function). Install it to use "
              "this command.");
}

}  // namespace
}  // namespace qmm

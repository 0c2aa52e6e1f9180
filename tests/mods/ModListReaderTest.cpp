/*
 * Loads the mod list, sorts it and writes it back, then builds the overview that marks each line
 * On or Off from the registry of active mods. Both steps share one ModListState: LoadModList fills
 * its list, and RefreshModOverview reads the file again for its overview. The tests pin down the
 * text of the rewritten file as well as the list, because the next start reads what this one
 * wrote. A randomised test at the end compares the index behind the look-ups with a plain search.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <random>

#include "mods/ModListReader.h"
#include "records/RecordIndex.h"
#include "records/SaveSystem.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

using Names = std::vector<std::string>;

// The list is what is held in memory, and rewritten is the file afterwards: the same names joined
// by CR LF, with no break after the last.
struct ListCase {
    const char* label;
    std::string file;
    Names list;
    std::string rewritten;
};

TEST(ModList, LoadSortsAndRewrites) {
    // A break at the end counts as one more, empty line, and empty names sort first: "B\r\nA\r\n"
    // gives "", A, B. Comparing in lower case puts "[" and "_" before the letters; in upper case
    // they would come after them. Equal names keep their order, so beta stays before Beta.
    const ListCase rows[] = {
        {"empty file", "", {""}, ""},
        {"one name", "One", {"One"}, "One"},
        {"trailing break", "B\r\nA\r\n", {"", "A", "B"}, "\r\nA\r\nB"},
        {"comments",
         "Zeta // my mod\r\n; old mods\r\nalpha\r\n",
         {"", "", "alpha", "Zeta"},
         "\r\n\r\nalpha\r\nZeta"},
        {"spaces and cuts", "  spaced mod  \r\nx;y", {"spaced mod", "x"}, "spaced mod\r\nx"},
        {"duplicates", "b\r\na\r\nb", {"a", "b", "b"}, "a\r\nb\r\nb"},
        {"case-equal keep order",
         "beta\r\nBeta\r\nALPHA",
         {"ALPHA", "beta", "Beta"},
         "ALPHA\r\nbeta\r\nBeta"},
        {"folded to lower case", "b\r\n_a\r\nZ\r\n[", {"[", "_a", "b", "Z"}, "[\r\n_a\r\nb\r\nZ"},
        {"slash before space", "a/ ", {"a/"}, "a/"},
        {"blank line", "a\r\n\r\nb", {"", "a", "b"}, "\r\na\r\nb"},
    };
    for (const auto& row : rows) {
        TempGameFolder app;
        app.Write("Mods/!Mods.txt", row.file);
        ModListState state;
        ASSERT_TRUE(LoadModList(app.Folder(), state)) << row.label;
        EXPECT_EQ(state.ModList, row.list) << row.label;
        EXPECT_EQ(app.Read("Mods/!Mods.txt"), row.rewritten) << row.label;
    }
}

TEST(ModList, SecondStartReproducesTheFileExceptATrailingSlash) {
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", "Zeta // c\r\nalpha\r\n\r\nb;x\r\n");
    // Each round begins with an empty state, as a new start does. The second reads the sorted file
    // of the first and must leave it unchanged, so the comments and cuts are lost just once.
    for (int start = 0; start < 2; ++start) {
        ModListState state;
        ASSERT_TRUE(LoadModList(app.Folder(), state));
    }
    EXPECT_EQ(app.Read("Mods/!Mods.txt"), "\r\n\r\nalpha\r\nb\r\nZeta");

    // The trailing blank hides the slash from the first load, which writes back "a/". The second
    // load finds the slash at the end and cuts it, leaving "a".
    app.Write("Mods/!Mods.txt", "a/ ");
    ModListState first;
    ASSERT_TRUE(LoadModList(app.Folder(), first));
    EXPECT_EQ(first.ModList, Names{"a/"});
    ModListState second;
    ASSERT_TRUE(LoadModList(app.Folder(), second));
    EXPECT_EQ(second.ModList, Names{"a"});
}

TEST(ModList, MissingFilesReadAsEmptyAndAreCreated) {
    TempGameFolder app;
    // Removes the whole folder, so the load has to create it again along with the file.
    QDir(app.Path("Mods")).removeRecursively();
    ModListState state;
    ASSERT_TRUE(LoadModList(app.Folder(), state));
    EXPECT_EQ(state.ModList, Names{""});
    EXPECT_EQ(app.Read("Mods/!Mods.txt"), "");
    Veriables vars;
    ASSERT_TRUE(RefreshModOverview(app.Folder(), vars, state));
    // An empty file is still one line with an empty name, which is shown as a mod that is off.
    EXPECT_EQ(state.Overview, " = Off");
}

TEST(ModList, UnreadableListIsLeftAloneAndAFailedRewriteIsReported) {
    TempGameFolder app;
    // A folder cannot be read as a file, which makes the load fail in a way that does not depend
    // on access rights.
    QDir(app.Path("Mods")).mkpath(QStringLiteral("!Mods.txt"));  // a folder in its place
    ModListState state;
    auto result = LoadModList(app.Folder(), state);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("!Mods.txt"), std::string::npos);
    // Even after a failed load the list holds one empty name, not none.
    EXPECT_EQ(state.ModList, Names{""});
    EXPECT_TRUE(QFileInfo(app.Path("Mods/!Mods.txt")).isDir());

    TempGameFolder other;
    QDir(other.Path("Mods")).removeRecursively();
    // With a plain file named Mods, the list is missing and cannot be created either, so it is the
    // rewrite that fails.
    other.Write("Mods", "a file where the folder should be");
    ModListState loaded;
    EXPECT_FALSE(LoadModList(other.Folder(), loaded));
    EXPECT_EQ(loaded.ModList, Names{""});
}

TEST(ModList, OverviewFollowsTheFileAndTheRegistry) {
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", "Zeta // my mod\r\n; old mods\r\nalpha\r\n");
    app.Write("Mods/!Active.txt",
              "<Name='alpha'><Data>Enabled</Data>\r\n<Name='Empty'><Data></Data>\r\n"
              "<Name='zeta'><Data>Enabled</Data>\r\n");
    ModListState state;
    ASSERT_TRUE(LoadModList(app.Folder(), state));
    Veriables vars;
    // The comment line and the empty line after the last break both became empty names, so two
    // lines are " = Off". The record Empty is not in the list and does not appear.
    ASSERT_TRUE(RefreshModOverview(app.Folder(), vars, state));
    // A mod is one mod in any letter case: "zeta" in the registry is Zeta of the list.
    EXPECT_EQ(state.Overview, " = Off\r\n = Off\r\nalpha = On\r\nZeta = On");
    // The refresh also leaves the file's text in WorkText.
    EXPECT_EQ(vars.WorkText, app.Read("Mods/!Mods.txt"));

    // The overview shows the file as it is at the rebuild, in its order.
    app.Write("Mods/!Mods.txt", "Empty\r\nalpha");
    // No load comes between, so this order is the file's own: Empty stays before alpha, and the
    // list in the state is not used.
    ASSERT_TRUE(RefreshModOverview(app.Folder(), vars, state));
    EXPECT_EQ(state.Overview, "Empty = Off\r\nalpha = On");
}

// The lines the window shows and qmm list prints: only the line break differs. A mod is one mod
// in any letter case, so "zeta" in the registry is Zeta of the list.
TEST(ModList, AppendOverviewOneLinePerLine) {
    // Empty has a record without a value, so it must show as Off, just like a name with no record.
    const std::string registry =
        "<Name='alpha'><Data>Enabled</Data>\r\n<Name='Empty'><Data></Data>\r\n"
        "<Name='zeta'><Data>Enabled</Data>\r\n";
    const struct {
        const char* list;
        const char* lineBreak;
        const char* overview;
    } rows[] = {
        {"Zeta // my mod\r\n; old\r\nalpha", "\r\n", "Zeta = On\r\n = Off\r\nalpha = On"},
        {"Zeta // my mod\r\n; old\r\nalpha", "\n", "Zeta = On\n = Off\nalpha = On"},
        {"Empty\r\n  alpha  \r\n", "\n", "Empty = Off\nalpha = On\n = Off"},
        {"", "\n", " = Off"},
    };
    for (const auto& row : rows) {
        // The text already there shows that the overview is added to the end and does not replace
        // it.
        std::string overview = "kept|";
        AppendOverview(overview, row.list, registry, row.lineBreak);
        EXPECT_EQ(overview, std::string("kept|") + row.overview) << row.list;
    }
}

TEST(ModList, ReaderAppendsWithoutEmptyingFirst) {
    TempGameFolder app;
    ModListState state;
    ASSERT_TRUE(ModListReader("b\r\na", ModListMode::List, app.Folder(), state));
    ASSERT_TRUE(ModListReader("A", ModListMode::List, app.Folder(), state));
    // The second call sorts the whole list again, not just its own names: "A" lands after its
    // equal "a", which was there first, and before "b".
    EXPECT_EQ(state.ModList, (Names{"a", "A", "b"}));
    ASSERT_TRUE(ModListReader("x", ModListMode::Overview, app.Folder(), state));
    ASSERT_TRUE(ModListReader("y", ModListMode::Overview, app.Folder(), state));
    // Breaks are put between the lines of one call, not between calls, so the two overviews run
    // together. A caller that wants a fresh one has to empty it first.
    EXPECT_EQ(state.Overview, "x = Offy = Off");
}

// The index must answer exactly what FindRecord would.
TEST(OverviewLookUp, AgreesWithFindRecordOnGeneratedRegistries) {
    // The fixed seed gives the same sequence on each run, so a failing registry can be produced
    // again.
    std::mt19937 rng(99);
    // Whole tags are mixed with broken ones, stray breaks and loose ends, so most joined texts are
    // not well formed. There the two searches could easily differ on where a record starts or
    // ends.
    const std::vector<std::string> pieces = {
        "<Name='a'>",
        "<Name='b'>",
        "<Name='a'>'>",
        "<Name=''>",
        "<Data>Enabled</Data>",
        "<Data></Data>",
        "<Data>x",
        "\r\n",
        "\r",
        "\n",
        "junk",
        " ",
        "'>",
        "<Name='",
        "a",
        "b",
    };
    // Besides plain names there are an empty one, one in the other letter case, one that is never
    // written, and some that contain the characters closing a header.
    const std::vector<std::string> names = {"a", "b", "", "a'>", "c", "A", "'>", "a'><Name='"};
    for (int trial = 0; trial < 20000; ++trial) {
        std::string text;
        // From 0 to 9 pieces, so the empty registry is tried too.
        const int count = static_cast<int>(rng() % 10);
        for (int i = 0; i < count; ++i) text += pieces[rng() % pieces.size()];
        const RecordIndex index(text);
        // Stops at the first difference. PrintToString escapes the line breaks, so the registry in
        // the message can be copied into a test of its own.
        for (const auto& name : names)
            ASSERT_EQ(index.HasValue(name), !FindRecord(name, text).empty())
                << testing::PrintToString(text) << " name " << testing::PrintToString(name);
    }
}

}  // namespace

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>

#include "editing/EditorModel.h"
#include "support/ModBuilder.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

std::vector<BuiltFunction> Numbered(std::size_t count) {
    std::vector<BuiltFunction> functions;
    for (std::size_t i = 1; i <= count; ++i) {
        const auto n = std::to_string(i);
        functions.push_back({"f" + n + ".ini", "Replace", "find " + n, "custom " + n});
    }
    return functions;
}

class Editor : public ::testing::Test {
protected:
    // The editor's Load steps for a new mod.
    void SetUp() override {
        model.ClearAll();
        ASSERT_TRUE(model.NewFunction());
    }

    Status Load(std::string_view bytes, std::string_view name = "Mods/m.txt") {
        app.Write(name, bytes);
        model.SetModFileLoc(app.Path(name));
        return model.LoadModFile();
    }

    Status Save(std::string_view name = "Mods/out.txt") {
        return model.SaveModFile(app.Path(name));
    }

    // Everything the editor holds, for "nothing changed" checks.
    std::string Snapshot() const {
        std::string s = vars.CurFunc + "|" + vars.FuncAmount + "|" + vars.ModNameText + "|" +
                        vars.ModDescText + "|" + model.FuncCount() + "|" +
                        std::to_string(model.SelectedFunction());
        for (std::size_t i = 0; i < Veriables::kSlots; ++i)
            s += "|" + vars.FuncFile[i] + "," + vars.FuncType[i] + "," + vars.FuncOrig[i] + "," +
                 vars.FuncCustom[i];
        for (const auto& label : model.FunctionLabels()) s += "|" + label;
        const auto& f = model.Fields();
        s += "|" + f.ModName + "|" + f.ModDesc + "|" + f.FileToEdit + "|" + f.OrigTxt + "|" +
             f.CustTxt + "|" + f.CurrentEditFunc + "|" + f.FunctionType + "|" +
             f.ModFileLoc.toStdString();
        return s;
    }

    TempGameFolder app;
    Veriables vars;
    EditorModel model{vars, app.Folder()};
};

using Labels = std::vector<std::string>;

TEST_F(Editor, AFreshEditorShowsFunctionOneOfTypeReplace) {
    EXPECT_EQ(model.FunctionLabels(), Labels{"Function1 (Replace)"});
    EXPECT_EQ(model.SelectedFunction(), 0);
    EXPECT_EQ(model.Fields().CurrentEditFunc, "Function1 (Replace)");
    EXPECT_EQ(model.Fields().FileToEdit, "");
    EXPECT_EQ(vars.FuncType[1], "Replace");
    EXPECT_EQ(vars.CurFunc, "1");
    EXPECT_EQ(vars.FuncAmount, "1");
    EXPECT_EQ(model.FuncCount(), "1");
}

TEST_F(Editor, NewFunctionTakesTheFileShownBeforeAndShowsTheNewFunction) {
    model.ChangeFileToEdit("data\\a.ini");
    model.ChangeOrigTxt("old find");
    model.ChangeCustTxt("old custom");
    model.PickFunctionType("AddAfter");
    ASSERT_TRUE(model.NewFunction());
    EXPECT_EQ(model.FunctionLabels(), (Labels{"Function1 (AddAfter)", "Function2 (Replace)"}));
    EXPECT_EQ(vars.FuncFile[2], "data\\a.ini");
    EXPECT_EQ(vars.FuncType[2], "Replace");
    EXPECT_EQ(vars.FuncOrig[2], "");
    EXPECT_EQ(vars.FuncCustom[2], "");
    EXPECT_EQ(vars.FuncOrig[1], "old find");
    const auto& f = model.Fields();
    EXPECT_EQ(f.FileToEdit, "data\\a.ini");
    EXPECT_EQ(f.OrigTxt, "");
    EXPECT_EQ(f.CustTxt, "");
    EXPECT_EQ(f.FunctionType, "Replace");
    EXPECT_EQ(f.CurrentEditFunc, "Function2 (Replace)");
    EXPECT_EQ(model.SelectedFunction(), 1);
    EXPECT_EQ(vars.CurFunc, "2");
    EXPECT_EQ(vars.FuncAmount, "2");
    EXPECT_EQ(model.FuncCount(), "2");
}

TEST_F(Editor, FunctionLimitIs254AndARefusalChangesNothing) {
    for (int n = 2; n <= 253; ++n) ASSERT_TRUE(model.NewFunction());
    ASSERT_TRUE(model.NewFunction());
    EXPECT_EQ(model.FuncCount(), "254");
    EXPECT_EQ(model.FunctionLabels().back(), "Function254 (Replace)");
    const auto before = Snapshot();
    const auto refused = model.NewFunction();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Too many functions");
    EXPECT_EQ(Snapshot(), before);

    // A loaded file of 255 functions is over the limit too, not only exactly at it.
    ASSERT_TRUE(Load(ModBuilder(Numbered(255)).Name("big").Text()));
    EXPECT_EQ(model.FuncCount(), "255");
    const auto loaded = Snapshot();
    EXPECT_FALSE(model.NewFunction());
    EXPECT_EQ(Snapshot(), loaded);
}

TEST_F(Editor, PickingATypeRelabelsOnlyTheCurrentFunction) {
    ASSERT_TRUE(model.NewFunction());
    ASSERT_TRUE(model.NewFunction());
    model.SelectFunction(1);
    model.PickFunctionType("AddBefore");
    EXPECT_EQ(vars.FuncType[2], "AddBefore");
    EXPECT_EQ(model.FunctionLabels(),
              (Labels{"Function1 (Replace)", "Function2 (AddBefore)", "Function3 (Replace)"}));
    EXPECT_EQ(model.Fields().CurrentEditFunc, "Function2 (Replace)");
    EXPECT_EQ(model.Fields().FunctionType, "AddBefore");
}

TEST_F(Editor, TypingIntoFunctionTypeStoresNothingUntilItIsFinished) {
    model.TypeFunctionType("AddAfter");
    EXPECT_EQ(model.Fields().FunctionType, "AddAfter");
    EXPECT_EQ(vars.FuncType[1], "Replace");
    EXPECT_EQ(model.FunctionLabels(), Labels{"Function1 (Replace)"});
}

// Return or leaving the box: an entry's exact name is a pick, anything else gives way to the
// stored type, so the box shows what a save writes.
TEST_F(Editor, AFinishedTypeIsAPickOnlyForAnEntrysExactName) {
    ASSERT_TRUE(model.NewFunction());
    model.SelectFunction(1);
    const struct {
        const char* typed;
        const char* stored;  // function 2's type afterwards, which the box shows
    } rows[] = {
        {"AddAfter", "AddAfter"}, {"addbefore", "AddAfter"}, {"Replace ", "AddAfter"},
        {"", "AddAfter"},         {"Delete", "AddAfter"},    {"AddBefore", "AddBefore"},
        {"Replace", "Replace"},   {"REPLACE", "Replace"},    {"AddAfter\r\n", "Replace"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        model.TypeFunctionType(row.typed);
        model.FinishFunctionType();
        EXPECT_EQ(vars.FuncType[2], row.stored);
        EXPECT_EQ(model.Fields().FunctionType, row.stored);
        EXPECT_EQ(model.FunctionLabels()[1], FunctionLabel(2, row.stored));
        EXPECT_EQ(vars.FuncType[1], "Replace");
        EXPECT_EQ(model.Fields().CurrentEditFunc, "Function2 (Replace)");
    }
}

TEST_F(Editor, TheTypeBoxShowsTheShownFunctionsTypeAlsoWhenEmpty) {
    ASSERT_TRUE(Load(ModBuilder({{"a", "AddAfter", "", ""}, {"b", "", "", ""}}).Text()));
    EXPECT_EQ(model.FunctionLabels(), (Labels{"Function1 (AddAfter)", "Function2 ()"}));
    model.SelectFunction(0);
    model.SelectFunction(1);
    EXPECT_EQ(model.Fields().FunctionType, "");
    EXPECT_EQ(model.Fields().FileToEdit, "b");
    EXPECT_EQ(vars.FuncType[2], "");
    model.TypeFunctionType("Delete");
    model.FinishFunctionType();
    EXPECT_EQ(model.Fields().FunctionType, "");
    model.TypeFunctionType("AddBefore");
    model.FinishFunctionType();
    EXPECT_EQ(vars.FuncType[2], "AddBefore");
    EXPECT_EQ(model.FunctionLabels()[1], "Function2 (AddBefore)");
}

TEST_F(Editor, StoresAfterAClearGoNowhere) {
    model.ClearAll();
    model.ChangeOrigTxt("typed");
    model.ChangeCustTxt("typed");
    model.ChangeFileToEdit("typed");
    model.PickFunctionType("AddAfter");
    for (std::size_t i = 0; i < Veriables::kSlots; ++i)
        ASSERT_EQ(vars.FuncOrig[i] + vars.FuncCustom[i] + vars.FuncFile[i] + vars.FuncType[i], "")
            << "slot " << i;
    EXPECT_TRUE(model.FunctionLabels().empty());
    EXPECT_EQ(vars.CurFunc, "");
    EXPECT_EQ(model.Fields().OrigTxt, "typed");  // the box shows it all the same
    model.ChangeModName("name");
    EXPECT_EQ(vars.ModNameText, "name");
}

TEST_F(Editor, EmptyingABoxStoresTheEmptyText) {
    model.ChangeOrigTxt("x");
    model.ChangeOrigTxt("");
    EXPECT_EQ(vars.FuncOrig[1], "");
}

TEST_F(Editor, LoadReplacesWhatTheEditorHeldAndTypingStoresNothingUntilAPick) {
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(model.NewFunction());
    model.TypeFunctionType("AddAfter");
    ASSERT_TRUE(Load(ModBuilder({{"a.ini", "Replace", "f1", "r1"},
                                 {"b.ini", "Delete", "", ""},
                                 {"c.ini", "AddBefore", "f3", "a3"}})
                         .Name("Name")
                         .Desc("Line 1\r\nLine 2")
                         .Text()));
    EXPECT_EQ(model.FunctionLabels(),
              (Labels{"Function1 (Replace)", "Function2 (Delete)", "Function3 (AddBefore)"}));
    EXPECT_EQ(model.FuncCount(), "3");
    EXPECT_EQ(vars.FuncAmount, "3");
    EXPECT_EQ(vars.CurFunc, "3");
    EXPECT_EQ(model.SelectedFunction(), -1);
    const auto& f = model.Fields();
    EXPECT_EQ(f.ModName, "Name");
    EXPECT_EQ(f.ModDesc, "Line 1\r\nLine 2");
    EXPECT_EQ(f.FileToEdit + f.OrigTxt + f.CustTxt + f.CurrentEditFunc, "");
    EXPECT_EQ(f.FunctionType, "AddAfter");
    EXPECT_EQ(vars.FuncOrig[3], "f3");
    EXPECT_EQ(vars.FuncCustom[3], "a3");
    EXPECT_EQ(vars.FuncFile[4], "");  // the fifth function of before is gone

    // CurFunc names the last function loaded, but no function is shown: nothing is stored.
    const Veriables loaded = vars;
    const Labels labels = model.FunctionLabels();
    model.ChangeOrigTxt("typed");
    model.ChangeCustTxt("typed");
    model.ChangeFileToEdit("typed");
    model.TypeFunctionType("Replace");
    model.FinishFunctionType();
    model.SetFunctionType();
    EXPECT_EQ(vars.FuncOrig, loaded.FuncOrig);
    EXPECT_EQ(vars.FuncCustom, loaded.FuncCustom);
    EXPECT_EQ(vars.FuncFile, loaded.FuncFile);
    EXPECT_EQ(vars.FuncType, loaded.FuncType);
    EXPECT_EQ(model.FunctionLabels(), labels);
    EXPECT_EQ(model.Fields().OrigTxt, "typed");  // the box shows it all the same
    model.SelectFunction(2);
    model.ChangeOrigTxt("typed");
    EXPECT_EQ(vars.FuncOrig[3], "typed");

    ASSERT_TRUE(model.NewFunction());
    EXPECT_EQ(model.FunctionLabels().back(), "Function4 (Replace)");
}

TEST_F(Editor, AnAmountOfZeroOrBeyondTheRecordsLoads) {
    ASSERT_TRUE(Load(ModBuilder().Name("Zero").Desc("d").Text()));
    EXPECT_TRUE(model.FunctionLabels().empty());
    EXPECT_EQ(model.FuncCount(), "0");
    EXPECT_EQ(vars.CurFunc, "");
    EXPECT_EQ(model.Fields().ModName, "Zero");
    ASSERT_TRUE(model.NewFunction());
    EXPECT_EQ(model.FunctionLabels(), Labels{"Function1 (Replace)"});

    ASSERT_TRUE(Load(ModBuilder({{"a", "Replace", "f", "r"}}).Amount("2").Text()));
    EXPECT_EQ(model.FunctionLabels(), (Labels{"Function1 (Replace)", "Function2 ()"}));
}

// The editor reads Amount as the patch engine does and saves it as it was read.
TEST_F(Editor, AnAmountWithSignOrSpacesLoadsAndSavesUnchanged) {
    const struct {
        const char* amount;
        std::size_t functions;
    } cases[] = {{"-1", 0}, {" 2", 2}, {"+2", 2}, {"2 ", 2}, {"\t02\t", 2}, {"-300", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        ASSERT_TRUE(Load(ModBuilder(Numbered(2)).Amount(c.amount).Name("n").Text()));
        EXPECT_EQ(vars.FuncAmount, c.amount);
        EXPECT_EQ(model.FunctionLabels().size(), c.functions);
        EXPECT_EQ(model.FuncCount(), std::to_string(c.functions));
        EXPECT_EQ(vars.CurFunc, c.functions ? std::to_string(c.functions) : "");
        ASSERT_TRUE(Save());
        EXPECT_EQ(app.Read("Mods/out.txt"),
                  ModBuilder(Numbered(c.functions)).Amount(c.amount).Name("n").Text());
    }
}

TEST_F(Editor, AnUnknownTypeIsKeptAndSavedAsFileAndTypeOnly) {
    // The file holds Find2, Add2 and Replace2 for the unknown type: they are not loaded.
    ASSERT_TRUE(Load(ModBuilder({{"a.ini", "Replace", "f1", "r1"}, {"b.ini", "Delete", "f2", "x2"}})
                         .WithRecordsOfOtherTypes()
                         .Text()));
    EXPECT_EQ(vars.FuncOrig[2], "");
    model.SelectFunction(1);
    model.ChangeOrigTxt("ignored on save");
    ASSERT_TRUE(Save());
    const auto saved = app.Read("Mods/out.txt");
    EXPECT_TRUE(saved.ends_with(
        CrLf({"<Name='File2'><Data>b.ini</Data>", "<Name='Type2'><Data>Delete</Data>"})))
        << saved;
    EXPECT_EQ(saved.find("ignored"), std::string::npos);
}

TEST_F(Editor, LoadingLeavesNoTextOfAnEarlierModInAnySlot) {
    ASSERT_TRUE(Load(ModBuilder(Numbered(255)).Name("first").Text()));
    auto second = Numbered(255);
    second[254] = {"last.ini", "Delete", "", ""};
    ASSERT_TRUE(Load(ModBuilder(second).Name("second").Text()));
    EXPECT_EQ(vars.FuncOrig[255], "");
    EXPECT_EQ(vars.FuncCustom[255], "");
}

TEST_F(Editor, AFreshSaveWritesTheseBytes) {
    ASSERT_TRUE(Save());
    EXPECT_EQ(app.Read("Mods/out.txt"),
              CrLf({"### Warning : Do Not Edit This File ###", "<Name='Amount'><Data>1</Data>",
                    "<Name='ModName'><Data></Data>", "<Name='ModDesc'><Data></Data>",
                    "<Name='File1'><Data></Data>", "<Name='Type1'><Data>Replace</Data>",
                    "<Name='Find1'><Data></Data>", "<Name='Replace1'><Data></Data>"}));
    EXPECT_EQ(vars.WorkText, app.Read("Mods/out.txt"));
}

TEST_F(Editor, LoadAndSaveWithoutEditsKeepTheBytes) {
    ModBuilder mod({{"data\\a.ini", "AddAfter", "[Units]\r\n  indented", "Tank = 1\r\n"},
                    {"b.ini", "replace", "f2", "c2"},
                    {"c.ini", "Replace", "\xC3\xA9t\xC3\xA9", "</Data> \"quoted\" 'x'>"}});
    mod.Amount("03").Name("Caf\xE9 mod").Desc("Line 1\r\n\r\nLine 3\r\n");
    const auto expected = mod.Text();
    ASSERT_TRUE(Load(mod.WithRecordsOfOtherTypes().Text()));
    ASSERT_TRUE(Save());
    // "replace" in lower case uses no Find/Replace records: written the same way as loaded,
    // apart from the records the file held for it.
    EXPECT_EQ(app.Read("Mods/out.txt"), expected);
    EXPECT_EQ(vars.FuncAmount, "03");
}

TEST_F(Editor, ARefusedLoadSaysWhyAndKeepsEverything) {
    model.ChangeModName("kept");
    model.ChangeFileToEdit("kept.ini");
    ASSERT_TRUE(model.NewFunction());
    app.Write("Mods/kept.txt", "x");
    model.SetModFileLoc(app.Path("Mods/kept.txt"));
    const struct {
        const char* name;
        std::string bytes;  // empty: no file at all
        const char* path;
        std::string reason;
    } cases[] = {
        {"missing file", "", "Mods/none.txt", "no such file"},
        {"a folder", "", "Mods", "folder"},
        {"words for a count", ModBuilder(Numbered(2)).Amount("two").Text(), "Mods/a.txt",
         "\"two\""},
        {"no count", ModBuilder(Numbered(2)).Amount("").Text(), "Mods/b.txt", "not a whole number"},
        {"a fraction", ModBuilder(Numbered(2)).Amount("1.5").Text(), "Mods/c.txt",
         "not a whole number"},
        {"a sign alone", ModBuilder().Amount("-").Text(), "Mods/d.txt", "not a whole number"},
        {"256 functions", ModBuilder(Numbered(256)).Amount("256").Text(), "Mods/e.txt",
         "at most 255"},
        {"256 with a sign", ModBuilder(Numbered(256)).Amount(" +256").Text(), "Mods/g.txt",
         "at most 255"},
        {"a huge count", ModBuilder().Amount("99999999999999999999999").Text(), "Mods/f.txt",
         "at most 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty()) app.Write(c.path, c.bytes);
        model.SetModFileLoc(app.Path(c.path));
        const auto before = Snapshot();
        const auto result = model.LoadModFile();
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().message.find(c.reason), std::string::npos)
            << result.error().message;
        const std::string path = c.path;
        EXPECT_NE(result.error().message.find(path.substr(path.rfind('/') + 1)), std::string::npos)
            << result.error().message;
        EXPECT_EQ(Snapshot(), before);
    }
    model.SetModFileLoc({});
    const auto empty = model.LoadModFile();
    ASSERT_FALSE(empty);
    EXPECT_NE(empty.error().message.find("empty"), std::string::npos);
    EXPECT_EQ(model.Fields().ModName, "kept");
}

TEST_F(Editor, AFailedSaveSaysWhereAndWhyAndLeavesFilesAlone) {
    const auto missing = model.SaveModFile(app.Path("no/such/folder/m.txt"));
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("m.txt"), std::string::npos);
    EXPECT_FALSE(app.Exists("no"));

    const auto folder = model.SaveModFile(app.Path("Mods"));
    ASSERT_FALSE(folder);
    EXPECT_NE(folder.error().message.find("folder"), std::string::npos);

    const auto empty = model.SaveModFile({});
    ASSERT_FALSE(empty);
    EXPECT_NE(empty.error().message.find("empty"), std::string::npos);
}

TEST_F(Editor, ASaveOverAReadOnlyFileLeavesItAlone) {
    app.Write("Mods/ro.txt", "old");
    QFile::setPermissions(app.Path("Mods/ro.txt"), QFile::ReadOwner);
    const auto readOnly = model.SaveModFile(app.Path("Mods/ro.txt"));
    ASSERT_FALSE(readOnly);
    EXPECT_NE(readOnly.error().message.find("ro.txt"), std::string::npos);
    EXPECT_EQ(app.Read("Mods/ro.txt"), "old");
}

TEST_F(Editor, ASaveWithNoFunctionAndNoCountWritesAValidEmptyMod) {
    model.ClearAll();
    ASSERT_TRUE(Save());
    EXPECT_EQ(app.Read("Mods/out.txt"),
              CrLf({"### Warning : Do Not Edit This File ###", "<Name='Amount'><Data>0</Data>",
                    "<Name='ModName'><Data></Data>", "<Name='ModDesc'><Data></Data>"}));
    EXPECT_EQ(vars.FuncAmount, "");
    model.SetModFileLoc(app.Path("Mods/out.txt"));
    EXPECT_TRUE(model.LoadModFile());
}

}  // namespace

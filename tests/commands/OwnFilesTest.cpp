// The manager's own files in every form people save them: each reader sees what it sees in the
// CR LF twin, and every rewrite is in the program's form.
#include <gtest/gtest.h>

#include <QString>
#include <functional>

#include "commands/PatchCommands.h"
#include "editing/EditorModel.h"
#include "mods/ActiveRegistry.h"
#include "mods/ModListReader.h"
#include "patching/PatchEngine.h"
#include "platform/TextFile.h"
#include "support/ModBuilder.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// The search goes on behind the inserted text, at + to.size(), so a replacement that holds the
// searched text is not replaced again. from must not be empty: an empty text is found at any
// position and the loop would not end.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Writes the byte order mark, then two bytes for each 16-bit unit of the decoded text. The last
// letter of kCafe, C3 A9 in UTF-8, is the unit 00E9 and goes out as E9 00 in little endian and 00
// E9 in big endian.
std::string Utf16(std::string_view utf8, bool littleEndian) {
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const QChar c : QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))) {
        const char low = static_cast<char>(c.unicode() & 0xFF);
        const char high = static_cast<char>(c.unicode() >> 8);
        out += littleEndian ? low : high;
        out += littleEndian ? high : low;
    }
    return out;
}

struct Form {
    const char* label;
    std::function<std::string(const std::string&)> from;  // from the CR LF text
    bool modList = true;  // blanks after a closing tag mean nothing to the mod list
};

std::string Lf(const std::string& text) {
    return Replaced(text, "\r\n", "\n");
}

// Puts blanks between a closing tag and its CR LF, and also behind a closing tag that ends the
// text without one. The normal function in EveryFormReadsAsItsCrLfTwin strips exactly these
// blanks, so a change here needs the same change there.
std::string WithBlanks(const std::string& text) {
    const auto blanked = Replaced(text, "</Data>\r\n", "</Data> \t \r\n");
    return blanked.ends_with("</Data>") ? blanked + "\t " : blanked;
}

// Where a form changes both, the line breaks go before the encoding, because Lf looks for CR and
// LF as neighbouring bytes and UTF-16 puts a zero byte between them.
const Form kForms[] = {
    {"CR LF", [](const std::string& t) { return t; }},
    {"LF", Lf},
    {"lone CR", [](const std::string& t) { return Replaced(t, "\r\n", "\r"); }},
    {"UTF-8 BOM", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
    {"UTF-8 BOM and LF", [](const std::string& t) { return "\xEF\xBB\xBF" + Lf(t); }},
    {"UTF-16 LE BOM", [](const std::string& t) { return Utf16(t, true); }},
    {"UTF-16 BE BOM", [](const std::string& t) { return Utf16(t, false); }},
    {"UTF-16 LE BOM and LF", [](const std::string& t) { return Utf16(Lf(t), true); }},
    {"blanks after </Data>", WithBlanks, false},
};

const std::string kCafe = "Caf\xC3\xA9";
// The list: a comment in the first line, a comment line, a last line break.
const std::string kModList = CrLf({"Zeta // my mod", "; old mods", "alpha", kCafe, "Beta", ""});
// The comment after Zeta is cut, the comment line becomes an empty name and the last line break
// yields another, so two empty names sort to the front. The sort ignores letter case: alpha stands
// before Beta.
const std::string kModListRewritten = CrLf({"", "", "alpha", "Beta", kCafe, "Zeta"});
const std::string kRegistry =
    CrLf({RegistryLine("alpha"), RegistryLine(kCafe), RegistryLine("Gone"), ""});

// The first function names the file with a backslash and the second with a slash, and both mean
// data/t.ini. Amount is 2, so the third function must not run; its search text is not in the
// target, and trying it would show up in the outcome's report.
std::string Mod() {
    return ModBuilder({{"data\\t.ini", "Replace", "speed = 1", "Speed = 2"},
                       {"data/t.ini", "AddAfter", "[Units]", "Tank = 1\r\nJeep = 2"},
                       {"data/t.ini", "Replace", "beyond the Amount", "x"}})
        .Amount("2")
        .Name(kCafe + " mod")
        .Desc("First line\r\nSecond line")
        .Text();
}

// What the core reads from the mod list: the overview, then the mod list; and the rewrite.
std::vector<std::string> ReadModList(const std::string& bytes, std::string& rewritten) {
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", bytes);
    app.Write("Mods/!Active.txt", kRegistry);
    Veriables vars;
    ModListState overview;
    // The overview has to be read first: LoadModList rewrites !Mods.txt, and after it the form
    // under test would be gone.
    EXPECT_TRUE(RefreshModOverview(app.Folder(), vars, overview));
    ModListState state;
    EXPECT_TRUE(LoadModList(app.Folder(), state));
    rewritten = app.Read("Mods/!Mods.txt");
    // Entries 0 and 1 are the overview and the working text, and the names start at 2;
    // TheCrLfTwinsReadAsIntended counts on this order.
    std::vector<std::string> read{overview.Overview, vars.WorkText};
    read.insert(read.end(), state.ModList.begin(), state.ModList.end());
    // A second start leaves the rewrite as it is.
    ModListState again;
    EXPECT_TRUE(LoadModList(app.Folder(), again));
    EXPECT_EQ(again.ModList, state.ModList);
    EXPECT_EQ(app.Read("Mods/!Mods.txt"), rewritten);
    return read;
}

// Joins the window steps into one text: the status, then + for a step that enables a button and -
// for one that disables it. "Installed - +" reads as Patch off and UnPatch on.
std::string StatusOf(const GameFolder& folder, std::string_view name) {
    Veriables vars;
    std::string shown;
    for (const auto& step : ShowModStatus(folder, vars, name))
        shown +=
            step.kind == WindowStep::Kind::SetModStatus ? step.text : (step.enabled ? " +" : " -");
    return shown;
}

// What the core reads from the registry, and the registry Patch and UnPatch leave, through
// normal (the blanks a form added stay on the lines that are not touched).
std::vector<std::string> ReadRegistry(const std::string& bytes,
                                      const std::function<std::string(std::string)>& normal) {
    std::vector<std::string> read;
    // Each command starts from a fresh folder, so none builds on another's result. It adds the
    // overview and four statuses, and a command other than none adds the registry text too:
    // entries 0 to 4 belong to none, 5 to 10 to unpatch alpha.
    for (const std::string command : {"none", "unpatch alpha", "unpatch Gone", "patch New"}) {
        TempGameFolder app;
        app.Write("Mods/!Mods.txt", CrLf({"alpha", kCafe, "Gone", "New"}));
        app.Write("Mods/!Active.txt", bytes);
        for (const char* name : {"alpha", "Gone", "New"})
            app.Write("Mods/" + std::string(name) + ".txt", ModBuilder().Text());
        Veriables vars;
        ModListState state;
        if (command.starts_with("unpatch")) {
            EXPECT_EQ(UnPatchMod(app.Folder(), vars, state, command.substr(8)).result,
                      CommandResult::Done);
        } else if (command.starts_with("patch")) {
            EXPECT_EQ(PatchMod(app.Folder(), vars, state, command.substr(6)).result,
                      CommandResult::Done);
        }
        EXPECT_TRUE(RefreshModOverview(app.Folder(), vars, state));
        read.push_back(command + ": " + state.Overview);
        for (const std::string& name :
             {std::string("alpha"), kCafe, std::string("Gone"), std::string("New")})
            read.push_back(name + ": " + StatusOf(app.Folder(), name));
        // Without a command the registry still has the bytes of its form, which would differ from
        // the twin's.
        if (command != "none") read.push_back(normal(app.Read("Mods/!Active.txt")));
    }
    return read;
}

// What the engine and the editor read from a mod definition, the working text through normal.
std::vector<std::string> ReadMod(const std::string& bytes,
                                 const std::function<std::string(std::string)>& normal) {
    TempGameFolder app;
    app.Write("data/t.ini", "[Units]\r\nspeed = 1");
    app.Write("Mods/M.txt", bytes);
    std::vector<std::string> read;
    // Patch is expected to give one write and UnPatch none, which puts the editor's working text
    // at entry 5 and the mod name at 7.
    for (const char* mode : {"Patch", "UnPatch"}) {
        Veriables vars;
        const auto outcome = ApplyMod(app.Folder(), vars, app.Path("Mods/M.txt"), mode);
        read.push_back(normal(vars.WorkText));
        // Each folder has its own root, so a path left in the report would make equal outcomes
        // compare unequal.
        read.push_back(Replaced(DescribeOutcome(outcome), DisplayPath(app.Root()), "<app>"));
        for (const auto& write : outcome.writes) read.push_back(write.newText.Flat());
    }
    Veriables vars;
    EditorModel editor(vars, app.Folder());
    editor.SetModFileLoc(app.Path("Mods/M.txt"));
    EXPECT_TRUE(editor.LoadModFile());
    read.insert(read.end(),
                {normal(vars.WorkText), vars.FuncAmount, vars.ModNameText, vars.ModDescText});
    for (std::size_t n = 1; n <= 2; ++n)
        read.insert(read.end(),
                    {vars.FuncFile[n], vars.FuncType[n], vars.FuncOrig[n], vars.FuncCustom[n]});
    read.insert(read.end(), editor.FunctionLabels().begin(), editor.FunctionLabels().end());
    return read;
}

std::string AsIs(std::string text) {
    return text;
}

TEST(OwnFiles, EveryFormReadsAsItsCrLfTwin) {
    std::string twinRewrite;
    const auto modList = ReadModList(kModList, twinRewrite);
    const auto registry = ReadRegistry(kRegistry, AsIs);
    const auto mod = ReadMod(Mod(), AsIs);
    for (const auto& form : kForms) {
        SCOPED_TRACE(form.label);
        if (form.modList) {
            std::string rewritten;
            EXPECT_EQ(ReadModList(form.from(kModList), rewritten), modList);
            EXPECT_EQ(rewritten, kModListRewritten) << "the start-up rewrite is CR LF, 8-bit";
        }
        // Undoes WithBlanks on the lines the program left alone: the CR LF case by replacement,
        // the end of the text by cutting the tab and the space. The other forms need nothing, as a
        // rewrite is already in the twin's form.
        const auto normal = [&](std::string text) {
            if (form.modList) return text;
            text = Replaced(text, "</Data> \t \r\n", "</Data>\r\n");
            return text.ends_with("</Data>\t ") ? text.substr(0, text.size() - 2) : text;
        };
        EXPECT_EQ(ReadRegistry(form.from(kRegistry), normal), registry);
        EXPECT_EQ(ReadMod(form.from(Mod()), normal), mod);
    }
}

// The twins themselves read as intended, so that "the same as the twin" means something.
TEST(OwnFiles, TheCrLfTwinsReadAsIntended) {
    std::string rewritten;
    const auto modList = ReadModList(kModList, rewritten);
    // The overview keeps the order of the file, unlike the sorted list below. The comment line and
    // the end of the list appear as empty names, which the registry does not hold.
    EXPECT_EQ(modList[0], CrLf({"Zeta = Off", " = Off", "alpha = On", kCafe + " = On", "Beta = Off",
                                " = Off"}));
    EXPECT_EQ(std::vector<std::string>(modList.begin() + 2, modList.end()),
              (std::vector<std::string>{"", "", "alpha", "Beta", kCafe, "Zeta"}));
    EXPECT_EQ(rewritten, kModListRewritten);

    const auto registry = ReadRegistry(kRegistry, AsIs);
    EXPECT_EQ(registry[1], "alpha: Installed - +");
    EXPECT_EQ(registry[4], "New: Not Installed + -");
    EXPECT_EQ(registry[5],
              "unpatch alpha: alpha = Off\r\n" + kCafe + " = On\r\nGone = On\r\nNew = Off");
    EXPECT_EQ(registry[10], CrLf({RegistryLine(kCafe), RegistryLine("Gone"), ""}));
    EXPECT_EQ(registry.back(), kRegistry + RegistryLine("New") + "\r\n");

    const auto mod = ReadMod(Mod(), AsIs);
    EXPECT_EQ(mod[0], Mod());
    EXPECT_EQ(mod[1], "");
    EXPECT_EQ(mod[2], "[Units]\r\nTank = 1\r\nJeep = 2\r\nSpeed = 2");
    EXPECT_EQ(mod[7], kCafe + " mod");
    EXPECT_EQ(mod[8], "First line\r\nSecond line");
}

// A lone break in a file that otherwise has CR LF is a line break too, as every editor shows
// it: a registry appended to in CR LF after LF lines reads every line.
TEST(OwnFiles, MixedLineBreaksReadAsEditorsShowThem) {
    TempGameFolder app;
    // The line of b ends in LF and a CR LF follows, which makes an empty line before c.
    app.Write("Mods/!Active.txt",
              RegistryLine("a") + "\n" + RegistryLine("b") + "\n\r\n" + RegistryLine("c") + "\r\n");
    for (const char* name : {"a", "b", "c"})
        EXPECT_EQ(StatusOf(app.Folder(), name), "Installed - +") << name;
    // The lone CR splits a from c, and the last CR LF gives the empty name that sorts first.
    app.Write("Mods/!Mods.txt", "b\r\na\rc\r\n");
    ModListState state;
    ASSERT_TRUE(LoadModList(app.Folder(), state));
    EXPECT_EQ(app.Read("Mods/!Mods.txt"), CrLf({"", "a", "b", "c"}));
}

TEST(OwnFiles, InvalidUtf16IsRefusedAndLosesNothing) {
    // After the little endian mark comes a single byte, half of a 16-bit unit. The literal is in
    // two pieces because in one piece the a would be read as a further hex digit of the escape.
    const std::string bad =
        "\xFF\xFE"
        "a";
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", bad);
    app.Write("Mods/!Active.txt", bad);
    app.Write("Mods/M.txt", bad);
    app.Write("Mods/N.txt", ModBuilder().Text());
    ModListState state;
    const auto loaded = LoadModList(app.Folder(), state);
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().message.find("not valid UTF-16"), std::string::npos);
    EXPECT_EQ(app.Read("Mods/!Mods.txt"), bad) << "what could not be read is not rewritten";

    Veriables vars;
    const auto engine = ApplyMod(app.Folder(), vars, app.Path("Mods/M.txt"), "Patch");
    EXPECT_TRUE(engine.refused);
    EXPECT_NE(engine.refusal.find("not valid UTF-16"), std::string::npos) << engine.refusal;

    // N.txt is a valid definition, so the refusal comes from the manager's own files.
    const auto patched = PatchMod(app.Folder(), vars, state, "N");
    EXPECT_EQ(patched.result, CommandResult::Refused);
    EXPECT_EQ(app.Read("Mods/!Active.txt"), bad);
}

}  // namespace

/*
 * Runs mods against targets in different encodings and line breaks, and checks that the result has
 * the meaning and the form it should. Expected texts are written once as CR LF, 8-bit strings, and
 * small helpers turn them into each other form. Some tests drive the engine or the history
 * commands in a temporary game folder and compare whole files byte for byte. The rest call the
 * conversions directly, with tables of good and refused input. A text passes from file bytes to a
 * form plus plain text, is patched there, and goes back to bytes in the same form.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QStringDecoder>
#include <functional>

#include "commands/HistoryCommands.h"
#include "commands/PatchCommands.h"
#include "patching/PatchEngine.h"
#include "patching/TargetForm.h"
#include "support/ModBuilder.h"
#include "support/TestSupport.h"

using namespace qmm;
using namespace std::string_literals;

namespace {

// A form as the test builds it from a CR LF, 8-bit twin, independently of the code under test.
using ToForm = std::function<std::string(std::string)>;

// Drops every CR, not just those before an LF, so the input must hold CR only inside CR LF pairs:
// "a\r\nb" becomes "a\nb", but "a\rb" would become "ab".
std::string LfOnly(std::string text) {
    std::erase(text, '\r');
    return text;
}

// Writes the byte order mark, then each UTF-16 unit as two bytes in the chosen order. A character
// beyond U+FFFF takes two units: U+1F600 is D83D DE00, so little-endian gives 3D D8 00 DE.
std::string Utf16(const std::string& utf8, bool littleEndian) {
    std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    // Keeps a U+FEFF at the start, which QString::fromUtf8 would drop.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    // The length is passed explicitly, so a NUL inside the text does not end it; the row with NUL
    // characters in FormOfAFile depends on that.
    const QString text = decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    for (const char16_t unit : text.toStdU16String()) {
        const char low = char(unit & 0xFF);
        const char high = char(unit >> 8);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}

const std::string kUtf8Bom = "\xEF\xBB\xBF";

// One way to store a text: make turns the CR LF, 8-bit twin into the file's bytes, and label tells
// a failure which form it came from.
struct Form {
    const char* label;
    ToForm make;
};

// The first entry returns the twin unchanged, so loops over this table cover the plain case as
// well. Where a form has both a mark and LF-only breaks, the CRs are dropped before the mark is
// added or the text is encoded.
const Form kForms[] = {
    {"CR LF", [](std::string t) { return t; }},
    {"LF-only", [](std::string t) { return LfOnly(std::move(t)); }},
    // A lone LF in the last line makes it mixed, which works as CR LF does.
    {"mixed",
     [](std::string t) {
         // The text must hold at least one CR LF: without one, rfind gives npos and replace
         // throws. "a\r\nb\r\n" becomes "a\r\nb\n", with only the last break changed.
         t.replace(t.rfind("\r\n"), 2, "\n");
         return t;
     }},
    {"UTF-8 with BOM", [](std::string t) { return kUtf8Bom + t; }},
    {"UTF-8 with BOM, LF-only", [](std::string t) { return kUtf8Bom + LfOnly(std::move(t)); }},
    {"UTF-16 LE with BOM", [](std::string t) { return Utf16(t, true); }},
    {"UTF-16 BE with BOM", [](std::string t) { return Utf16(t, false); }},
    {"UTF-16 LE with BOM, LF-only",
     [](std::string t) { return Utf16(LfOnly(std::move(t)), true); }},
};

// What one function makes of a target's bytes, which must not be refused.
std::string Applied(const std::string& target, const BuiltFunction& function, const char* mode) {
    // The function under test must name Data/Units.ini, the one target written here. The result is
    // taken from the outcome's planned write, not read back from the disk, and a run that plans no
    // write counts as leaving the target as it was.
    TempGameFolder app;
    app.Write("Data/Units.ini", target);
    app.Write("Mods/M.txt", ModBuilder({function}).Text());
    Veriables vars;
    auto outcome = ApplyMod(app.Folder(), vars, app.Path("Mods/M.txt"), mode);
    EXPECT_FALSE(outcome.refused) << DescribeOutcome(outcome);
    // One function on one target can give at most one write.
    EXPECT_LE(outcome.writes.size(), 1u);
    std::string result = target;
    if (!outcome.writes.empty()) {
        // The old text of a write is the file's raw bytes, mark and encoding included, not the
        // decoded text that was searched.
        EXPECT_EQ(outcome.writes[0].oldText, target);
        result = outcome.writes[0].newText.Flat();
    }
    return result;
}

// The twin rule: in every form, Patch and UnPatch give what they give on the CR LF, 8-bit twin,
// put into that form. The twin results are spelled out, so the rule is not checked against
// itself.
TEST(TargetForm, PatchAndUnPatchGiveWhatTheyGiveOnTheCrLfTwin) {
    const std::string twin =
        "; Einheiten\r\n[Units]\r\nName = Bogenschütze\r\nRange = 4\r\n[Walls]\r\nArmour = 2\r\n";
    // A match ignores letter case, but the patched file takes the spelling of the mod's Find.
    // UnPatch removes the added lines and leaves that spelling, so "[Units]" ends as "[units]" and
    // unpatched differs from the twin.
    const struct {
        const char* label;
        BuiltFunction function;
        std::string patched;    // the twin after Patch
        std::string unpatched;  // the patched twin after UnPatch
    } rows[] = {
        {"AddAfter with a multi-line Find in other letter case",
         {"data\\units.ini", "AddAfter", "[units]\r\nname = bogenschütze",
          "Vision = 6\r\nStealth = 1"},
         "; Einheiten\r\n[units]\r\nname = bogenschütze\r\nVision = 6\r\nStealth = 1\r\nRange = "
         "4\r\n[Walls]\r\nArmour = 2\r\n",
         "; Einheiten\r\n[units]\r\nname = bogenschütze\r\nRange = 4\r\n[Walls]\r\nArmour = 2\r\n"},
        {"AddBefore with a multi-line Add",
         {"data\\units.ini", "AddBefore", "[WALLS]", "[Türme]\r\nHöhe = 9"},
         "; Einheiten\r\n[Units]\r\nName = Bogenschütze\r\nRange = 4\r\n[Türme]\r\nHöhe = "
         "9\r\n[WALLS]\r\nArmour = 2\r\n",
         "; Einheiten\r\n[Units]\r\nName = Bogenschütze\r\nRange = 4\r\n[WALLS]\r\nArmour = 2\r\n"},
        {"Replace across a line break",
         {"data\\units.ini", "Replace", "range = 4\r\n[walls]", "Range = 7\r\n[Walls]"},
         "; Einheiten\r\n[Units]\r\nName = Bogenschütze\r\nRange = 7\r\n[Walls]\r\nArmour = 2\r\n",
         "; Einheiten\r\n[Units]\r\nName = Bogenschütze\r\nrange = 4\r\n[walls]\r\nArmour = 2\r\n"},
    };
    for (const auto& row : rows) {
        // The twin itself, as the engine has always worked.
        ASSERT_EQ(Applied(twin, row.function, "Patch"), row.patched) << row.label;
        // These two checks are ASSERTs because the spelled-out results are the yardstick for the
        // other forms; if the twin fails, comparing the forms would say nothing.
        ASSERT_EQ(Applied(row.patched, row.function, "UnPatch"), row.unpatched) << row.label;
        for (const auto& form : kForms) {
            const auto label = std::string(row.label) + ", " + form.label;
            // Each row changes text before the last line break only, so in the mixed form the lone
            // LF stays at the end, where make puts it in the expected text too. Added lines must
            // arrive with CR LF there.
            const auto patched = Applied(form.make(twin), row.function, "Patch");
            EXPECT_EQ(patched, form.make(row.patched)) << label << ": Patch";
            // UnPatch starts from the bytes Patch has just produced, so a form damaged by the
            // first step would show in the second as well.
            EXPECT_EQ(Applied(patched, row.function, "UnPatch"), form.make(row.unpatched))
                << label << ": UnPatch";
        }
    }
}

// The change history works in the target's form too: an exact UnPatch replays the other mods
// on the original as the engine patched them, a refused Patch names the mod that took its text
// away, and the conflict report finds where two mods meet.
TEST(TargetForm, TheHistoryWorksInTheTargetsForm) {
    // The two texts differ only in the Armour value, which M2 changes from 2 to 3; the lines M1
    // adds appear in neither.
    const std::string twin =
        "[Units]\r\nName = Bogenschütze\r\nRange = 4\r\n[Walls]\r\nArmour = 2\r\n";
    // M1 is unpatched after M2: the file is its original with M2 alone, in the file's spelling.
    const std::string withM2Alone =
        "[Units]\r\nName = Bogenschütze\r\nRange = 4\r\n[Walls]\r\nArmour = 3\r\n";
    // Folder, variables and state are made anew for each form, so no history is carried from one
    // form to the next.
    for (const auto& form : kForms) {
        SCOPED_TRACE(form.label);
        TempGameFolder app;
        Veriables vars;
        ModListState state;
        app.Write("Data/Units.ini", form.make(twin));
        app.Write("Mods/!Mods.txt", "M1\r\nM2\r\nM3");
        app.Write("Mods/M1.txt",
                  ModBuilder({{"data\\units.ini", "AddAfter", "[units]\r\nname = bogenschütze",
                               "Vision = 6\r\nStealth = 1"}})
                      .Text());
        app.Write("Mods/M2.txt",
                  ModBuilder({{"data\\units.ini", "Replace", "armour = 2", "Armour = 3"}}).Text());
        app.Write("Mods/M3.txt",
                  ModBuilder({{"data\\units.ini", "AddBefore", "ARMOUR = 2", "; walls"}}).Text());
        // The order matters: M1 and M2 must both be in place before M3 is tried, because M3 looks
        // for "ARMOUR = 2", which M2 has by then turned into "Armour = 3".
        ASSERT_EQ(PatchMod(app.Folder(), vars, state, "M1").result, CommandResult::Done);
        ASSERT_EQ(PatchMod(app.Folder(), vars, state, "M2").result, CommandResult::Done);

        const auto refused = PatchMod(app.Folder(), vars, state, "M3");
        EXPECT_EQ(refused.result, CommandResult::Refused);
        EXPECT_NE(Messages(refused).find("M2 changed that text in"), std::string::npos)
            << Messages(refused);
        // M3 was refused and never applied, yet the report must still find where it meets M2.
        const auto conflicts = ShowConflicts(app.Folder(), "M3");
        EXPECT_NE(conflicts.message.find("M2 and M3: "), std::string::npos) << conflicts.message;

        const auto unpatched = UnPatchMod(app.Folder(), vars, state, "M1");
        EXPECT_EQ(unpatched.result, CommandResult::Done) << Messages(unpatched);
        // The file's own "[Units]" and "Name = Bogenschütze" are back. Merely taking out M1's
        // lines would have left the lower-case spelling of its Find, as the test above shows.
        EXPECT_EQ(app.Read("Data/Units.ini"), form.make(withM2Alone));
        ASSERT_EQ(UnPatchMod(app.Folder(), vars, state, "M2").result, CommandResult::Done);
        // With both mods gone the file is its original byte for byte, with "Armour = 2" and not
        // M2's "armour = 2".
        EXPECT_EQ(app.Read("Data/Units.ini"), form.make(twin));
    }
}

// Reading splits the bytes into a form and a text without its mark, UTF-16 being turned into
// UTF-8. The rows pin lfOnly: it is true when there is an LF and no CR, and false with no line
// break at all, with mixed breaks or with a lone CR. Only the first mark is taken off, so a second
// one stays in the text.
TEST(TargetForm, FormOfAFile) {
    const struct {
        const char* label;
        std::string bytes;
        TargetEncoding encoding;
        bool lfOnly;
        std::string text;
    } rows[] = {
        {"empty", "", TargetEncoding::Bytes, false, ""},
        {"one line works as CR LF", "a = 1", TargetEncoding::Bytes, false, "a = 1"},
        {"CR LF", "a\r\nb", TargetEncoding::Bytes, false, "a\r\nb"},
        {"LF-only", "a\nb\n", TargetEncoding::Bytes, true, "a\nb\n"},
        {"mixed", "a\r\nb\nc", TargetEncoding::Bytes, false, "a\r\nb\nc"},
        {"lone CR works as CR LF", "a\rb", TargetEncoding::Bytes, false, "a\rb"},
        {"UTF-8 mark, not part of the text", kUtf8Bom + "a\nb", TargetEncoding::Utf8Bom, true,
         "a\nb"},
        {"UTF-8 mark alone", kUtf8Bom, TargetEncoding::Utf8Bom, false, ""},
        {"a mark without its last byte is bytes",
         "\xEF\xBB"
         "a",
         TargetEncoding::Bytes, false,
         "\xEF\xBB"
         "a"},
        {"UTF-16 LE to UTF-8", Utf16("ä\r\n😀", true), TargetEncoding::Utf16Le, false, "ä\r\n😀"},
        {"UTF-16 BE, LF-only", Utf16("a\nb", false), TargetEncoding::Utf16Be, true, "a\nb"},
        {"UTF-16 mark alone", "\xFF\xFE", TargetEncoding::Utf16Le, false, ""},
        {"a second mark is text", Utf16("\uFEFFa", true), TargetEncoding::Utf16Le, false,
         "\uFEFFa"},
        {"a reversed mark after the mark is text too", Utf16("\uFFFEa", false),
         TargetEncoding::Utf16Be, false, "\uFFFEa"},
        {"NUL characters in UTF-16", Utf16("a\0b"s, true), TargetEncoding::Utf16Le, false, "a\0b"s},
    };
    for (const auto& row : rows) {
        const auto read = ReadTargetForm(row.bytes);
        // Stops here on a refusal, because the next lines use the value that read holds.
        ASSERT_TRUE(read.has_value()) << row.label << ": " << read.error().message;
        EXPECT_EQ(read->form.encoding, row.encoding) << row.label;
        EXPECT_EQ(read->form.lfOnly, row.lfOnly) << row.label;
        EXPECT_EQ(read->text, row.text) << row.label;
        // Writing the text back in its form must give the very same bytes, or a patch would alter
        // parts of the file that no mod touched.
        EXPECT_EQ(ToFileBytes(read->form, read->text), row.bytes) << row.label << ": round trip";
    }
}

// Byte positions count from the start of the file, mark included: in the second row the mark takes
// bytes 0 and 1 and the letter a takes 2 and 3, so the lone surrogate is at 4. The UTF-32 LE mark
// FF FE 00 00 begins with the UTF-16 LE mark and needs a check of its own.
TEST(TargetForm, NotTheUtf16ItsMarkSaysIsRefused) {
    const struct {
        const char* label;
        // The s suffix keeps the NUL bytes, at which a plain literal would be cut off. The
        // literals are split before a letter such as a because a hex escape would otherwise take
        // it as another digit.
        std::string bytes;
        std::string reason;
    } rows[] = {
        {"odd length",
         "\xFF\xFE"
         "a\0b"s,
         "odd number of bytes"},
        {"lone high surrogate at the end",
         "\xFF\xFE"
         "a\0\x3D\xD8"s,
         "unpaired surrogate at byte 4"},
        {"low surrogate first",
         "\xFE\xFF\xDC\x00\x00"
         "a"s,
         "unpaired surrogate at byte 2"},
        {"high surrogate before a letter",
         "\xFE\xFF\xD8\x3D\x00"
         "a"s,
         "unpaired surrogate at byte 2"},
        {"UTF-32 LE",
         "\xFF\xFE\0\0"
         "a\0\0\0"s,
         "UTF-32"},
    };
    for (const auto& row : rows) {
        const auto read = ReadTargetForm(row.bytes);
        ASSERT_FALSE(read.has_value()) << row.label;
        EXPECT_NE(read.error().message.find(row.reason), std::string::npos)
            << row.label << ": " << read.error().message;
        // The conversion for the diff view gives nothing for the same bytes, rather than a partly
        // decoded text.
        EXPECT_FALSE(Utf16AsUtf8(row.bytes).has_value()) << row.label;
    }
}

// The form decides what happens to a mod's text. An LF-only target turns each CR LF into LF and
// refuses a CR or LF outside such a pair. A UTF-16 target gets valid UTF-8 as it is, and anything
// else is read as Latin-1 byte by byte: ED A0 80 becomes three characters, C3 AD C2 A0 C2 80 in
// UTF-8.
TEST(TargetForm, ModTextsPutIntoTheForm) {
    const TargetForm crLf{};
    const TargetForm lf{TargetEncoding::Bytes, true};
    const TargetForm utf16{TargetEncoding::Utf16Be, false};
    const TargetForm utf16Lf{TargetEncoding::Utf16Le, true};
    const struct {
        const char* label;
        TargetForm form;
        std::string text;
        // Since empty stands for a refusal, no row can expect an empty text as a good result.
        std::string expected;  // empty: refused
    } rows[] = {
        {"CR LF keeps everything", crLf, "a\rb\n\xE9", "a\rb\n\xE9"},
        {"LF-only takes LF for CR LF", lf, "a\r\nb\r\n", "a\nb\n"},
        {"LF-only keeps 8-bit bytes", lf, "\xE9\r\n", "\xE9\n"},
        {"LF-only cannot hold a lone CR", lf, "a\rb", ""},
        {"LF-only cannot hold a lone LF", lf, "a\nb", ""},
        {"LF-only cannot hold a CR at the end", lf, "a\r", ""},
        {"LF-only cannot hold an LF at the start", lf, "\nb", ""},
        {"UTF-16 keeps valid UTF-8", utf16, "Bogenschütze", "Bogenschütze"},
        {"UTF-16 reads invalid UTF-8 as Latin-1", utf16, "Bogensch\xFCtze", "Bogenschütze"},
        {"an overlong form is not UTF-8", utf16, "\xC0\xAF", "À¯"},
        {"an encoded surrogate is not UTF-8", utf16, "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
        {"UTF-16 keeps CR and LF as they are", utf16, "a\rb\n", "a\rb\n"},
        {"UTF-16, LF-only", utf16Lf, "\xE9\r\n", "é\n"},
    };
    for (const auto& row : rows) {
        // Puts the same text into Find, Add and Replace in turn, leaving the other two empty, so a
        // conversion that skipped one of them would be noticed.
        for (const int slot : {0, 1, 2}) {
            ModFunction function;
            std::string& text = slot == 0   ? function.find
                                : slot == 1 ? function.add
                                            : function.replace;
            // text refers to a member of function, and PutInForm changes function in place, so the
            // check below sees the converted text through the same reference.
            text = row.text;
            const auto held = PutInForm(row.form, function, "/game/t.ini");
            EXPECT_EQ(held.has_value(), !row.expected.empty()) << row.label << ", text " << slot;
            if (held) {
                EXPECT_EQ(text, row.expected) << row.label << ", text " << slot;
            } else {
                // The rows that refuse are all LF-only ones, so one wording fits them, and it must
                // name the target's path.
                EXPECT_NE(held.error().message.find("LF-only line breaks of /game/t.ini"),
                          std::string::npos)
                    << held.error().message;
            }
        }
    }
}

// A target that is not what its mark says refuses the run in both modes, and nothing is planned.
// (Mod texts cannot reach the engine with a lone CR or LF: definitions are read with every line
// break as CR LF, so PutInForm's refusal is a guard, tested on its own above.)
TEST(TargetForm, TargetsNotWhatTheirMarkSaysRefuseTheRun) {
    const struct {
        const char* label;
        std::string target;
        BuiltFunction function;
        std::string message;
    } rows[] = {
        {"lone surrogate",
         "\xFF\xFE"
         "a\0\x3D\xD8"s,
         {"t.ini", "Replace", "a", "b"},
         "it starts with a UTF-16 byte order mark but is not valid UTF-16 (an unpaired surrogate "
         "at byte 4)"},
        {"UTF-32",
         "\xFF\xFE\0\0"
         "a\0\0\0"s,
         {"t.ini", "Replace", "a", "b"},
         "UTF-32 byte order mark"},
    };
    for (const auto& row : rows) {
        for (const char* mode : {"Patch", "UnPatch"}) {
            const auto label = std::string(row.label) + ", " + mode;
            TempGameFolder app;
            app.Write("t.ini", row.target);
            // A second function on the same target follows the first, and the message must still
            // name Function 1.
            app.Write("Mods/M.txt",
                      ModBuilder({row.function, {"t.ini", "Replace", "b", "c"}}).Text());
            Veriables vars;
            const auto outcome = ApplyMod(app.Folder(), vars, app.Path("Mods/M.txt"), mode);
            EXPECT_TRUE(outcome.refused) << label;
            EXPECT_TRUE(outcome.writes.empty()) << label;
            const auto message = DescribeOutcome(outcome);
            EXPECT_TRUE(message.starts_with("Nothing was changed.")) << label << ": " << message;
            EXPECT_NE(message.find("Function 1 (t.ini): "), std::string::npos) << message;
            EXPECT_NE(message.find(row.message), std::string::npos) << label << ": " << message;
        }
    }
}

TEST(TargetForm, Utf16IsSearchedByCharacters) {
    // U+4142 U+3D00 U+3100: bytes 42 41 00 3D 00 31 hold "A=" of UTF-16 LE at an odd offset.
    const std::string misaligned = "\xFF\xFE\x42\x41\x00\x3D\x00\x31"s;
    TempGameFolder app;
    app.Write("t.ini", misaligned);
    app.Write("Mods/M.txt", ModBuilder({{"t.ini", "Replace", "a=", "b="}}).Text());
    Veriables vars;
    const auto outcome = ApplyMod(app.Folder(), vars, app.Path("Mods/M.txt"), "Patch");
    EXPECT_TRUE(outcome.refused);
    ASSERT_EQ(outcome.problems.size(), 1u);
    EXPECT_EQ(outcome.problems[0].problem, FunctionProblem::NotFound);

    // A mod text in Latin-1 matches the same characters in UTF-16, as the editor shows them.
    const auto target = Utf16("Name = Bogenschütze\r\n", false);
    // The Latin-1 bytes FC and E4 end up as the UTF-16 characters ü and ä, and the matched line
    // takes the lower-case spelling of the mod's Find.
    EXPECT_EQ(
        Applied(target, {"Data/Units.ini", "AddAfter", "name = bogensch\xFCtze", "R\xE4nge = 2"},
                "Patch"),
        Utf16("name = bogenschütze\r\nRänge = 2\r\n", false));
}

// AddBefore at the very start puts its line after the mark, and a mod cannot match the mark.
TEST(TargetForm, TheMarkStaysFirstAndIsNeverSearched) {
    for (const auto& form : kForms) {
        EXPECT_EQ(Applied(form.make("[Units]\r\nA = 1\r\n"),
                          {"Data/Units.ini", "AddBefore", "[units]", "; first"}, "Patch"),
                  form.make("; first\r\n[units]\r\nA = 1\r\n"))
            << form.label;
    }
    TempGameFolder app;
    app.Write("t.ini", kUtf8Bom + "[Units]");
    // The file does hold these bytes, mark and then section name, with only the letter case
    // differing. The mod still finds nothing, because the mark is taken off before the search.
    app.Write("Mods/M.txt", ModBuilder({{"t.ini", "Replace", kUtf8Bom + "[units]", "x"}}).Text());
    Veriables vars;
    const auto outcome = ApplyMod(app.Folder(), vars, app.Path("Mods/M.txt"), "Patch");
    ASSERT_EQ(outcome.problems.size(), 1u);
    EXPECT_EQ(outcome.problems[0].problem, FunctionProblem::NotFound);
}

// Both byte orders give the same text, without the mark and with CR LF kept. Input without a
// UTF-16 mark gives no value, which tells the caller to use the bytes as they are.
TEST(TargetForm, DiffTextOfUtf16IsUtf8) {
    EXPECT_EQ(Utf16AsUtf8(Utf16("ä\r\nb", true)), "ä\r\nb");
    EXPECT_EQ(Utf16AsUtf8(Utf16("ä\r\nb", false)), "ä\r\nb");
    EXPECT_FALSE(Utf16AsUtf8(kUtf8Bom + "ä").has_value()) << "UTF-8 shows as it stands";
    EXPECT_FALSE(Utf16AsUtf8("a\r\nb").has_value());
}

}  // namespace

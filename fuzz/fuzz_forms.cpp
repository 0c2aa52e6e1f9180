// A random target in each form against its CR LF, 8-bit twin: Patch and UnPatch of a random mod
// must give the twin's result put into the target's form (LF-only, UTF-8 with a mark, UTF-16 LE
// and BE with a mark, and the two LF-only UTF-16 forms), or refuse where the twin refuses, or
// refuse because the form cannot hold a mod text. The forms are built here by plain loops,
// independently of the engine's own conversion.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "mods/ManagerFileText.h"
#include "mods/ModDefinition.h"
#include "patching/PatchEngine.h"
#include "patching/TargetForm.h"

using namespace qmm;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

constexpr std::size_t npos = std::string::npos;

// Every line break as CR LF: a lone CR or a lone LF becomes one.
std::string CrLfText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += "\r\n";
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

QString Utf8ToQString(std::string_view text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
}

bool IsUtf8(std::string_view text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens when its result becomes a QString.
    const QString decoded = decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
    return !decoder.hasError();
}

// A mod text as the windows show it, in UTF-8.
std::string AsUtf8(const std::string& text) {
    if (IsUtf8(text)) return text;
    return QString::fromLatin1(QByteArrayView(text.data(), qsizetype(text.size())))
        .toUtf8()
        .toStdString();
}

std::string Utf16(std::string_view utf8, bool littleEndian) {
    std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : Utf8ToQString(utf8).toStdU16String()) {
        const char low = char(unit & 0xFF);
        const char high = char(unit >> 8);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}

std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// A twin that reads as 8-bit text without a mark, and whose UTF-16 form does not open with
// U+0000 (which would read as UTF-32's mark).
std::string Unmarked(std::string text) {
    if (!text.empty() &&
        (text[0] == '\0' || text[0] == '\xEF' || text[0] == '\xFE' || text[0] == '\xFF'))
        text.insert(0, "x");
    return text;
}

bool OnlyCrLfPairs(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') return false;
        if (text[i] == '\r') {
            if (i + 1 == text.size() || text[i + 1] != '\n') return false;
            ++i;
        }
    }
    return true;
}

struct Form {
    const char* name;
    bool utf16;
    bool lfOnly;
    std::string (*make)(const std::string& twin);
};

const Form kForms[] = {
    {"LF-only", false, true, [](const std::string& t) { return WithoutCr(t); }},
    {"UTF-8 mark", false, false, [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
    {"UTF-8 mark, LF-only", false, true,
     [](const std::string& t) { return "\xEF\xBB\xBF" + WithoutCr(t); }},
    {"UTF-16 LE", true, false, [](const std::string& t) { return Utf16(t, true); }},
    {"UTF-16 BE", true, false, [](const std::string& t) { return Utf16(t, false); }},
    {"UTF-16 LE, LF-only", true, true,
     [](const std::string& t) { return Utf16(WithoutCr(t), true); }},
    {"UTF-16 BE, LF-only", true, true,
     [](const std::string& t) { return Utf16(WithoutCr(t), false); }},
};

QString Scratch() {
    static const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                    ? QStringLiteral("/dev/shm")
                                    : QDir::tempPath();
    static QTemporaryDir dir(base + QStringLiteral("/qmm-fuzz-forms-XXXXXX"));
    static const bool made = QDir().mkpath(dir.path() + QStringLiteral("/Mods"));
    Check(made);
    return dir.path();
}

void Put(const QString& path, const std::string& bytes) {
    QFile file(path);
    Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Check(file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()));
}

struct Run {
    bool refused = false;
    std::vector<FunctionProblem> problems;
    std::string text;  // what the target holds afterwards
};

Run Apply(const std::string& mod, const std::string& target, const char* mode) {
    const QString root = Scratch();
    Put(root + QStringLiteral("/Mods/M.txt"), mod);
    Put(root + QStringLiteral("/t.ini"), target);
    Veriables vars;
    const auto outcome =
        ApplyMod(GameFolder(root), vars, root + QStringLiteral("/Mods/M.txt"), mode);
    Run run{outcome.refused, {}, target};
    for (const auto& problem : outcome.problems) run.problems.push_back(problem.problem);
    Check(outcome.writes.size() <= 1);
    if (!outcome.writes.empty()) {
        Check(outcome.writes[0].oldText == target);
        run.text = outcome.writes[0].newText.Flat();
    }
    return run;
}

struct Function {
    std::string type;
    std::string find;
    std::string custom;
};

// The mod as the editor writes it, every function on t.ini.
std::string ModText(const std::vector<Function>& functions) {
    std::vector<FunctionText> texts;
    for (const auto& f : functions) texts.push_back({"t.ini", f.type, f.find, f.custom});
    return ModDefinitionText("", "", std::to_string(functions.size()), texts);
}

// The twin's run, put into the form, is the form's run, unless the form cannot hold a text.
void Compare(const Form& form, const Run& twin, const Run& formed, bool held) {
    if (!held) {
        Check(formed.refused);
        Check(std::find(formed.problems.begin(), formed.problems.end(),
                        FunctionProblem::UnholdableText) != formed.problems.end());
        return;
    }
    Check(formed.refused == twin.refused);
    Check(formed.problems == twin.problems);
    Check(formed.text == form.make(twin.text));
}

const char* const kTypes[] = {"AddAfter", "AddBefore", "Replace", "Other"};

}  // namespace

// Input: a flags byte, the offset and length of a Find taken from the target, then NUL-separated
// the target's text, Find1, the custom text 1, Find2 and the custom text 2.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint8_t flags = data[0];
    const std::string input(reinterpret_cast<const char*>(data + 3), size - 3);
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const auto nul = input.find('\0', start);
        parts.push_back(input.substr(start, nul == npos ? npos : nul - start));
        if (nul == npos || parts.size() == 5) break;
        start = nul + 1;
    }
    parts.resize(5);

    // Any bytes: a form that reads goes back to the same bytes.
    if (const auto read = ReadTargetForm(parts[0])) {
        Check(ToFileBytes(read->form, read->text) == parts[0]);
        if (read->form.IsUtf16()) Check(Utf16AsUtf8(parts[0]) == read->text);
    }

    const std::string twin8 = Unmarked(CrLfText(parts[0]));
    const std::string twin16 = Unmarked(Utf8ToQString(twin8).toUtf8().toStdString());
    std::vector<Function> functions{{kTypes[flags & 3], parts[1], parts[2]}};
    if (flags & 4) functions.push_back({kTypes[(flags >> 3) & 3], parts[3], parts[4]});
    // Often a Find from the text itself, in capitals, so that it matches.
    if (flags & 0x20) {
        const std::size_t at = std::min<std::size_t>(data[1], twin8.size());
        auto find = twin8.substr(at, data[2] & 63);
        if (flags & 0x40)
            for (char& c : find)
                if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        functions[0].find = find;
    }
    const std::string mod = ModText(functions);

    // The texts as the engine reads them, and in UTF-8 for the UTF-16 twin.
    const auto modRead = ManagerFileText(mod);
    Check(modRead.has_value());
    const ModRecords records(*modRead);
    bool crLfPairsOnly = true;
    std::vector<Function> utf8Functions;
    for (FunctionNumber n = 1; n <= functions.size(); ++n) {
        const auto function = records.Function(n);
        const bool known = function.type == "AddAfter" || function.type == "AddBefore" ||
                           function.type == "Replace";
        for (const auto* text : {&function.find, &function.add, &function.replace})
            if (known && !OnlyCrLfPairs(*text)) crLfPairsOnly = false;
        utf8Functions.push_back(
            {function.type, AsUtf8(function.find),
             AsUtf8(function.type == "Replace" ? function.replace : function.add)});
    }
    // Converting to UTF-8 adds no CR or LF, so the record writer keeps these texts as they are.
    const std::string mod16 = ModText(utf8Functions);

    // The twins' runs: [0] 8-bit, [1] the UTF-8 twin of the UTF-16 forms.
    const std::string twins[] = {twin8, twin16};
    const std::string* mods[] = {&mod, &mod16};
    Run patchedTwin[2], unpatchedTwin[2], unpatchedOriginal[2];
    for (int i = 0; i < 2; ++i) {
        patchedTwin[i] = Apply(*mods[i], twins[i], "Patch");
        unpatchedTwin[i] = Apply(*mods[i], patchedTwin[i].text, "UnPatch");
        unpatchedOriginal[i] = Apply(*mods[i], twins[i], "UnPatch");
    }

    for (const auto& form : kForms) {
        const int i = form.utf16 ? 1 : 0;
        // LF-only needs an LF; without one a target works as CR LF, which it then is.
        const auto hasForm = [&](const std::string& twin) {
            return Unmarked(twin) == twin && (!form.lfOnly || twin.find('\n') != npos);
        };
        if (!hasForm(twins[i])) continue;
        const bool held = !form.lfOnly || crLfPairsOnly;
        Compare(form, patchedTwin[i], Apply(mod, form.make(twins[i]), "Patch"), held);
        Compare(form, unpatchedOriginal[i], Apply(mod, form.make(twins[i]), "UnPatch"), held);
        // UnPatch of what Patch left, when that still has the form (Patch may have taken the
        // last line break away, or put a mark first).
        if (held && hasForm(patchedTwin[i].text))
            Compare(form, unpatchedTwin[i], Apply(mod, form.make(patchedTwin[i].text), "UnPatch"),
                    held);
    }
    return 0;
}

// Reading a mod definition and applying it in a temporary folder: the indexed record reader
// against FindRecord, the engine against the edit table worked literally with FindRecord and a
// naive search (on the text after a UTF-8 mark, with LF for CR LF in LF-only texts), the write
// phase against what the plan says, and Patch then UnPatch against the original bytes wherever
// that round trip is promised.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mods/ManagerFileText.h"
#include "mods/ModDefinition.h"
#include "patching/ChangeCommit.h"
#include "patching/PatchEngine.h"
#include "platform/TextFile.h"
#include "platform/journal/JournalFile.h"
#include "records/RemoveEnterD.h"
#include "records/SaveSystem.h"

using namespace qmm;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

constexpr std::size_t npos = std::string::npos;
const std::string kCrLfText = "\r\n";

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::size_t NaiveFind(const std::string& text, const std::string& needle) {
    if (needle.empty()) return npos;
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < needle.size() && Lower(text[at + i]) == Lower(needle[i])) ++i;
        if (i == needle.size()) return at;
    }
    return npos;
}

const std::string kUtf8Mark = "\xEF\xBB\xBF";

// The two 8-bit forms beside CR LF: the text after a UTF-8 mark, and LF-only text, for which
// the mod's CR LF become LF. (UTF-16 targets are left to fuzz_forms.)
struct Form {
    bool marked = false;
    bool lfOnly = false;
};

bool OnlyCrLfPairs(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') return false;
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
        if (text[i] == '\r') ++i;
    }
    return true;
}

std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// Files below the folder, read once and changed in memory as text, as the engine plans them.
struct Files {
    std::map<QString, std::string> original;  // bytes
    std::map<QString, std::string> current;   // text
    std::map<QString, Form> forms;
    bool utf16 = false;  // a UTF-16 target was read: this reference does not hold

    std::string* Get(const QString& path) {
        if (auto it = current.find(path); it != current.end()) return &it->second;
        auto text = ReadTextFile(path);
        if (!text) return nullptr;
        utf16 = utf16 || text->starts_with("\xFF\xFE") || text->starts_with("\xFE\xFF");
        original[path] = *text;
        Form form;
        if (text->starts_with(kUtf8Mark)) {
            form.marked = true;
            text->erase(0, kUtf8Mark.size());
        }
        form.lfOnly = text->find('\n') != npos && text->find('\r') == npos;
        forms[path] = form;
        return &(current[path] = *text);
    }

    std::string Bytes(const QString& path) const {
        return (forms.at(path).marked ? kUtf8Mark : std::string()) + current.at(path);
    }
};

// Where Patch changed a file, for the round trip: the start, and the text UnPatch looks for.
struct PatchSite {
    QString path;
    std::size_t at = 0;
    bool spelledAsFound = false;  // the matched stretch equals Find byte for byte
    std::string unpatchSearch;
};

struct Reference {
    bool refused = false;
    Files files;
    std::vector<PatchSite> sites;
};

std::string Numbered(const char* key, FunctionNumber n) {
    return key + std::to_string(n);
}

// The edit table, function by function, with the engine's rules for what cannot be done: Patch
// refuses the whole mod for any function that fails, UnPatch skips a missing target or an
// absent text and refuses an unsafe or unreadable target.
Reference Literal(const GameFolder& folder, const std::string& mod, FunctionNumber amount,
                  PatchMode mode) {
    Reference ref;
    const bool patch = mode == PatchMode::Patch;
    for (FunctionNumber n = 1; n <= amount; ++n) {
        const auto file = FindRecord(Numbered("File", n), mod);
        const auto type = FindRecord(Numbered("Type", n), mod);
        const auto path = folder.Resolve(file);
        if (!path) {
            ref.refused = true;
            continue;
        }
        if (!QFileInfo(*path).isFile()) {
            if (patch) ref.refused = true;
            continue;
        }
        const bool addAfter = type == "AddAfter";
        const bool addBefore = type == "AddBefore";
        if (!addAfter && !addBefore && type != "Replace") continue;
        std::string* text = ref.files.Get(*path);
        if (text == nullptr) {
            ref.refused = true;
            continue;
        }
        auto find = FindRecord(Numbered("Find", n), mod);
        auto custom = FindRecord(Numbered(addAfter || addBefore ? "Add" : "Replace", n), mod);
        std::string lineBreak = kCrLfText;
        if (ref.files.forms.at(*path).lfOnly) {
            // An LF-only text cannot hold a CR or an LF outside a pair: refused in both modes.
            if (!OnlyCrLfPairs(find) || !OnlyCrLfPairs(custom)) {
                ref.refused = true;
                continue;
            }
            find = WithoutCr(find);
            custom = WithoutCr(custom);
            lineBreak = "\n";
        }
        if (patch) {
            const auto at = NaiveFind(*text, find);
            if (at == npos) {
                ref.refused = true;
                continue;
            }
            PatchSite site{*path, at, text->compare(at, find.size(), find) == 0, {}};
            if (addAfter) {
                text->replace(at, find.size(), find + lineBreak + custom);
                site.unpatchSearch = find + lineBreak + custom;
            } else if (addBefore) {
                text->replace(at, find.size(), custom + lineBreak + find);
                site.unpatchSearch = custom + lineBreak + find;
            } else {
                text->replace(at, find.size(), custom);
                site.unpatchSearch = custom;
            }
            ref.sites.push_back(std::move(site));
            continue;
        }
        if (!addAfter && !addBefore) {
            const auto at = NaiveFind(*text, custom);
            if (at != npos) text->replace(at, custom.size(), find);
            continue;
        }
        // Beside the Find text first, then anywhere, but never a lone line break.
        const auto beside = addAfter ? find + lineBreak + custom : custom + lineBreak + find;
        if (const auto at = find.empty() ? npos : NaiveFind(*text, beside); at != npos) {
            text->erase(addAfter ? at + find.size() : at, custom.size() + lineBreak.size());
            continue;
        }
        if (custom.empty()) continue;
        const auto anywhere = addAfter ? lineBreak + custom : custom + lineBreak;
        if (const auto at = NaiveFind(*text, anywhere); at != npos)
            text->erase(at, anywhere.size());
    }
    return ref;
}

// The planned writes must be exactly the files whose text the reference changed.
void CheckPlan(const ApplyOutcome& outcome, const Reference& ref) {
    Check(outcome.refused == ref.refused);
    if (ref.refused) {
        Check(outcome.writes.empty());
        return;
    }
    std::map<QString, std::string> planned;
    for (const auto& write : outcome.writes) {
        Check(planned.emplace(write.path, write.newText.Flat()).second);
        Check(write.oldText == ref.files.original.at(write.path));
        Check(write.newText != write.oldText);
    }
    for (const auto& [path, text] : ref.files.current) {
        const auto bytes = ref.files.Bytes(path);
        const bool changed = bytes != ref.files.original.at(path);
        Check(planned.count(path) == (changed ? 1u : 0u));
        if (changed) Check(planned.at(path) == bytes);
    }
}

std::string Disk(const QString& path) {
    auto text = ReadTextFile(path);
    return text ? *text : std::string("<unreadable>");
}

// Commits the plan and checks every planned file and the registry on disk, and that nothing
// of the journal is left.
// Returns false when the write phase rightly refused a registry that the mod left unreadable.
bool Commit(const GameFolder& folder, const ApplyOutcome& outcome, RegistryChange::Kind kind) {
    const QString registry = folder.RegistryPath();
    // The registry is read as ManagerFileText gives it, also as a mod leaves it.
    auto registryRead = ManagerFileText(Disk(registry));
    for (const auto& write : outcome.writes)
        if (write.path == registry) registryRead = ManagerFileText(write.newText.Flat());
    const auto lock = FolderLock::Take(folder);
    Check(lock.has_value());
    if (!registryRead) {
        Check(!CommitChanges(folder, *lock, outcome.writes, {kind, "M"}).has_value());
        return false;
    }
    std::string expectedRegistry = *registryRead;
    if (kind == RegistryChange::Kind::Append) {
        if (!expectedRegistry.empty() && !expectedRegistry.ends_with(kCrLf))
            expectedRegistry += kCrLf;
        expectedRegistry += RegistryLine("M") + kCrLfText;
    } else {
        RemoveRegistryLine(expectedRegistry, "M");
    }
    Check(CommitChanges(folder, *lock, outcome.writes, {kind, "M"}).has_value());
    for (const auto& write : outcome.writes)
        if (write.path != registry) Check(Disk(write.path) == write.newText);
    Check(Disk(registry) == expectedRegistry);
    Check(!QFileInfo::exists(JournalPath(folder)));
    for (const auto& write : outcome.writes) {
        const QFileInfo target(write.path);
        Check(target.dir()
                  .entryList({target.fileName() + QStringLiteral(".qmm-staged*")},
                             QDir::Files | QDir::Hidden | QDir::System)
                  .isEmpty());
    }
    return true;
}

// What the folder holds: the mod, a registry with one line, and two targets.
void Lay(const QString& root, const std::string& mod, const std::vector<std::string>& targets) {
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/Mods"));
    QDir().mkpath(root + QStringLiteral("/Data"));
    const auto put = [&](const QString& relative, const std::string& text) {
        QFile file(root + QLatin1Char('/') + relative);
        Check(file.open(QIODevice::WriteOnly));
        file.write(text.data(), qint64(text.size()));
    };
    put(QStringLiteral("Mods/M.txt"), mod);
    put(QStringLiteral("Mods/!Active.txt"), "<Name='Other'><Data>Enabled</Data>\r\n");
    put(QStringLiteral("a.ini"), targets.size() > 0 ? targets[0] : "");
    if (targets.size() > 1) put(QStringLiteral("Data/b.ini"), targets[1]);
}

QString Scratch() {
    // Memory-backed where there is such a place: every run writes several files.
    static const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                    ? QStringLiteral("/dev/shm")
                                    : QDir::tempPath();
    static QTemporaryDir dir(base + QStringLiteral("/qmm-fuzz-apply-XXXXXX"));
    return dir.path() + QStringLiteral("/app");
}

}  // namespace

// Input: the mod definition text, then NUL-separated the texts of a.ini and Data/b.ini.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const auto nul = input.find('\0', start);
        parts.push_back(input.substr(start, nul == npos ? npos : nul - start));
        if (nul == npos || parts.size() == 3) break;
        start = nul + 1;
    }
    // The file holds the input's bytes; every reader sees them as ManagerFileText gives them.
    const std::string& modBytes = parts[0];
    const auto modRead = ManagerFileText(modBytes);
    if (!modRead) {
        const QString root = Scratch();
        Lay(root, modBytes, {});
        Veriables vars;
        const auto refused =
            ApplyMod(GameFolder(root), vars, root + QStringLiteral("/Mods/M.txt"), "Patch");
        Check(refused.refused && !refused.refusal.empty());
        return 0;
    }
    const std::string& mod = *modRead;

    // The indexed reader gives FindRecord's answer for every name, "'>" in it or not.
    const ModRecords records(mod);
    std::set<std::string> names{"Amount", "ModName",  "ModDesc", "File1",     "Type1", "Find1",
                                "Add1",   "Replace1", "File2",   "Replace10", ""};
    CutLines(std::string_view(mod), [&](std::string_view line) {
        line = RemoveEnterDView(line);
        if (line.starts_with(kHeaderOpen)) {
            const auto after = line.substr(kHeaderOpen.size());
            names.emplace(after.substr(0, after.find(kHeaderClose)));
            if (const auto last = after.rfind(kHeaderClose); last != npos)
                names.emplace(after.substr(0, last));
        }
        return true;
    });
    for (const auto& name : names) Check(records.Find(name) == FindRecord(name, mod));

    const QString root = Scratch();
    Lay(root, modBytes, {parts.begin() + 1, parts.end()});
    const GameFolder folder(root);
    const QString modPath = root + QStringLiteral("/Mods/M.txt");
    Veriables vars;

    const auto amount = ParseAmount(FindRecord("Amount", mod));
    const auto patched = ApplyMod(folder, vars, modPath, "Patch");
    Check(vars.WorkText == mod);
    if (!amount) {
        Check(patched.refused && !patched.refusal.empty());
        return 0;
    }
    // Beyond the functions present every function is empty and refuses Patch; the literal
    // loop over such counts would take too long.
    if (*amount > 64) {
        if (*amount > records.NumbersPresent().size()) Check(patched.refused);
        return 0;
    }
    const auto ref = Literal(folder, mod, *amount, PatchMode::Patch);
    if (ref.files.utf16) return 0;
    CheckPlan(patched, ref);
    Check(DescribeOutcome(patched).empty() == !patched.refused);
    if (patched.refused) return 0;
    if (!Commit(folder, patched, RegistryChange::Kind::Append)) return 0;

    // UnPatch reads the definition again: a mod may have edited its own file.
    const auto modNowRead = ManagerFileText(Disk(modPath));
    const auto unpatched = ApplyMod(folder, vars, modPath, "UnPatch");
    if (!modNowRead) {
        Check(unpatched.refused);
        return 0;
    }
    const auto& modNow = *modNowRead;
    // Patch may have edited the mod's own count away.
    const auto amountNow = ParseAmount(FindRecord("Amount", modNow));
    if (!amountNow) Check(unpatched.refused);
    if (!amountNow || *amountNow > 64) return 0;
    const auto unref = Literal(folder, modNow, *amountNow, PatchMode::UnPatch);
    if (unref.files.utf16) return 0;
    CheckPlan(unpatched, unref);
    if (unpatched.refused) return 0;
    if (!Commit(folder, unpatched, RegistryChange::Kind::Remove)) return 0;

    // The round trip is promised for a function that is alone on its file (outside the Mods
    // folder, and the mod did not edit its own definition), whose Find text matched a stretch
    // spelled the same, and whose UnPatch search first occurs where Patch put it: then UnPatch
    // gives back the original bytes.
    if (Disk(modPath) != modBytes) return 0;
    std::map<QString, int> perFile;
    for (const auto& site : ref.sites) ++perFile[site.path];
    const QString mods = folder.ModsFolder() + QLatin1Char('/');
    for (const auto& site : ref.sites) {
        if (perFile[site.path] != 1 || site.path.startsWith(mods) || !site.spelledAsFound) continue;
        const auto& after = ref.files.current.at(site.path);
        if (NaiveFind(after, site.unpatchSearch) != site.at) continue;
        Check(Disk(site.path) == ref.files.original.at(site.path));
    }
    return 0;
}

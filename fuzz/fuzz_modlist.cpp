// The mod list reader and the overview's registry look-up, against FindRecord and a plain sort.
// The look-up of a mod in any letter case against FindRecord of every spelling in the text.
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mods/ActiveRegistry.h"
#include "mods/ModListReader.h"
#include "platform/TextFile.h"
#include "records/RecordIndex.h"
#include "records/RemoveComment.h"
#include "records/RemoveEnterD.h"
#include "records/RemoveSpaces.h"
#include "records/SaveSystem.h"
#include "text/NoCaseSearch.h"

using namespace qmm;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Before the first NUL: the mod list text; after it: the registry text.
    const auto split = input.find('\0');
    const std::string list = input.substr(0, std::min(split, input.size()));
    const std::string registry = split == std::string::npos ? "" : input.substr(split + 1);

    const auto names = ModNames(list);
    const auto lines = CutLines(std::string_view(list));
    Check(names.size() == lines.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        Check(names[i] == RemoveSpaces(RemoveComment(RemoveEnterD(lines[i]))));

    const RecordIndex index(registry);
    const InstalledMods installed(registry);
    for (const auto& name : names) {
        const auto expected = FindRecord(name, registry);
        Check(index.HasValue(name) == !expected.empty());
        Check(index.Find(name) == expected);
        if (name.find("'>") != std::string::npos) continue;
        bool anyCase = false;
        CutLines(std::string_view(registry), [&](std::string_view line) {
            line = RemoveEnterDView(line);
            const auto size = kHeaderOpen.size() + name.size();
            if (line.size() >= size && line.starts_with(kHeaderOpen) &&
                line.substr(size).starts_with(kHeaderClose) &&
                EqualNoCase(line.substr(kHeaderOpen.size(), name.size()), name))
                anyCase =
                    anyCase ||
                    !FindRecord(line.substr(kHeaderOpen.size(), name.size()), registry).empty();
            return true;
        });
        Check(installed.Has(name) == anyCase);
    }

    static QTemporaryDir dir;
    const GameFolder folder(dir.path());
    ModListState state;
    Check(ModListReader(list, ModListMode::List, folder, state).has_value());
    // The literal rule: each name inserted after every name not greater than it.
    std::vector<std::string> reference;
    for (const auto& name : names) {
        auto at = reference.begin();
        while (at != reference.end() && CompareNoCase(*at, name) <= 0) ++at;
        reference.insert(at, name);
    }
    Check(state.ModList == reference);
    return 0;
}

/*
 * Turns the mod list text into either the sorted list or the On/Off overview, and writes the list
 * back to its file. Both results start from the same line cleaning in ModNameViews, so they agree
 * on what a name is. LoadModList reads, sorts and rewrites; RefreshModOverview clears the overview
 * and rebuilds it from the list file and the registry.
 */
#include "mods/ModListReader.h"

#include <QDir>
#include <algorithm>

#include "mods/ActiveRegistry.h"
#include "mods/ManagerFileText.h"
#include "platform/TextFile.h"
#include "records/RemoveComment.h"
#include "records/RemoveEnterD.h"
#include "records/RemoveSpaces.h"
#include "records/SaveSystem.h"
#include "text/AsciiCase.h"

namespace qmm {

namespace {

// The views point into text, which must outlive them. A line that is blank or only a comment still
// yields an entry, an empty one.
std::vector<std::string_view> ModNameViews(std::string_view text) {
    std::vector<std::string_view> names;
    CutLines(text, [&](std::string_view line) {
        // The steps run from the inside out: the line end goes first, then the comment, and the
        // spaces are handled last, on what the comment left behind.
        names.push_back(RemoveSpacesView(RemoveCommentView(RemoveEnterDView(line))));
        return true;
    });
    return names;
}

}  // namespace

std::vector<std::string> ModNames(std::string_view text) {
    const auto views = ModNameViews(text);
    return {views.begin(), views.end()};
}

void SortModNames(std::vector<std::string>& names) {
    // Stability keeps names that differ only in case in their given order: "Beta", "alpha",
    // "ALPHA" becomes "alpha", "ALPHA", "Beta".
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return CompareNoCase(a, b) < 0;
    });
}

std::string ModListFileText(const std::vector<std::string>& names) {
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) joined += kCrLf;
        joined += names[i];
    }
    return joined;
}

namespace {

// Missing reads as empty: the first Patch creates the registry.
[[nodiscard]] Result<std::string> ReadOrEmpty(const QString& path) {
    auto text = ReadManagerFile(path);
    // Only a missing file becomes empty text. Other errors pass through, so that callers can tell
    // an unreadable file from an absent one.
    if (!text && text.error().kind == ErrorKind::NotFound) return std::string();
    return text;
}

}  // namespace

void AppendOverview(std::string& overview, std::string_view modListText,
                    std::string_view registryText, std::string_view lineBreak) {
    const auto names = ModNameViews(modListText);
    // One index for all names: IsInstalled's answer without a scan of the registry per name.
    const InstalledMods installed(registryText);
    // 6 is the length of " = Off", the longer ending, and the names together are no longer than
    // the text they were cut from, so the loop never has to grow the buffer.
    overview.reserve(overview.size() + modListText.size() + names.size() * (6 + lineBreak.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) overview += lineBreak;
        overview += names[i];
        overview += installed.Has(names[i]) ? " = On" : " = Off";
    }
}

Status ModListReader(std::string_view text, ModListMode mode, const GameFolder& folder,
                     ModListState& state) {
    if (mode == ModListMode::List) {
        const auto names = ModNameViews(text);
        // Appending then a stable sort equals inserting each name at its sorted place.
        state.ModList.insert(state.ModList.end(), names.begin(), names.end());
        SortModNames(state.ModList);
        return {};
    }
    const auto registry = ReadOrEmpty(folder.RegistryPath());
    AppendOverview(state.Overview, text, registry ? std::string_view(*registry) : "", kCrLf);
    if (!registry) return std::unexpected(registry.error());
    return {};
}

Status LoadModList(const GameFolder& folder, ModListState& state, ModListFile file) {
    const QString path = folder.ModListPath();
    auto text = ReadManagerFile(path);
    if (!text) {
        if (text.error().kind != ErrorKind::NotFound) {
            // Rewriting what could not be read would lose it.
            state.ModList.emplace_back();
            return std::unexpected(text.error());
        }
        // Replaces the error with an empty string, so a missing file takes the same path as an
        // empty one.
        text.emplace();
    }
    if (auto listed = ModListReader(*text, ModListMode::List, folder, state); !listed)
        return listed;
    if (file == ModListFile::ReadOnly) return {};

    // Made from the cleaned names, so the rewrite drops comments and puts the lines in sorted
    // order. Entries already in state.ModList would be written too, which is why it must start
    // empty.
    const std::string joined = ModListFileText(state.ModList);
    if (!QDir().mkpath(folder.ModsFolder()))
        return Fail(ErrorKind::WriteFailed,
                    "Cannot create the folder " + DisplayPath(folder.ModsFolder()));
    return WriteTextFile(path, joined);
}

Status RefreshModOverview(const GameFolder& folder, Veriables& vars, ModListState& state) {
    state.Overview.clear();
    auto text = ReadOrEmpty(folder.ModListPath());
    // Stored before the overview is built, because ModListReader works on a view of WorkText.
    vars.WorkText = text ? std::move(*text) : std::string();
    const auto read = ModListReader(vars.WorkText, ModListMode::Overview, folder, state);
    // When both files fail to read, the error of the mod list is the one returned, not that of the
    // registry.
    if (!text) return std::unexpected(text.error());
    return read;
}

}  // namespace qmm

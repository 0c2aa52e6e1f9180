/*
 * Decides whether a mod name may be used and words the refusal. CheckModName returns at the first
 * test that fails, so a message gives one reason even when several apply. The order matters: the
 * empty test comes before front and back are read, and the UTF-8 test before the name is decoded.
 */
#include "mods/SafeModName.h"

#include <QList>
#include <QString>
#include <array>
#include <string>

#include "text/AsciiCase.h"
#include "text/OneLineText.h"
#include "text/TextCodec.h"

namespace qmm {

namespace {

std::unexpected<Error> Refuse(std::string_view name, std::string_view why) {
    return Fail(ErrorKind::Invalid, "The mod name \"" + OneLineText(name, 60) +
                                        "\" cannot be used: " + std::string(why));
}

// Windows opens a device for these, with any extension after them.
bool IsDeviceName(std::string_view name) {
    // Cut at the first dot, not the last: "con.tar.gz" gives "con". Without a dot the whole name
    // is the stem. Spaces left before the dot go next, so "NUL .txt" is caught as well.
    auto stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN",    "AUX",
                                                               "NUL", "CONIN$", "CONOUT$"};
    for (const auto device : kPlain)
        if (EqualNoCase(stem, device)) return true;
    // COM0-9 and LPT0-9, and with a superscript 1, 2 or 3 (UTF-8 of U+00B9, U+00B2, U+00B3).
    for (const std::string_view port : {"COM", "LPT"}) {
        // "COM" alone is no port and passes, as does "COM10", whose rest has two digits.
        if (stem.size() < 4 || !EqualNoCase(stem.substr(0, 3), port)) continue;
        const auto rest = stem.substr(3);
        if (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') return true;
        if (rest == "\xC2\xB9" || rest == "\xC2\xB2" || rest == "\xC2\xB3") return true;
    }
    return false;
}

}  // namespace

Status CheckModName(std::string_view name) {
    if (name.empty()) return Refuse(name, "it is empty");
    // The limit counts bytes, not characters: an accented letter can take two or more.
    if (name.size() > kMaxModNameBytes)
        return Refuse(name, "it is longer than " + std::to_string(kMaxModNameBytes) + " bytes");
    if (DetectEncoding(name) != TextEncoding::Utf8) return Refuse(name, "it is not UTF-8 text");
    const QString text = QString::fromUtf8(name.data(), qsizetype(name.size()));
    // Going by code points lets a character above U+FFFF be judged whole; as two surrogates it
    // would show neither half's real category.
    for (const char32_t c : text.toUcs4()) {
        // Line breaks (U+2028 and U+2029 too, which text boxes break at) would end its mod list
        // and registry lines; invisible and direction marks would show one name as another.
        const auto category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            return Refuse(name, "it holds a control or invisible formatting character");
    }
    // A search by bytes is enough, since in UTF-8 no byte of a longer character equals an ASCII
    // one.
    if (const auto at = name.find_first_of("\\/:*?\"<>|"); at != std::string_view::npos)
        return Refuse(
            name, "it holds \"" + std::string(1, name[at]) + "\", which a file name cannot hold");
    if (name.front() == ' ')
        return Refuse(name, "it starts with a space, which the mod list drops");
    // This also refuses "." and "..", which would name folders.
    if (name.back() == ' ' || name.back() == '.')
        return Refuse(name, "it ends in a space or a dot, which Windows drops from file names");
    if (name.find(';') != std::string_view::npos)
        return Refuse(name, "it holds \";\", which starts a comment in the mod list");
    if (name.front() == '!')
        return Refuse(name, "names that start with \"!\" belong to the manager's own files");
    // The whole stem is compared, so "CON.fix" is refused and "Console" passes.
    if (IsDeviceName(name)) return Refuse(name, "it is the name of a device on Windows");
    return {};
}

}  // namespace qmm

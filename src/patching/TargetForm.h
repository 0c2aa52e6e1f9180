// A target file's form (line breaks, UTF-16) and the mod's texts put into it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mods/ModDefinition.h"
#include "platform/Result.h"
#include "text/PieceText.h"

namespace qmm {

// How a target file holds its text. Mods are written with CR LF in 8-bit text; the engine works
// on the target's text and puts the mod's texts into the target's form, so that patching any
// target gives what patching its CR LF 8-bit twin gives, and the file keeps its form.

enum class TargetEncoding {
    Bytes,    // 8-bit text, compared byte for byte (no mark, or an unknown one)
    Utf8Bom,  // 8-bit text after a UTF-8 byte order mark, which stays and is never searched
    Utf16Le,  // UTF-16 after its byte order mark, worked on as UTF-8
    Utf16Be,
};

struct TargetForm {
    TargetEncoding encoding = TargetEncoding::Bytes;
    // The text holds an LF and no CR: the mod's CR LF become LF. Otherwise line breaks stay
    // as the mod spells them (CR LF, mixed and single-line texts alike).
    bool lfOnly = false;

    bool operator==(const TargetForm&) const = default;

    bool IsUtf16() const {
        return encoding == TargetEncoding::Utf16Le || encoding == TargetEncoding::Utf16Be;
    }
    // The line break that AddAfter and AddBefore put between Find and Add.
    std::string_view LineBreak() const { return lfOnly ? "\n" : "\r\n"; }
};

// A target's text as the engine works on it: the bytes after a byte order mark, UTF-16 decoded
// to UTF-8.
struct TargetText {
    TargetForm form;
    std::string text;
};

// Takes the form of a file's bytes. Refused (the reason, without the path) for a file that
// starts with a UTF-16 byte order mark but is not valid UTF-16 after it, or that is UTF-32.
[[nodiscard]] Result<TargetText> ReadTargetForm(std::string bytes);

// The file's bytes for a text in the engine's form: the mark again, UTF-16 encoded again.
// ToFileBytes(form, ReadTargetForm(b)->text) == b.
std::string ToFileBytes(const TargetForm& form, std::string text);

// The same for bytes in pieces: the engine's text is pieces of the bytes themselves, after any
// UTF-8 mark; only UTF-16 is decoded into a text of its own.
struct TargetPieces {
    TargetForm form;
    PieceText text;
};
[[nodiscard]] Result<TargetPieces> ReadTargetForm(const PieceText& bytes);
PieceText ToFileBytes(const TargetForm& form, PieceText text);

// Puts the function's Find, Add and Replace texts into the form: for UTF-16, each text as the
// windows show it (UTF-8 when valid, else Latin-1) in UTF-8; for LF-only, CR LF as LF. Refused
// (naming the text and the path shown) when a text holds a CR or LF outside a CR LF pair, which
// an LF-only text cannot hold: its twin would be neither CR LF nor LF-only.
[[nodiscard]] Status PutInForm(const TargetForm& form, ModFunction& function,
                               std::string_view shownPath);

// The text of a file's bytes as UTF-8 for showing, when it is UTF-16 with a mark; nullopt for
// any other file, whose bytes show as they stand.
std::optional<std::string> Utf16AsUtf8(std::string_view bytes);

}  // namespace qmm

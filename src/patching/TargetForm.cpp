#include "patching/TargetForm.h"

#include <algorithm>

#include "text/TextCodec.h"

namespace qmm {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool HoldsLfOnly(std::string_view text) {
    return text.find('\n') != npos && text.find('\r') == npos;
}

bool PiecesHoldLfOnly(const PieceText& text) {
    bool lf = false;
    for (const auto span : text.Spans()) {
        if (span.find('\r') != npos) return false;
        lf = lf || span.find('\n') != npos;
    }
    return lf;
}

// The text of a target that starts with a UTF-16 mark.
Result<std::string> Utf16Text(std::string_view bytes) {
    // FF FE 00 00 is UTF-32's mark far more often than UTF-16 text opening with U+0000, and
    // inserting into UTF-32 as UTF-16 would break every character after it.
    if (bytes.starts_with(kUtf32LeBom))
        return Fail(ErrorKind::Invalid,
                    "it starts with a UTF-32 byte order mark; mods edit 8-bit and UTF-16 text "
                    "only");
    return DecodeUtf16(bytes);
}

// A mod text as the windows show it, in UTF-8.
void MakeUtf8(std::string& text) {
    // Valid UTF-8 stays byte for byte (decoding it would drop a U+FEFF at the start).
    if (DetectEncoding(text) == TextEncoding::Utf8) return;
    text = EncodeText(DecodeText(text, TextEncoding::Latin1), TextEncoding::Utf8);
}

}  // namespace

Result<TargetText> ReadTargetForm(std::string bytes) {
    TargetText out;
    if (StartsWithUtf16Mark(bytes)) {
        auto text = Utf16Text(bytes);
        if (!text) return std::unexpected(text.error());
        out.form.encoding =
            bytes.starts_with(kUtf16LeBom) ? TargetEncoding::Utf16Le : TargetEncoding::Utf16Be;
        out.text = std::move(*text);
    } else if (bytes.starts_with(kUtf8Bom)) {
        out.form.encoding = TargetEncoding::Utf8Bom;
        bytes.erase(0, kUtf8Bom.size());
        out.text = std::move(bytes);
    } else {
        out.text = std::move(bytes);
    }
    out.form.lfOnly = HoldsLfOnly(out.text);
    return out;
}

std::string ToFileBytes(const TargetForm& form, std::string text) {
    switch (form.encoding) {
        case TargetEncoding::Bytes:
            return text;
        case TargetEncoding::Utf8Bom:
            return std::string(kUtf8Bom) + text;
        case TargetEncoding::Utf16Le:
        case TargetEncoding::Utf16Be:
            // The working text is valid UTF-8: the decoded file, and mod texts made valid by
            // PutInForm, spliced where a whole character starts.
            return EncodeUtf16(text, form.encoding == TargetEncoding::Utf16Le);
    }
    return text;
}

Result<TargetPieces> ReadTargetForm(const PieceText& bytes) {
    const std::string head = bytes.Substr(0, 4);
    if (StartsWithUtf16Mark(head)) {
        auto decoded = ReadTargetForm(bytes.Flat());
        if (!decoded) return std::unexpected(decoded.error());
        return TargetPieces{decoded->form, std::move(decoded->text)};
    }
    TargetPieces out{{}, bytes};
    if (head.starts_with(kUtf8Bom)) {
        out.form.encoding = TargetEncoding::Utf8Bom;
        out.text = bytes.Slice(kUtf8Bom.size(), bytes.size());
    }
    out.form.lfOnly = PiecesHoldLfOnly(out.text);
    return out;
}

PieceText ToFileBytes(const TargetForm& form, PieceText text) {
    switch (form.encoding) {
        case TargetEncoding::Bytes:
            return text;
        case TargetEncoding::Utf8Bom:
            text.Splice(0, 0, kUtf8Bom);
            return text;
        case TargetEncoding::Utf16Le:
        case TargetEncoding::Utf16Be:
            return ToFileBytes(form, text.Flat());
    }
    return text;
}

Status PutInForm(const TargetForm& form, ModFunction& function, std::string_view shownPath) {
    if (!form.IsUtf16() && !form.lfOnly) return {};
    const struct {
        std::string& text;
        const char* name;
    } texts[] = {{function.find, "the text to find"},
                 {function.add, "the text to add"},
                 {function.replace, "the replacement text"}};
    for (const auto& [text, name] : texts) {
        if (!form.lfOnly || !HasLoneLineBreak(text)) continue;
        return Fail(ErrorKind::Invalid,
                    std::string(name) +
                        " holds a CR or an LF outside a CR LF pair, which the LF-only line "
                        "breaks of " +
                        std::string(shownPath) + " cannot hold");
    }
    for (const auto& [text, name] : texts) {
        if (form.IsUtf16()) MakeUtf8(text);
        if (form.lfOnly) std::erase(text, '\r');
    }
    return {};
}

std::optional<std::string> Utf16AsUtf8(std::string_view bytes) {
    if (!StartsWithUtf16Mark(bytes)) return std::nullopt;
    auto text = Utf16Text(bytes);
    if (!text) return std::nullopt;
    return std::move(*text);
}

}  // namespace qmm

// The record text format: finding, reading and writing records.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qmm {

// The record text format: "<Name='n'><Data>line</Data>" headers and data lines, CR LF apart.

inline constexpr std::string_view kHeaderOpen = "<Name='";
inline constexpr std::string_view kHeaderClose = "'>";
inline constexpr std::string_view kDataOpen = "<Data>";
inline constexpr std::string_view kDataClose = "</Data>";
inline constexpr std::string_view kCrLf = "\r\n";

// Calls onLine with each raw line of the system's line cutting, in order, until it returns false.
// Lines end at CR; a later line runs from after a CR up to and including the next CR and the
// character after it, so CR LF text arrives as LF, content, CR, LF. The last line, from after the
// last CR to the end, is always handed over, even when empty.
template <class OnLine>
void CutLines(std::string_view text, OnLine&& onLine) {
    auto cr = text.find('\r');
    if (cr == std::string_view::npos) {
        onLine(text);
        return;
    }
    if (!onLine(text.substr(0, cr))) return;
    for (;;) {
        const auto start = cr + 1;
        const auto next = text.find('\r', start);
        if (next == std::string_view::npos) {
            onLine(text.substr(start));
            return;
        }
        const auto end = std::min(next + 2, text.size());
        if (!onLine(text.substr(start, end - start))) return;
        cr = next;
    }
}

// The raw lines of CutLines, as views into text.
std::vector<std::string_view> CutLines(std::string_view text);

// The data lines of a value: "<Data></Data>" for the empty value; CR ends a line, LF is dropped.
std::string EncodeData(std::string_view value);

// The size of EncodeData(value), found without building it.
std::size_t EncodedDataSize(std::string_view value);

// workText += CR LF + "<Name='" + name + "'>" + EncodeData(value), encoded in place.
void AppendRecord(std::string& workText, std::string_view name, std::string_view value);

// The bytes AppendRecord adds, so that a text of many records is made in one buffer.
std::size_t RecordSize(std::string_view name, std::string_view value);

// Writes the bytes AppendRecord adds at out, which has room for RecordSize of them; returns
// where they end.
char* WriteRecord(char* out, std::string_view name, std::string_view value);

// The value of the first record called name (exact, letter case kept), or the empty text.
std::string FindRecord(std::string_view name, std::string_view text);

// The value line of a cleaned data line ("<Data>" + value + "</Data>", spaces and tabs after it
// ignored), or false when the line is no complete data line.
bool DataLineValue(std::string_view line, std::string_view& value);

// Adds line and its CR LF at the end of text. A last line that lacks its CR LF gets one first,
// so two lines never merge.
void AppendCrLfLine(std::string& text, std::string_view line);

// text without the spaces and tabs at its end.
std::string_view TrimTrailingBlanks(std::string_view text);

// The part of a record name that a header files it under: up to its first "'>". A line heads
// the record name only if name, cut the same way, gives the same key.
inline std::string_view HeaderKey(std::string_view name) {
    return name.substr(0, name.find(kHeaderClose));
}

// The key of a cleaned line that heads a record, the text from "<Name='" up to the first "'>"
// after it; none for a line that heads no record (a line without "'>" only ends one).
inline std::optional<std::string_view> HeaderLineKey(std::string_view line) {
    if (!line.starts_with(kHeaderOpen)) return std::nullopt;
    const auto afterOpen = line.substr(kHeaderOpen.size());
    const auto close = afterOpen.find(kHeaderClose);
    if (close == std::string_view::npos) return std::nullopt;
    return afterOpen.substr(0, close);
}

// True when the cleaned line is a name header for name; rest receives what follows the header.
bool IsHeaderFor(std::string_view line, std::string_view name, std::string_view& rest);

}  // namespace qmm

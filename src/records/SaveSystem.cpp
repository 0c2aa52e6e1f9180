#include "records/SaveSystem.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "records/RemoveEnterD.h"

namespace qmm {

std::vector<std::string_view> CutLines(std::string_view text) {
    std::vector<std::string_view> lines;
    CutLines(text, [&](std::string_view line) {
        lines.push_back(line);
        return true;
    });
    return lines;
}

namespace {

// Where the next CR or LF is in text from at on (text.size() when there is none), sixteen bytes
// at a time where the processor has the instructions for it: values are mostly runs of
// ordinary bytes between line breaks.
std::size_t NextLineBreak(std::string_view text, std::size_t at) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; at + 16 <= text.size(); at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const int breaks =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        if (breaks != 0) return at + std::size_t(std::countr_zero(unsigned(breaks)));
    }
#endif
    for (; at < text.size(); ++at)
        if (text[at] == '\r' || text[at] == '\n') return at;
    return text.size();
}

char* Put(char* out, std::string_view bytes) {
    std::memcpy(out, bytes.data(), bytes.size());
    return out + bytes.size();
}

// Writes the data lines of value at out, run by run between its line breaks (each run one copy,
// not a byte at a time); returns where they end.
char* PutData(char* out, std::string_view value) {
    out = Put(out, kDataOpen);
    for (std::size_t at = 0;;) {
        const std::size_t stop = NextLineBreak(value, at);
        out = Put(out, value.substr(at, stop - at));
        if (stop == value.size()) break;
        if (value[stop] == '\r') out = Put(Put(Put(out, kDataClose), kCrLf), kDataOpen);
        at = stop + 1;
    }
    return Put(out, kDataClose);
}

// Appends size bytes written by put at the end of text. (The size the operation is handed is
// not trusted: GCC 12's library can hand it the capacity instead.)
template <class Write>
void AppendWritten(std::string& text, std::size_t size, Write put) {
    const std::size_t old = text.size();
    text.resize_and_overwrite(old + size, [&](char* p, std::size_t) {
        put(p + old);
        return old + size;
    });
}

}  // namespace

std::string EncodeData(std::string_view value) {
    std::string out;
    AppendWritten(out, EncodedDataSize(value), [&](char* p) { PutData(p, value); });
    return out;
}

std::size_t EncodedDataSize(std::string_view value) {
    std::size_t crs = 0, lfs = 0;
    for (std::size_t at = NextLineBreak(value, 0); at < value.size();
         at = NextLineBreak(value, at + 1))
        ++(value[at] == '\r' ? crs : lfs);
    // Each CR becomes "</Data>" CR LF "<Data>", each LF goes.
    return kDataOpen.size() + value.size() - lfs +
           crs * (kDataClose.size() + kCrLf.size() + kDataOpen.size() - 1) + kDataClose.size();
}

std::size_t RecordSize(std::string_view name, std::string_view value) {
    return kCrLf.size() + kHeaderOpen.size() + name.size() + kHeaderClose.size() +
           EncodedDataSize(value);
}

char* WriteRecord(char* out, std::string_view name, std::string_view value) {
    return PutData(Put(Put(Put(Put(out, kCrLf), kHeaderOpen), name), kHeaderClose), value);
}

void AppendRecord(std::string& workText, std::string_view name, std::string_view value) {
    AppendWritten(workText, RecordSize(name, value), [&](char* p) { WriteRecord(p, name, value); });
}

void AppendCrLfLine(std::string& text, std::string_view line) {
    if (!text.empty() && !text.ends_with(kCrLf)) text += kCrLf;
    text += line;
    text += kCrLf;
}

std::string_view TrimTrailingBlanks(std::string_view text) {
    const auto last = text.find_last_not_of(" \t");
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

bool DataLineValue(std::string_view line, std::string_view& value) {
    if (!line.starts_with(kDataOpen)) return false;
    line.remove_prefix(kDataOpen.size());
    // Editors leave spaces and tabs after the closing tag unseen; they end no value.
    if (!line.ends_with(kDataClose)) line = TrimTrailingBlanks(line);
    if (!line.ends_with(kDataClose)) return false;
    line.remove_suffix(kDataClose.size());
    value = line;
    return true;
}

bool IsHeaderFor(std::string_view line, std::string_view name, std::string_view& rest) {
    const auto headerSize = name.size() + kHeaderOpen.size() + kHeaderClose.size();
    if (line.size() < headerSize || !line.starts_with(kHeaderOpen)) return false;
    if (line.substr(kHeaderOpen.size(), name.size()) != name) return false;
    if (line.substr(kHeaderOpen.size() + name.size(), kHeaderClose.size()) != kHeaderClose)
        return false;
    rest = line.substr(headerSize);
    return true;
}

std::string FindRecord(std::string_view name, std::string_view text) {
    std::string result;
    bool inside = false;
    CutLines(text, [&](std::string_view raw) {
        auto line = RemoveEnterDView(raw);
        if (line.starts_with(kHeaderOpen)) {
            std::string_view rest;
            if (IsHeaderFor(line, name, rest)) {
                inside = true;
                line = rest;
            } else {
                return !inside;  // another record's header ends the wanted one
            }
        }
        std::string_view value;
        if (inside && DataLineValue(line, value)) {
            if (result.empty()) {
                result.assign(value);
            } else {
                result += kCrLf;
                result += value;
            }
        }
        return true;
    });
    return result;
}

}  // namespace qmm

#include "records/SaveSystem.h"

#include <algorithm>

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

// Appends the data lines of value to out, run by run between its line breaks: each run is one
// copy, not a byte at a time.
void AppendData(std::string& out, std::string_view value) {
    constexpr auto npos = std::string_view::npos;
    out += kDataOpen;
    for (std::size_t at = 0;;) {
        const auto cr = value.find('\r', at);
        const auto end = cr == npos ? value.size() : cr;
        for (auto lf = value.find('\n', at); lf < end; lf = value.find('\n', at)) {
            out.append(value, at, lf - at);
            at = lf + 1;
        }
        out.append(value, at, end - at);
        if (cr == npos) break;
        out += kDataClose;
        out += kCrLf;
        out += kDataOpen;
        at = cr + 1;
    }
    out += kDataClose;
}

}  // namespace

std::string EncodeData(std::string_view value) {
    std::string out;
    out.reserve(EncodedDataSize(value));
    AppendData(out, value);
    return out;
}

std::size_t EncodedDataSize(std::string_view value) {
    // By memchr: line breaks are few, and it skips the bytes between them many at a time.
    const auto count = [&](char c) {
        std::size_t n = 0;
        for (auto at = value.find(c); at != std::string_view::npos; at = value.find(c, at + 1)) ++n;
        return n;
    };
    const std::size_t crs = count('\r');
    const std::size_t lfs = count('\n');
    return kDataOpen.size() + value.size() - lfs +
           crs * (kDataClose.size() + kCrLf.size() + kDataOpen.size() - 1) + kDataClose.size();
}

std::size_t RecordSize(std::string_view name, std::string_view value) {
    return kCrLf.size() + kHeaderOpen.size() + name.size() + kHeaderClose.size() +
           EncodedDataSize(value);
}

void AppendRecord(std::string& workText, std::string_view name, std::string_view value) {
    workText += kCrLf;
    workText += kHeaderOpen;
    workText += name;
    workText += kHeaderClose;
    AppendData(workText, value);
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

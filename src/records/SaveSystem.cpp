#include "records/SaveSystem.h"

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

std::string EncodeData(std::string_view value) {
    if (value.empty()) return std::string(kDataOpen) + std::string(kDataClose);
    std::string out;
    out.reserve(value.size() + 16);
    out += kDataOpen;
    for (const char c : value) {
        if (c == '\r') {
            out += kDataClose;
            out += kCrLf;
            out += kDataOpen;
        } else if (c != '\n') {
            out += c;
        }
    }
    out += kDataClose;
    return out;
}

void AppendRecord(std::string& workText, std::string_view name, std::string_view value) {
    workText += kCrLf;
    workText += kHeaderOpen;
    workText += name;
    workText += kHeaderClose;
    workText += EncodeData(value);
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

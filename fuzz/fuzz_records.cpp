// FindRecord and the line cleaners against plain references written from the literal rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "records/RemoveComment.h"
#include "records/RemoveEnterD.h"
#include "records/RemoveSpaces.h"
#include "records/SaveSystem.h"

using namespace qmm;

namespace {

bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

std::string EnterDClosedForm(std::string_view text) {
    std::size_t f = 0;
    while (f < text.size() && IsBreak(text[f])) ++f;
    if (f == text.size()) return "";
    std::size_t l = 0;
    while (IsBreak(text[text.size() - 1 - l])) ++l;
    const auto m = std::min(f, l);
    const auto front = std::min(f, m + 2);
    const auto back = std::min(l, m + 2);
    return std::string(text.substr(front, text.size() - front - back));
}

std::string CutSemicolonRef(std::string s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == ';') {
            s.resize(i);
            break;
        }
    if (!s.empty() && s[s.size() - 1] == '/') s.pop_back();
    return s;
}

std::string RemoveCommentRef(std::string s) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == '/' && s[i + 1] == '/') {
            s.resize(i);
            break;
        }
    if (!s.empty() && s[s.size() - 1] == '/') s.pop_back();
    return CutSemicolonRef(s);
}

std::string RemoveSpacesRef(std::string s) {
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Line cutting character by character, as the rule is worded.
std::vector<std::string> CutRef(const std::string& text) {
    std::vector<std::size_t> crs;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\r') crs.push_back(i);
    std::vector<std::string> lines;
    if (crs.empty()) return {text};
    lines.push_back(text.substr(0, crs[0]));
    for (std::size_t k = 0; k + 1 < crs.size(); ++k) {
        std::string line;
        for (std::size_t i = crs[k] + 1; i < text.size() && i <= crs[k + 1] + 1; ++i)
            line += text[i];
        lines.push_back(line);
    }
    lines.push_back(text.substr(crs.back() + 1));
    return lines;
}

std::string FindRecordRef(const std::string& name, const std::string& text) {
    std::string result;
    bool inside = false;
    const std::string header = "<Name='" + name + "'>";
    for (auto line : CutRef(text)) {
        line = EnterDClosedForm(line);
        if (line.substr(0, 7) == "<Name='") {
            if (line.substr(0, header.size()) == header) {
                inside = true;
                line = line.substr(header.size());
            } else if (inside) {
                return result;
            } else {
                continue;
            }
        }
        if (inside && line.substr(0, 6) == "<Data>") {
            const std::string rest = line.substr(6);
            if (rest.size() >= 7 && rest.substr(rest.size() - 7) == "</Data>") {
                const std::string value = rest.substr(0, rest.size() - 7);
                if (result.empty())
                    result = value;
                else
                    result += "\r\n" + value;
            }
        }
    }
    return result;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    Check(RemoveEnterD(input) == EnterDClosedForm(input));
    Check(RemoveComment(input) == RemoveCommentRef(input));
    Check(CutAtSemicolon(input) == CutSemicolonRef(input));
    Check(RemoveSpaces(input) == RemoveSpacesRef(input));

    // The first line names the record to look up; the rest is the text.
    const auto split = input.find('\n');
    const std::string name = input.substr(0, std::min(split, input.size()));
    const std::string text = split == std::string::npos ? "" : input.substr(split + 1);
    Check(FindRecord(name, text) == FindRecordRef(name, text));

    // What AppendRecord writes reads back without breaking the records around it.
    std::string work = "<Name='Before'><Data>b</Data>";
    AppendRecord(work, "Key", text);
    AppendRecord(work, "After", "a");
    Check(FindRecord("Before", work) == "b");
    Check(FindRecord("After", work) == "a");
    return 0;
}

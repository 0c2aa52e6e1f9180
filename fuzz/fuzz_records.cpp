// FindRecord and the line cleaners against plain references written from the literal rules, and
// the manager's own files in LF, lone-CR, byte-order-mark and UTF-16 form against their CR LF
// twin.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "mods/ManagerFileText.h"
#include "records/RecordIndex.h"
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
            std::string rest = line.substr(6);
            // Spaces and tabs after the closing tag are not part of the line.
            if (!(rest.size() >= 7 && rest.substr(rest.size() - 7) == "</Data>"))
                while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
                    rest.pop_back();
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

std::string Joined(const std::vector<std::string>& lines, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += separator;
        text += lines[i];
    }
    return text;
}

std::string Read(const std::string& bytes) {
    auto text = ManagerFileText(bytes);
    Check(text.has_value());
    return *text;
}

std::string Utf16(const std::string& utf8, bool littleEndian) {
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const QChar c : QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))) {
        const auto unit = c.unicode();
        out += static_cast<char>(littleEndian ? unit & 0xFF : unit >> 8);
        out += static_cast<char>(littleEndian ? unit >> 8 : unit & 0xFF);
    }
    return out;
}

// The input's lines without any CR or LF of their own, in each form people save them: all read
// as the CR LF text, which itself reads exactly as it stands. Blanks after each line read the
// same records.
void CheckForms(const std::string& input) {
    std::vector<std::string> lines(1);
    for (const char c : input) {
        if (c == '\n')
            lines.emplace_back();
        else if (c != '\r')
            lines.back() += c;
    }
    const std::string crLf = Joined(lines, "\r\n");
    // A text that starts with a byte order mark is read by it; the promise is for the others.
    for (const std::string_view bom : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"})
        if (crLf.starts_with(bom)) return;
    const std::string lf = Joined(lines, "\n");
    Check(Read(crLf) == crLf);
    Check(Read(lf) == crLf);
    Check(Read(Joined(lines, "\r")) == crLf);
    Check(Read("\xEF\xBB\xBF" + lf) == crLf);
    if (QString::fromUtf8(crLf.data(), qsizetype(crLf.size())).toUtf8().toStdString() == crLf) {
        Check(Read(Utf16(lf, true)) == crLf);
        Check(Read(Utf16(crLf, false)) == crLf);
    }

    std::vector<std::string> blanked = lines;
    for (std::size_t i = 0; i < blanked.size(); ++i) blanked[i] += i % 2 ? "\t" : " \t ";
    const RecordIndex plain(crLf);
    const std::string withBlanks = Read(Joined(blanked, "\n"));
    const RecordIndex blanks(withBlanks);
    for (const auto& line : lines) {
        if (!line.starts_with("<Name='")) continue;
        const auto close = line.find("'>", 7);
        const auto name =
            line.substr(7, close == std::string::npos ? std::string::npos : close - 7);
        Check(FindRecord(name, withBlanks) == FindRecord(name, crLf));
        Check(blanks.Find(name) == plain.Find(name));
    }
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

    CheckForms(input);
    return 0;
}

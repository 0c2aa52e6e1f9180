#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mods/ModDefinition.h"
#include "records/SaveSystem.h"

namespace qmm {

// A function of a built mod; custom goes to Add<n> or Replace<n> by the type.
struct BuiltFunction {
    std::string file;
    std::string type;
    std::string find;
    std::string custom;
};

// Patch as plainly as it can be said, for checking the engine and the replay against: the first
// match of Find, ASCII letter case ignored, on a CR LF text.
inline bool ReferencePatch(std::string& text, const BuiltFunction& f) {
    const auto fold = [](std::string bytes) {
        for (auto& c : bytes)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return bytes;
    };
    const auto at = fold(text).find(fold(f.find));
    if (f.find.empty() || at == std::string::npos) return false;
    const auto insert = f.type == "AddAfter"    ? f.find + "\r\n" + f.custom
                        : f.type == "AddBefore" ? f.custom + "\r\n" + f.find
                                                : f.custom;
    text.replace(at, f.find.size(), insert);
    return true;
}

// The mod definition texts of tests and benchmarks, written by the mod definition writer, so they
// hold exactly what the editor writes. Name and description are empty and Amount is the number
// of functions unless set.
class ModBuilder {
public:
    ModBuilder() = default;
    explicit ModBuilder(std::vector<BuiltFunction> functions) : m_functions(std::move(functions)) {}

    ModBuilder& Name(std::string name) {
        m_name = std::move(name);
        return *this;
    }
    ModBuilder& Desc(std::string desc) {
        m_desc = std::move(desc);
        return *this;
    }
    ModBuilder& Amount(std::string amount) {
        m_amount = std::move(amount);
        return *this;
    }
    ModBuilder& Function(BuiltFunction function) {
        m_functions.push_back(std::move(function));
        return *this;
    }
    // Also writes Find<n>, Add<n> and Replace<n> (after all functions) for each function whose
    // type uses none of them, as a file made by hand may: for tests that show they are not read.
    ModBuilder& WithRecordsOfOtherTypes() {
        m_otherTypeRecords = true;
        return *this;
    }

    std::string Text() const {
        std::vector<FunctionText> functions;
        functions.reserve(m_functions.size());
        for (const auto& f : m_functions) functions.push_back({f.file, f.type, f.find, f.custom});
        std::string text = ModDefinitionText(
            m_name, m_desc, m_amount.value_or(std::to_string(m_functions.size())), functions);
        if (!m_otherTypeRecords) return text;
        for (FunctionNumber n = 1; n <= m_functions.size(); ++n) {
            const auto& f = m_functions[n - 1];
            if (RecordsOfType(f.type) != TypeRecords::None) continue;
            AppendRecord(text, FindRecordName(n), f.find);
            AppendRecord(text, AddRecord(n), f.custom);
            AppendRecord(text, ReplaceRecord(n), f.custom);
        }
        return text;
    }

private:
    std::string m_name;
    std::string m_desc;
    std::optional<std::string> m_amount;
    std::vector<BuiltFunction> m_functions;
    bool m_otherTypeRecords = false;
};

}  // namespace qmm

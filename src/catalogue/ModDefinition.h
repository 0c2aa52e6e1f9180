#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"
#include "records/RecordIndex.h"

namespace qmm {

// The record names of a mod definition file and what the patch engine reads from them.

using FunctionNumber = std::uint64_t;

inline constexpr std::string_view kAmountRecord = "Amount";
inline constexpr std::string_view kModNameRecord = "ModName";
inline constexpr std::string_view kModDescRecord = "ModDesc";

inline constexpr std::string_view kAddAfter = "AddAfter";
inline constexpr std::string_view kAddBefore = "AddBefore";
inline constexpr std::string_view kReplace = "Replace";

// Key word + n in plain decimal: FileRecord(10) is "File10".
std::string FileRecord(FunctionNumber n);
std::string TypeRecord(FunctionNumber n);
std::string FindRecordName(FunctionNumber n);
std::string AddRecord(FunctionNumber n);
std::string ReplaceRecord(FunctionNumber n);

// The count of functions from the "Amount" value: a whole decimal number with optional sign
// and spaces around it; negative counts as 0, and counts beyond the type's range saturate.
// Anything else (absent, empty, "2x", "1.5", two lines) is Invalid.
[[nodiscard]] Result<FunctionNumber> ParseAmount(std::string_view value);

// One function as the engine reads it; absent records read as the empty text.
struct ModFunction {
    FunctionNumber number = 0;
    std::string file;
    std::string type;
    std::string find;
    std::string add;      // AddAfter / AddBefore
    std::string replace;  // Replace
};

// The records of one mod definition text, indexed once, so a mod with thousands of functions
// is read in linear time; each value is built only when asked for. The text must outlive the
// records.
class ModRecords {
public:
    explicit ModRecords(std::string_view text);

    // Exactly FindRecord(name, text).
    std::string Find(std::string_view name) const { return m_index.Find(name); }

    // Function n with the records its type uses.
    ModFunction Function(FunctionNumber n) const;

    // The numbers, ascending, that at least one File/Type/Find/Add/Replace record carries;
    // every other function reads as all-empty.
    const std::vector<FunctionNumber>& NumbersPresent() const { return m_numbers; }

private:
    RecordIndex m_index;
    std::vector<FunctionNumber> m_numbers;
};

}  // namespace qmm

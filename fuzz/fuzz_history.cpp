// The change history's reader on any bytes: the index, a record and the log. Whatever it
// accepts it writes back to a text it reads the same way (no field, length or number is lost),
// and it never reads past its input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "history/ChangeHistory.h"

using namespace qmm;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first byte picks what the rest is read as, so the corpus keeps each kind.
    const char kind = size > 0 ? char(data[0] % 3) : 0;
    const auto rest = size > 0 ? text.substr(1) : text;
    if (kind == 0) {
        if (auto index = ParseIndex(rest)) {
            const auto written = IndexText(*index);
            const auto again = ParseIndex(written);
            Check(again.has_value());
            Check(IndexText(*again) == written);
        }
    } else if (kind == 1) {
        if (auto record = ParseRecord(rest)) {
            const auto written = RecordText(*record);
            const auto again = ParseRecord(written);
            Check(again.has_value());
            Check(again->definition == record->definition);
            Check(again->edits.size() == record->edits.size());
            Check(RecordText(*again) == written);
        }
    } else {
        const auto entries = ParseLog(rest);
        std::string written;
        for (const auto& entry : entries) written += LogLine(entry);
        const auto again = ParseLog(written);
        Check(again.size() == entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            Check(again[i].mod == entries[i].mod);
            Check(again[i].files == entries[i].files);
        }
    }
    for (const auto field : {rest.substr(0, 64)})
        if (auto bytes = UnescapeField(field)) Check(UnescapeField(EscapeField(*bytes)) == *bytes);
    return 0;
}

#pragma once

#include <string>
#include <vector>

namespace qmm {

// Archives made in the test with libarchive's writer, as a download would bring them.
enum class ArchiveFormat { Zip, SevenZip };

struct ArchiveItem {
    enum class Kind { File, Folder, Link };
    std::string path;
    std::string bytes;  // a link's target for Kind::Link
    Kind kind = Kind::File;
};

// The bytes of an archive holding items in order.
std::string BuildArchive(ArchiveFormat format, const std::vector<ArchiveItem>& items);

}  // namespace qmm

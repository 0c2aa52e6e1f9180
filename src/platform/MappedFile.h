#pragma once

#include <cstddef>
#include <memory>

namespace qmm {

// A file's bytes mapped read-only into memory: the file system's own pages, nothing copied or
// filled. They show the file as it is, so a reader must know by its stamp that it did not
// change. Reading a page beyond the end of a file that another program has cut short would end
// the process (SIGBUS); a guard gives such a page as zeros instead, and the file's stamp (its
// size, its change time) tells that it changed.
//
// size bytes of the open file descriptor, alive as long as the pointer; null when the file
// cannot be mapped here (no such facility, or too many mappings at once).
std::shared_ptr<const char> MapFile(int descriptor, std::size_t size);

}  // namespace qmm

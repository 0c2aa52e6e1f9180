// A file's bytes mapped read-only, guarded against the file being cut short.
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
// cannot be mapped here (no such facility, or too many mappings at once). Populated: every page
// is in place at once, for bytes about to be read through; else a page comes when it is read,
// so that a large file of which little is read costs little memory.
std::shared_ptr<const char> MapFile(int descriptor, std::size_t size, bool populate = true);

}  // namespace qmm

#include "platform/ThreeWayMerge.h"

#include <git2.h>

namespace qmm {

namespace {

// libgit2 counts its users: set up for one merge and torn down after it, nothing of it stays.
class Libgit2User {
public:
    Libgit2User() { git_libgit2_init(); }
    ~Libgit2User() { git_libgit2_shutdown(); }
    Libgit2User(const Libgit2User&) = delete;
    Libgit2User& operator=(const Libgit2User&) = delete;
};

// The merged text libgit2 allocated, freed however the merge ends.
struct MergedFile {
    git_merge_file_result result{};
    MergedFile() = default;
    ~MergedFile() { git_merge_file_result_free(&result); }
    MergedFile(const MergedFile&) = delete;
    MergedFile& operator=(const MergedFile&) = delete;
};

git_merge_file_input Input(std::string_view text) {
    git_merge_file_input input;
    git_merge_file_input_init(&input, GIT_MERGE_FILE_INPUT_VERSION);
    input.ptr = text.data();
    input.size = text.size();
    return input;
}

}  // namespace

Result<std::optional<std::string>> MergeThreeWay(std::string_view base, std::string_view ours,
                                                 std::string_view theirs) {
    const Libgit2User library;
    const auto ancestor = Input(base);
    const auto mine = Input(ours);
    const auto other = Input(theirs);
    git_merge_file_options options;
    git_merge_file_options_init(&options, GIT_MERGE_FILE_OPTIONS_VERSION);
    MergedFile merged;
    if (git_merge_file(&merged.result, &ancestor, &mine, &other, &options) < 0) {
        const git_error* error = git_error_last();
        return Fail(ErrorKind::Invalid,
                    std::string("the three-way merge failed: ") + (error ? error->message : "?"));
    }
    if (!merged.result.automergeable) return std::optional<std::string>();
    return std::optional<std::string>(std::in_place, merged.result.ptr, merged.result.len);
}

}  // namespace qmm

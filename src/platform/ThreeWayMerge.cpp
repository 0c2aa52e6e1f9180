/*
 * Merges three texts in memory with libgit2's file merge, called through function pointers
 * resolved at run time. MergeThreeWay takes these from LoadLibgit2, sets libgit2 up with
 * Libgit2User, and copies the outcome out of MergedFile. The order of declaration matters: the
 * result is freed first and libgit2 shut down after it.
 */
#include "platform/ThreeWayMerge.h"

#include <git2.h>

#include "platform/OnDemandLibrary.h"

namespace qmm {

namespace {

// libgit2's functions the merge calls, resolved from the library loaded for the first merge:
// only adopt merges, so no other command loads libgit2 and the many libraries it needs.
struct Libgit2 {
    // The types come from git2.h, so calls are checked against its signatures although the
    // addresses come from the loaded library.
    decltype(&git_libgit2_init) init = nullptr;
    decltype(&git_libgit2_shutdown) shutdown = nullptr;
    decltype(&git_merge_file_input_init) inputInit = nullptr;
    decltype(&git_merge_file_options_init) optionsInit = nullptr;
    decltype(&git_merge_file) mergeFile = nullptr;
    decltype(&git_merge_file_result_free) resultFree = nullptr;
    decltype(&git_error_last) errorLast = nullptr;
};

Result<const Libgit2*> LoadLibgit2() {
    static OnDemandLibrary library(QStringLiteral(QMM_LIBGIT2_FILE), "The three-way merge");
    // Static, so loading is tried once and its outcome, a failure included, serves later calls.
    // The pointer returned below points into it and stays valid between merges.
    static const Result<Libgit2> loaded = [&]() -> Result<Libgit2> {
        if (auto ok = library.Load(); !ok) return std::unexpected(ok.error());
        Libgit2 api;
        const char* missing = nullptr;
        const auto resolve = [&](const char* symbol, auto& into) {
            // Keeps the first name that fails, for the error; the rest are still looked up.
            if (!library.Resolve(symbol, into) && !missing) missing = symbol;
        };
        resolve("git_libgit2_init", api.init);
        resolve("git_libgit2_shutdown", api.shutdown);
        resolve("git_merge_file_input_init", api.inputInit);
        resolve("git_merge_file_options_init", api.optionsInit);
        resolve("git_merge_file", api.mergeFile);
        resolve("git_merge_file_result_free", api.resultFree);
        resolve("git_error_last", api.errorLast);
        if (missing) return library.Lacks(missing);
        return api;
    }();
    if (!loaded) return std::unexpected(loaded.error());
    return &*loaded;
}

// libgit2 counts its users: set up for one merge and torn down after it, nothing of it stays.
class Libgit2User {
public:
    explicit Libgit2User(const Libgit2& api) : m_api(api) { m_api.init(); }
    ~Libgit2User() { m_api.shutdown(); }
    Libgit2User(const Libgit2User&) = delete;
    Libgit2User& operator=(const Libgit2User&) = delete;

private:
    const Libgit2& m_api;
};

// The merged text libgit2 allocated, freed however the merge ends.
struct MergedFile {
    const Libgit2& api;
    // Zeroed, so the destructor has null pointers to free when the merge fails before filling it.
    git_merge_file_result result{};
    explicit MergedFile(const Libgit2& from) : api(from) {}
    ~MergedFile() { api.resultFree(&result); }
    MergedFile(const MergedFile&) = delete;
    MergedFile& operator=(const MergedFile&) = delete;
};

git_merge_file_input Input(const Libgit2& api, std::string_view text) {
    git_merge_file_input input;
    // Comes before ptr and size are set, because it resets the whole struct. The input only points
    // at the text, which must outlive the merge.
    api.inputInit(&input, GIT_MERGE_FILE_INPUT_VERSION);
    input.ptr = text.data();
    input.size = text.size();
    return input;
}

}  // namespace

Result<std::optional<std::string>> MergeThreeWay(std::string_view base, std::string_view ours,
                                                 std::string_view theirs) {
    const auto api = LoadLibgit2();
    if (!api) return std::unexpected(api.error());
    const Libgit2& git = **api;
    const Libgit2User user(git);
    const auto ancestor = Input(git, base);
    const auto mine = Input(git, ours);
    const auto other = Input(git, theirs);
    git_merge_file_options options;
    git.optionsInit(&options, GIT_MERGE_FILE_OPTIONS_VERSION);
    MergedFile merged(git);
    if (git.mergeFile(&merged.result, &ancestor, &mine, &other, &options) < 0) {
        // The message is copied into the Error before the guards run, as shutdown may release
        // libgit2's own copy.
        const git_error* error = git.errorLast();
        return Fail(ErrorKind::Invalid,
                    std::string("the three-way merge failed: ") + (error ? error->message : "?"));
    }
    // An overlap is no failure to libgit2: it returns success with conflict markers in the text,
    // so this flag decides whether the text is usable.
    if (!merged.result.automergeable) return std::optional<std::string>();
    // Copied by length, before merged frees the buffer.
    return std::optional<std::string>(std::in_place, merged.result.ptr, merged.result.len);
}

}  // namespace qmm

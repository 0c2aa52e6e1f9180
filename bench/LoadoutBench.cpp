// Loadout changes with many mods installed, each qmm run as a whole process with the change
// history, side by side in one round with a crash-safe copy of the files the change may write
// (those of the mods it moves in or out): cp of them into a folder beside, sync of the copies,
// mv over the copies of the round before. Two games, each with 50 and with 200 mods, so that
// growth with the number of mods shows: one 16 MiB INI-like file that every mod changes, and
// one file of about 80 KiB per mod. Each mod replaces one line of its own, so the mods never
// meet. The changes:
//   - UnPatch of the first installed mod (patched again after, so the next round takes the
//     next one);
//   - a move in the order: the last installed mod to the first place (moved back after);
//   - a profile switch that changes every second mod, to and fro.
// A qmm without the order or profile commands (exit 2: usage) skips their benchmarks.
// Each figure is the median over the rounds of the ratio within one round.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "platform/TextFile.h"
#include "support/ModBuilder.h"
#include "text/ContentHash.h"

extern char** environ;

using namespace qmm;

namespace {

constexpr std::size_t kOneFileSize = 16u << 20;
constexpr std::size_t kPerModFileSize = 80u << 10;
constexpr int kKeys = 16;  // key lines per section

enum class Layout { OneFile, FilePerMod };

// A key line, unique in the whole game: its value is fixed-width, so no line holds another.
std::string KeyLine(int section, int key) {
    char line[48];
    std::snprintf(line, sizeof line, "key_%02d = %010d", key, section * kKeys + key);
    return line;
}

// Sections from first on until the text has size bytes; count gets how many.
std::string Things(int first, std::size_t size, int& count) {
    std::string text;
    text.reserve(size + 512);
    char header[32];
    for (count = 0; text.size() < size; ++count) {
        std::snprintf(header, sizeof header, "[thing_%d]\r\n", first + count);
        text += header;
        for (int key = 0; key < kKeys; ++key) (text += KeyLine(first + count, key)) += "\r\n";
    }
    return text;
}

struct Run {
    double seconds = 0;
    int status = -1;  // the exit status, -1 for a signal
};

// Runs a program to its end, its output thrown away and its errors kept in errors: the wall
// time and the exit status.
Run Spawn(const std::vector<std::string>& args, const std::string& errors = "/dev/null") {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    Run run;
    int status = 0;
    run.seconds = Seconds([&] {
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
        if (waitpid(pid, &status, 0) != pid) std::abort();
    });
    posix_spawn_file_actions_destroy(&actions);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

std::string Joined(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& arg : args) (text += text.empty() ? "" : " ") += arg;
    return text;
}

std::string FileHash(const std::string& path) {
    auto hash = FileContentHash(QString::fromStdString(path));
    if (!hash) std::abort();
    return *hash;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A game folder with its mods written and listed, none installed yet, and beside it the folder
// of the baseline's copies.
class Game {
public:
    Game(Layout layout, int mods) {
        const QString root = m_dir.path() + "/game";
        m_root = root.toStdString();
        QDir(m_dir.path()).mkpath("game/data/ini");
        QDir(m_dir.path()).mkpath("game/Mods");
        QDir(m_dir.path()).mkpath("copies/staged");
        const int files = layout == Layout::OneFile ? 1 : mods;
        int first = 0;
        std::vector<int> firstOf, sections(std::size_t(files), 0);
        for (int f = 0; f < files; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "things_%03d.ini", f);
            m_files.push_back(name);
            const std::size_t size = layout == Layout::OneFile ? kOneFileSize : kPerModFileSize;
            const std::string text = Things(first, size, sections[std::size_t(f)]);
            firstOf.push_back(first);
            first += sections[std::size_t(f)];
            Write(GamePath(name), text);
            Write(CopyPath(name), text);
        }
        std::string list;
        for (int m = 0; m < mods; ++m) {
            char name[32];
            std::snprintf(name, sizeof name, "Mod %03d", m);
            const int f = layout == Layout::OneFile ? 0 : m;
            const int count = sections[std::size_t(f)];
            // Spread through the file: evenly for one file, scattered for one file per mod.
            const int section = firstOf[std::size_t(f)] + (layout == Layout::OneFile
                                                               ? (2 * m + 1) * count / (2 * mods)
                                                               : (m * 7919 + count / 2) % count);
            const int key = m % kKeys;
            char custom[48];
            std::snprintf(custom, sizeof custom, "key_%02d = changed by mod %03d", key, m);
            const auto text = ModBuilder({{"data\\ini\\" + m_files[std::size_t(f)], "Replace",
                                           KeyLine(section, key), custom}})
                                  .Name(name)
                                  .Text();
            Write(m_root + "/Mods/" + name + ".txt", text);
            m_mods.push_back(name);
            m_filesOf[name] = {m_files[std::size_t(f)]};
            (list += name) += "\r\n";
        }
        Write(m_root + "/Mods/!Mods.txt", list);
    }

    const std::vector<std::string>& Mods() const { return m_mods; }

    // qmm in the game folder; its errors are kept for Failed.
    Run Qmm(std::vector<std::string> args) const {
        args.insert(args.begin(), {QMM_CLI_PATH, "--folder", m_root});
        return Spawn(args, ErrorsPath());
    }
    // Stops the benchmark when a run of qmm that has to work did not.
    void Must(const std::vector<std::string>& args) const {
        const Run run = Qmm(args);
        if (run.status == 0) return;
        std::fprintf(stderr, "qmm %s: exit %d\n%s\n", Joined(args).c_str(), run.status,
                     LastErrors().c_str());
        std::abort();
    }
    std::string LastErrors() const {
        QFile file(QString::fromStdString(ErrorsPath()));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toStdString() : "";
    }

    // Patches or unpatches the mods in this order: in one run when qmm takes several names,
    // else one run each.
    void Change(const std::string& command, const std::vector<std::string>& mods) const {
        if (mods.empty()) return;
        std::vector<std::string> all{command};
        all.insert(all.end(), mods.begin(), mods.end());
        if (mods.size() > 1 && Qmm(all).status == 0) return;
        for (const auto& mod : mods) Must({command, mod});
    }

    // The content of every game file.
    std::vector<std::string> Hashes() const {
        std::vector<std::string> hashes;
        for (const auto& file : m_files) hashes.push_back(FileHash(GamePath(file)));
        return hashes;
    }

    // The files of these mods, once each.
    std::vector<std::string> FilesOf(const std::vector<std::string>& mods) const {
        std::vector<std::string> files;
        for (const auto& mod : mods)
            for (const auto& file : m_filesOf.at(mod))
                if (std::find(files.begin(), files.end(), file) == files.end())
                    files.push_back(file);
        return files;
    }

    // The baseline: the files as they are, copied crash-safely as Patch writes them. Their
    // copies of the round before are replaced, as a change replaces the files; copies, so that
    // qmm finds the game files as it left them.
    double Copy(const std::vector<std::string>& files) const {
        const std::string copies = m_dir.path().toStdString() + "/copies";
        std::vector<std::string> cp{"cp", "-t", copies + "/staged"}, sync{"sync"},
            mv{"mv", "-t", copies};
        for (const auto& file : files) {
            cp.push_back(GamePath(file));
            sync.push_back(copies + "/staged/" + file);
            mv.push_back(copies + "/staged/" + file);
        }
        double seconds = 0;
        for (const auto& args : {cp, sync, mv}) {
            const Run run = Spawn(args);
            if (run.status != 0) {
                std::fprintf(stderr, "%s failed\n", args[0].c_str());
                std::abort();
            }
            seconds += run.seconds;
        }
        return seconds;
    }

    // Nothing of the round before waits to be written, and the files are older than the
    // second in which a change compares bytes rather than what the file system says: a
    // player changes the loadout long after the last change.
    static void Settle() {
        Spawn({"sync"});
        ::usleep(1'200'000);
    }

private:
    std::string GamePath(const std::string& file) const { return m_root + "/data/ini/" + file; }
    std::string CopyPath(const std::string& file) const {
        return m_dir.path().toStdString() + "/copies/" + file;
    }
    std::string ErrorsPath() const { return m_dir.path().toStdString() + "/qmm-errors.txt"; }
    static void Write(const std::string& path, const std::string& text) {
        if (!WriteTextFile(QString::fromStdString(path), text)) std::abort();
    }

    QTemporaryDir m_dir;
    std::string m_root;
    std::vector<std::string> m_files;  // below data/ini
    std::vector<std::string> m_mods;   // as listed
    std::map<std::string, std::vector<std::string>> m_filesOf;
};

// The text to skip a benchmark with while qmm lacks a command, asked of a small game of its own
// (two mods, a file each) so that no large game is built for nothing; none when it has it.
std::optional<std::string> Lacks(const std::vector<std::string>& args) {
    const Game probe(Layout::FilePerMod, 2);
    probe.Must({"patch", probe.Mods()[0]});
    probe.Must({"patch", probe.Mods()[1]});
    const Run run = probe.Qmm(args);
    if (run.status == 0) return std::nullopt;
    std::string said = probe.LastErrors();
    said.resize(std::min(said.size(), said.find('\n')));  // its first line; the usage follows
    if (run.status == 2)
        return "not built yet: qmm " + Joined(args) + " is a usage error (exit 2): " + said;
    return "qmm " + Joined(args) + " failed on a small game (exit " + std::to_string(run.status) +
           "): " + said;
}

// One round's figures, and their medians as the benchmark's counters.
class Figures {
public:
    void Add(benchmark::State& state, double qmm, double copied, const char* what) {
        state.SetIterationTime(qmm);
        m_qmm.push_back(qmm * 1e3);
        m_copy.push_back(copied * 1e3);
        m_ratio.push_back(qmm / copied);
        if (std::getenv("QMM_BENCH_VERBOSE"))
            std::fprintf(stderr, "%s: qmm %.1f ms, cp + sync + mv %.1f ms\n", what, qmm * 1e3,
                         copied * 1e3);
    }
    void Report(benchmark::State& state) const {
        if (m_qmm.empty()) return;
        state.counters["qmm_ms"] = Median(m_qmm);
        state.counters["cp_sync_mv_ms"] = Median(m_copy);
        state.counters["x_time_of_cp_sync_mv"] = Median(m_ratio);
    }

private:
    std::vector<double> m_qmm, m_copy, m_ratio;
};

void Expect(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// UnPatch of the first installed mod; patched again outside the timing, it goes last.
void BM_UnPatchFirst(benchmark::State& state, Layout layout) {
    const Game game(layout, int(state.range(0)));
    game.Change("patch", game.Mods());
    const auto installed = game.Hashes();
    std::deque<std::string> order(game.Mods().begin(), game.Mods().end());
    Figures figures;
    for (auto _ : state) {
        const std::string first = order.front();
        Game::Settle();
        const Run unpatch = game.Qmm({"unpatch", first});
        Expect(unpatch.status == 0, "unpatch failed");
        Expect(game.Hashes() != installed, "unpatch changed no file");
        const double copied = game.Copy(game.FilesOf({first}));
        figures.Add(state, unpatch.seconds, copied, "unpatch");

        game.Must({"patch", first});
        order.pop_front();
        order.push_back(first);
        Expect(game.Hashes() == installed, "patch again did not give the same files");
    }
    figures.Report(state);
}

// The last installed mod to the first place in the order; moved back outside the timing.
void BM_OrderFirst(benchmark::State& state, Layout layout) {
    if (const auto lacks = Lacks({"order", "Mod 001", "--first"})) {
        state.SkipWithError(lacks->c_str());
        return;
    }
    const Game game(layout, int(state.range(0)));
    game.Change("patch", game.Mods());
    const auto installed = game.Hashes();
    const std::string last = game.Mods().back();
    Figures figures;
    for (auto _ : state) {
        Game::Settle();
        const Run move = game.Qmm({"order", last, "--first"});
        Expect(move.status == 0, "order failed");
        // The mods never meet, so no order changes a byte of the game files.
        Expect(game.Hashes() == installed, "order changed the game files");
        const double copied = game.Copy(game.FilesOf({last}));
        figures.Add(state, move.seconds, copied, "order");
        game.Must({"order", last, "--last"});
    }
    figures.Report(state);
}

// Two profiles, every mod and every second one; switched to and fro.
void BM_ProfileSwitch(benchmark::State& state, Layout layout) {
    if (const auto lacks = Lacks({"profile", "save", "Probe"})) {
        state.SkipWithError(lacks->c_str());
        return;
    }
    const Game game(layout, int(state.range(0)));
    game.Change("patch", game.Mods());
    const auto all = game.Hashes();
    game.Must({"profile", "save", "A"});
    std::vector<std::string> half;
    for (std::size_t m = 0; m < game.Mods().size(); m += 2) half.push_back(game.Mods()[m]);
    game.Change("unpatch", half);
    const auto some = game.Hashes();
    game.Must({"profile", "save", "B"});
    const auto files = game.FilesOf(half);
    bool toAll = true;
    Figures figures;
    for (auto _ : state) {
        Game::Settle();
        const Run run = game.Qmm({"profile", "switch", toAll ? "A" : "B"});
        Expect(run.status == 0, "profile switch failed");
        Expect(game.Hashes() == (toAll ? all : some), "profile switch gave other files");
        figures.Add(state, run.seconds, game.Copy(files), toAll ? "switch to A" : "switch to B");
        toAll = !toAll;
    }
    figures.Report(state);
}

constexpr int kRounds = 9;

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    using Change = void (*)(benchmark::State&, Layout);
    const std::pair<const char*, Change> changes[] = {{"BM_UnPatchFirst", BM_UnPatchFirst},
                                                      {"BM_OrderFirst", BM_OrderFirst},
                                                      {"BM_ProfileSwitch", BM_ProfileSwitch}};
    const std::pair<const char*, Layout> layouts[] = {{"one_file", Layout::OneFile},
                                                      {"file_per_mod", Layout::FilePerMod}};
    for (const auto& [change, run] : changes)
        for (const auto& [layout, form] : layouts)
            benchmark::RegisterBenchmark((std::string(change) + "/" + layout).c_str(), run, form)
                ->Arg(50)
                ->Arg(200)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(kRounds);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // qmm's own time with 200 mods over its time with 50 (medians), and how much it may grow:
    // on one file four times the mods are on the file written, on one file per mod as many.
    for (const auto& [change, run] : changes)
        for (const auto& [layout, form] : layouts) {
            const std::string name = std::string(change) + "/" + layout;
            const std::string suffix = "/iterations:" + std::to_string(kRounds) + "/manual_time";
            const double growth =
                reporter.Ratio(name + "/200" + suffix, name + "/50" + suffix, "qmm_ms");
            if (growth > 0)
                std::printf("%s, qmm with 200 mods / with 50: %.2fx (goal: %s)\n", name.c_str(),
                            growth, form == Layout::OneFile ? "at most 4x" : "1x, flat");
        }
    benchmark::Shutdown();
    return 0;
}

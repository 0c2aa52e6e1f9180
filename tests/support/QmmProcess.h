#pragma once

// Runs programs for the tests that watch one from outside: the built qmm above all, also the
// manager, packaging tools and the tools a diff is applied with.
//
//   RunQmm / RunProgram     start, wait, and give back the exit code and both outputs
//   StartQmm / StartProgram start only; Finish waits and gives back the same
//   SpawnQmm                start with the output thrown away, by process id: for a kill at a
//                           chosen moment, or the child's own resource use

#include <sys/types.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qmm {

// How a run ended: exit is -1 when the program did not end by itself (a signal, or killed when
// its time was up) or did not start; err says which of the last two.
struct ProcessRun {
    int exit = -1;
    std::string out;
    std::string err;
};

struct ProcessOptions {
    QString workingFolder;             // empty: this process's
    std::optional<std::string> input;  // the program's standard input, closed after it
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    int timeoutMs = 60000;        // then the program is killed and the test fails
    bool mergeChannels = false;   // standard error into out, through one pipe
    std::function<void()> child;  // runs in the child before the program (a change of user)
};

// The built qmm.
QString QmmPath();

// qmm (or a copy of it) with its leak report off: what the tests watch is what it writes.
ProcessRun RunQmm(const QStringList& args, ProcessOptions options = {},
                  const QString& program = QmmPath());
ProcessRun RunProgram(const QString& program, const QStringList& args,
                      const ProcessOptions& options = {});

// Started, not waited for; the process is killed when the pointer goes.
std::unique_ptr<QProcess> StartQmm(const QStringList& args, ProcessOptions options = {});
std::unique_ptr<QProcess> StartProgram(const QString& program, const QStringList& args,
                                       const ProcessOptions& options = {});
ProcessRun Finish(QProcess& process, int timeoutMs = 60000);

// The built qmm started in this process's environment with its output thrown away; the caller
// waits for it (waitpid, wait4) or kills it. -1 when it could not be started.
pid_t SpawnQmm(const std::vector<std::string>& words);

}  // namespace qmm

/*
 * Runs programs through QProcess with starting and waiting kept apart: the Run functions join
 * StartProgram and Finish, and a caller that starts a program itself can hand it to Finish later.
 * SpawnQmm uses posix_spawn instead, so no QProcess owns or reaps that child.
 */
#include "support/QmmProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace qmm {

namespace {

// Replaces an ASAN_OPTIONS already in the environment. Callers pass their own copy of the options,
// so the change stays with that one run.
void LeaksOff(ProcessOptions& options) {
    options.environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
}

}  // namespace

QString QmmPath() {
    return QStringLiteral(QMM_CLI_PATH);
}

ProcessRun RunQmm(const QStringList& args, ProcessOptions options, const QString& program) {
    LeaksOff(options);
    return RunProgram(program, args, options);
}

ProcessRun RunProgram(const QString& program, const QStringList& args,
                      const ProcessOptions& options) {
    // The temporary pointer lives until the end of the full expression, so the process outlasts
    // Finish.
    return Finish(*StartProgram(program, args, options), options.timeoutMs);
}

std::unique_ptr<QProcess> StartQmm(const QStringList& args, ProcessOptions options) {
    LeaksOff(options);
    return StartProgram(QmmPath(), args, options);
}

std::unique_ptr<QProcess> StartProgram(const QString& program, const QStringList& args,
                                       const ProcessOptions& options) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(options.environment);
    if (!options.workingFolder.isEmpty()) process->setWorkingDirectory(options.workingFolder);
    if (options.mergeChannels) process->setProcessChannelMode(QProcess::MergedChannels);
    // Runs between fork and exec, so it should keep to async-signal-safe calls.
    if (options.child) process->setChildProcessModifier(options.child);
    process->start(program, args);
    if (options.input && process->waitForStarted(options.timeoutMs)) {
        // The bytes may only be queued here and go out while the process is waited for; the
        // channel closes once they are written, which gives the program its end of input.
        process->write(options.input->data(), qint64(options.input->size()));
        process->closeWriteChannel();
    }
    return process;
}

ProcessRun Finish(QProcess& process, int timeoutMs) {
    const std::string program = process.program().toStdString();
    // waitForFinished also returns false for a process that has already ended, so the state is
    // asked first to keep that from counting as a timeout.
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program << " did not end within " << timeoutMs << " ms";
        return {-1, process.readAllStandardOutput().toStdString(), "timed out"};
    }
    if (process.error() == QProcess::FailedToStart)
        return {-1, {}, program + " did not start: " + process.errorString().toStdString()};
    // The exit code means nothing after a crash, so -1 stands in for it.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

pid_t SpawnQmm(const std::vector<std::string>& words) {
    std::vector<std::string> args{QMM_CLI_PATH};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until the spawn.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn returns an error number rather than setting errno, and 0 is success.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

}  // namespace qmm

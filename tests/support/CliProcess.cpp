/*
 * Starts the command-line program as a child process, waits for it and hands back its exit code
 * and both output streams as text. What memoryLimit() returns is meant as the wrapper of run(),
 * which puts it in front of the program's path and arguments.
 */
#include "CliProcess.h"

#include <QProcess>
#include <QProcessEnvironment>

CliRun CliProcess::run(const QStringList &arguments, const QString &folder, const QStringList &wrapper, int timeoutMs)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    const QString cli = QStringLiteral(VANTREL_CLI_PATH);
    if (wrapper.isEmpty())
        process.start(cli, arguments);
    else
        process.start(wrapper.first(), wrapper.mid(1) + QStringList{cli} + arguments);
    CliRun result;
    // A program that could not be started ends up here too, with exitCode still -1 and both texts
    // empty.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        // Lets the killed process end before its QProcess is destroyed.
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
#ifdef Q_OS_WIN
    // Console text ends its lines with CR LF there: the words are what the tests compare.
    result.out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    result.err.replace(QLatin1String("\r\n"), QLatin1String("\n"));
#endif
    return result;
}

QStringList CliProcess::memoryLimit(int megabytes)
{
#if defined(VANTREL_SANITIZED) || defined(Q_OS_WIN)
    // The sanitizers reserve the address space a limit would take; Windows has no prlimit.
    Q_UNUSED(megabytes);
    return {};
#else
    // Widened before multiplying: 2048 megabytes are 2147483648 bytes, one more than a 32-bit int
    // holds.
    return {QStringLiteral("prlimit"), QStringLiteral("--as=%1").arg(qint64(megabytes) * 1024 * 1024)};
#endif
}

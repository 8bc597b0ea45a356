/*
 * Starts a program as a child process, times it until a line with the expected word arrives on its
 * standard output, then waits for its end to learn its processor time. That time is the difference
 * between two readings of a total over the ended children, so another child reaped in between
 * would be counted too.
 */
#include "program_run.h"

#include <sys/resource.h>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstring>

namespace {

// User plus system time of the children that have ended and been waited for; one still running
// adds nothing yet.
double childrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

ProgramRun runProgramUntil(const QString& program, const QString& folder, const char* variable,
                           const char* word, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(variable), QStringLiteral("1"));
    if (!environment.contains(QStringLiteral("DISPLAY")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    const double cpuBefore = childrenCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    ProgramRun run;
    // The 120 s limit holds for each wait for new output, not for the whole run. A wait that
    // fails, also because the program ended, leaves seconds at -1.
    while (run.seconds < 0 && process.waitForReadyRead(120000)) {
        // Only whole lines are taken, so a report that arrives in two pieces is not cut.
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith(word)) {
                run.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
                run.report = line.mid(static_cast<qsizetype>(std::strlen(word))).trimmed();
                break;
            }
        }
    }
    // The program ends itself after its report; its processor time counts once it is reaped.
    if (process.waitForFinished(30000)) run.cpuSeconds = childrenCpuSeconds() - cpuBefore;
    return run;
}

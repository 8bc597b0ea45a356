/*
 * Counts the records of Lager over an open connection, and fills the table by running the demo
 * tool as a child process.
 */
#include "pg_demo_table.h"

#include <QProcess>
#include <cstdio>

#include "database/postgres/pg_connection.h"

long long inventoryRows(PgConnection& connection) {
    const PgResult count = connection.exec(QStringLiteral("SELECT count(*) FROM \"Lager\""));
    if (!count.ok()) return 0;
    return QByteArray(count.value(0, 0).data(), static_cast<qsizetype>(count.value(0, 0).size()))
        .toLongLong();
}

bool fillInventory(const QString& uri, long long rows) {
    std::printf("filling the table with %lld generated records ...\n", rows);
    // Flushed before the wait, which can be long, so that the line shows even when stdout is
    // buffered.
    std::fflush(stdout);
    QProcess demo;
    demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    demo.start(
        QStringLiteral(GRIDEDIT_DEMO_TOOL),
        {QStringLiteral("--postgres"), uri, QStringLiteral("--rows"), QString::number(rows)});
    // -1 waits without a time limit. A tool that cannot start gives false here, and the exit code
    // means something only after a normal exit.
    return demo.waitForFinished(-1) && demo.exitStatus() == QProcess::NormalExit &&
           demo.exitCode() == 0;
}

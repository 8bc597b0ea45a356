#include "postgres/server_tables.h"

#include <gtest/gtest.h>

#include <QProcess>

#include "binding/database.h"
#include "binding/grid_table.h"
#include "platform/grid/grid_model.h"
#include "support/grid_fixture.h"

QString testServerUri() { return QStringLiteral("postgresql://"); }

std::unique_ptr<PgConnection> openTestServer() {
    QString error;
    auto connection = PgConnection::open(testServerUri(), &error);
    EXPECT_TRUE(connection) << error.toStdString();
    return connection;
}

int runDemoTool(const QStringList& arguments) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QStringLiteral(GRIDEDIT_DEMO_TOOL), arguments);
    if (!tool.waitForFinished(300000) || tool.exitStatus() != QProcess::NormalExit) return -1;
    return tool.exitCode();
}

QString lagerColumns() {
    return QStringLiteral(
        "\"ID\", \"Abbildung\", \"ausgemustert\", \"Artikel\", \"Bemerkung\", \"ArtikelNr\", "
        "\"Kaufdatum\", \"Zustand\", \"Bestand\", \"Einzelpreis\", \"Abverkauf\", \"WWW_Infos\"");
}

void bindServerGrid(GridModel& model, GridTable& grid) {
    DBInfo info;
    info.tables.push_back({QStringLiteral("Lager"), {}});
    grid.model = &model;
    model.insertColumnAt(0, QStringLiteral("Datenfenster"));
    grid.idCol = 1;
    grid.table = QStringLiteral("Lager");
    defineInventoryColumns(grid, info);
}

bool writeDemoToFileAndServer(const QString& file, const QStringList& options) {
    return runDemoTool(QStringList{QStringLiteral("--out"), file} + options) == 0 &&
           runDemoTool(QStringList{QStringLiteral("--postgres"), testServerUri()} + options) == 0;
}

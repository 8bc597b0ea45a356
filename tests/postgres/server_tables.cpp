#include "postgres/server_tables.h"

#include <gtest/gtest.h>

#include <QProcess>

#include "database/database.h"
#include "platform/grid/grid_model.h"
#include "support/grid_fixture.h"
#include "table/row_loading.h"
#include "table/table_session.h"

QString testServerUri() { return QStringLiteral("postgresql://"); }

std::unique_ptr<PgConnection> openTestServer() {
    QString error;
    auto connection = PgConnection::open(testServerUri(), &error);
    EXPECT_TRUE(connection) << error.toStdString();
    return connection;
}

bool controlTestServer(const QString& action) {
    // pg_virtualenv runs its throwaway cluster as "regress" of the version it names.
    QStringList arguments{qEnvironmentVariable("PGVERSION"), QStringLiteral("regress"), action};
    if (action == QLatin1String("stop"))
        arguments << QStringLiteral("--") << QStringLiteral("-m") << QStringLiteral("fast");
    QProcess control;
    control.setProcessChannelMode(QProcess::ForwardedChannels);
    control.start(QStringLiteral("pg_ctlcluster"), arguments);
    return control.waitForFinished(60000) && control.exitStatus() == QProcess::NormalExit &&
           control.exitCode() == 0;
}

QString serverValue(const QString& sql) {
    const auto connection = openTestServer();
    if (!connection) return {};
    const PgResult result = connection->exec(sql);
    EXPECT_TRUE(result.ok()) << connection->lastError().text().toStdString();
    if (!result.ok() || result.rows() == 0 || result.isNull(0, 0)) return {};
    const std::string_view value = result.value(0, 0);
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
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

void bindServerGrid(GridModel& model, TableSession& grid) {
    DBInfo info;
    info.tables.push_back({QStringLiteral("Lager"), {}, {}, false, {}});
    grid.model = &model;
    model.insertColumnAt(0, QStringLiteral("Datenfenster"));
    defineInventoryColumns(grid, info);
}

bool writeDemoToFileAndServer(const QString& file, const QStringList& options) {
    return runDemoTool(QStringList{QStringLiteral("--out"), file} + options) == 0 &&
           runDemoTool(QStringList{QStringLiteral("--postgres"), testServerUri()} + options) == 0;
}

std::optional<DbError> bindAndLoad(DBInfo& info, TableSchema schema, GridModel& model,
                                   TableSession& grid) {
    grid.model = &model;
    model.insertColumnAt(0, QStringLiteral("Datenfenster"));
    grid.bindSchema(std::make_shared<const TableSchema>(std::move(schema)));
    return DB_to_GRID(info.db.get(), grid);
}

#include "dialogs/column_properties.h"

#include <QApplication>
#include <QShortcut>
#include <QStringList>
#include <algorithm>

#include "platform/desktop/event_queue.h"
#include "platform/desktop/event_window.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_control.h"

namespace {

constexpr int kInnerWidth = 900;
constexpr int kInnerHeight = 500;
constexpr int kFirstColumnWidth = 50;
constexpr int kColumnWidth = 70;

QString flag(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

QString propertiesRow(const GridColumn& column, const QObject* editor, bool withReason) {
    QStringList values = {
        QString::number(column.ColNr),
        QString::number(reinterpret_cast<quintptr>(editor)),
        column.ColName,
        column.DBType,
        column.GridType,
        column.TypeParam,
        column.Default,
        QString::number(column.notNull),
        flag(column.actBtn),
        flag(column.isBLOB),
        flag(column.changeable),
    };
    if (withReason) values << column.kindReason;
    QString text;
    for (const QString& value : values)
        text += value + QLatin1Char('\n');
    return text;
}

}  // namespace

void showColumnProperties(const TableSession& grid, std::span<const QObject* const> editors) {
    // A window of the main window's, kept over it by the window manager.
    QWidget* owner = dialogOwner();
    EventWindow window(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.setObjectName(QStringLiteral("columnProperties"));
    window.setWindowTitle(QStringLiteral(
        "GridProperties ( Werte für 'notNull' und 'Default' aus der CREATE-Def. übernommen)"));
    window.resize(kInnerWidth, kInnerHeight);
    centreOver(&window, owner);

    auto* list = new GridControl(&window);
    list->setObjectName(QStringLiteral("propertiesList"));
    list->setFont(QApplication::font());
    list->setGeometry(0, 0, kInnerWidth, kInnerHeight);
    list->addColumn(0, QStringLiteral("ColNr"), kFirstColumnWidth);
    QStringList titles =
        QStringLiteral(
            "GadgetID,ColName,DBType,GridType,TypeParam,Default,notNull,actBtn,isBLOB,changeable")
            .split(QLatin1Char(','));
    // Columns whose grid type the catalogue gave say why; the configured columns have none.
    const auto& columns = grid.schema().columns;
    const bool withReason = std::any_of(columns.begin(), columns.end(), [](const GridColumn& c) {
        return !c.kindReason.isEmpty();
    });
    if (withReason) titles << QStringLiteral("Herkunft");
    for (const QString& title : titles)
        list->addColumn(list->gridColumnCount(), title, kColumnWidth);
    for (std::size_t k = 0; k < grid.schema().columns.size(); ++k) {
        list->insertRowWithText(
            list->gridRowCount(),
            propertiesRow(grid.schema().columns[k], k < editors.size() ? editors[k] : nullptr,
                          withReason));
    }
    // The given widths cut long values (an editor's identifier has a dozen digits) and titles:
    // every column grows to what its title and cells need. Measured before the window shows,
    // so that all rows count, not only those in view.
    for (int k = 0; k < list->gridColumnCount(); ++k) {
        const int given = list->columnWidth(k);
        list->resizeColumnToContents(k);
        if (list->columnWidth(k) < given) list->setColumnWidth(k, given);
    }

    // Escape closes the window as its close box does, through a close request.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    QObject::connect(escape, &QShortcut::activated, &window, [&window] { window.close(); });

    window.show();
    // Every event goes to this window until a close request of any window arrives; the main window
    // stays enabled, but none of its commands is answered meanwhile.
    while (waitEvent().kind != EventKind::CloseRequest) {
    }
    window.closeByProgram();
}

/*
 * Lets the user pick a table from a modal list while a second thread fills in the record counts.
 * That thread works on a database reader of its own and posts each result to the list's thread, so
 * the widgets are touched only there. The counting is stopped and joined after the dialog's loop
 * ends and before the list is destroyed. A handler set beforehand replaces all of this.
 */
#include "dialogs/table_chooser.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <atomic>
#include <memory>
#include <thread>

#include "database/database.h"
#include "platform/desktop/user_dialogs.h"

namespace {

TableChoiceHandler& choiceHandler() {
    static TableChoiceHandler handler;
    return handler;
}

// Counts the records of each table on a thread of its own and shows each count as it comes;
// the dialog may close before the last one: counting stops after the table it is on.
class RecordCounts {
  public:
    // Expects an item in column 1 of each row, since both the dash and the counts are written into
    // existing items. The list must outlive this object, because the thread uses it as the target
    // of its calls.
    RecordCounts(const Database& db, const QStringList& tables, QTableWidget* list)
        : reader_(openReaderBeside(db)) {
        if (!reader_) {
            // A server's tables are not counted: a count there may take long on a large table.
            for (int row = 0; row < list->rowCount(); ++row)
                list->item(row, 1)->setText(QStringLiteral("–"));
            return;
        }
        QPointer<QTableWidget> shown(list);
        // The thread has its own copy of the table names but reaches reader_ and stop_ through
        // this, so the object must stay in place until the join; copying is deleted below. It
        // starts in the constructor's body, when all members are ready.
        thread_ = std::thread([this, tables, shown] {
            for (int row = 0; row < tables.size() && !stop_; ++row) {
                const qint64 n = countRecords(*reader_, tables.at(row));
                QMetaObject::invokeMethod(
                    shown.data(),
                    [shown, row, n] {
                        if (!shown) return;
                        // A negative count shows as "?", while an empty table shows its 0.
                        shown->item(row, 1)->setText(n < 0 ? QStringLiteral("?")
                                                           : QLocale().toString(n));
                    },
                    Qt::QueuedConnection);
            }
        });
    }
    ~RecordCounts() {
        // Set before the join, or the join would wait for all remaining tables. If it is set
        // during the third of five, the third is counted to its end and the fourth is not begun,
        // so closing can wait for one count.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    RecordCounts(const RecordCounts&) = delete;
    RecordCounts& operator=(const RecordCounts&) = delete;

  private:
    std::unique_ptr<Database> reader_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

std::optional<QString> chooseTable(const Database* db, const QStringList& tables,
                                   const QString& current) {
    // The handler gets no database, so no counting starts when it answers.
    if (choiceHandler()) return choiceHandler()(tables, current);
    QDialog dialog(dialogOwner());
    dialog.setObjectName(QStringLiteral("tableChooser"));
    dialog.setWindowTitle(QStringLiteral("Tabelle wählen"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QTableWidget(static_cast<int>(tables.size()), 2, &dialog);
    list->setObjectName(QStringLiteral("tables"));
    list->setHorizontalHeaderLabels({QStringLiteral("Tabelle"), QStringLiteral("Datensätze")});
    list->verticalHeader()->hide();
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 8);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < tables.size(); ++row) {
        list->setItem(row, 0, new QTableWidgetItem(tables.at(row)));
        auto* count = new QTableWidgetItem(QStringLiteral("…"));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        list->setItem(row, 1, count);
    }
    list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    const qsizetype at = tables.indexOf(current);
    // A current table that is not in the list gives -1 and falls back to the first row. With no
    // tables there is no row to select, and the check of currentRow() below then gives none even
    // after "Öffnen".
    list->selectRow(at >= 0 ? static_cast<int>(at) : 0);
    layout->addWidget(list);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Open)->setText(QStringLiteral("Öffnen"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QTableWidget::cellDoubleClicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.resize(420, 360);
    centreOver(&dialog, dialogOwner());
    // Declared after the dialog and so destroyed before it, even if an exception leaves the
    // function: the thread is joined while the list still exists.
    std::unique_ptr<RecordCounts> counts;
    // Started only now that each row has its count item. Without a database the counts stay at
    // "…".
    if (db && !tables.isEmpty()) counts = std::make_unique<RecordCounts>(*db, tables, list);
    const bool chosen = dialog.exec() == QDialog::Accepted && list->currentRow() >= 0;
    counts.reset();
    if (!chosen) return std::nullopt;
    return tables.at(list->currentRow());
}

// Setting an empty handler brings the dialog back.
void setTableChoiceHandler(TableChoiceHandler handler) { choiceHandler() = std::move(handler); }

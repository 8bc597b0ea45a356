/*
 * Works out how the bytes of a CSV file are read and which grid column each of its columns fills,
 * and lets the user correct that. proposeImport guesses encoding, separator and mapping;
 * askImportChoice hands the guess to an installed handler or else to a modal dialog. After a
 * change of encoding or separator the dialog decodes the same bytes again, while a changed target
 * stays in its column's box until choice() collects it. Nothing is written to the grid here: the
 * result is an ImportChoice, or none on cancel.
 */
#include "app/import_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "binding/grid_table.h"
#include "editing/typed_value.h"

namespace {

// The title line counts too, so at most seven data lines are shown.
constexpr int kPreviewLines = 8;

// The function-local static is built on first use, so a handler can be set at any time during
// start-up. While it is empty it tests as false and the dialog is used.
ImportChoiceHandler& choiceHandler() {
    static ImportChoiceHandler handler;
    return handler;
}

// The combo boxes are filled in the order of these two arrays and reread() indexes the arrays with
// the box position, so both orders must stay the same.
const CsvEncoding kEncodings[] = {CsvEncoding::Utf8, CsvEncoding::Utf8Bom,
                                  CsvEncoding::Windows1252};
const QChar kSeparators[] = {QLatin1Char(';'), QLatin1Char(','), QLatin1Char('\t')};

QString separatorName(QChar separator) {
    return separator == QLatin1Char('\t') ? QStringLiteral("Tabulator") : QString(separator);
}

class ImportDialog : public QDialog {
  public:
    ImportDialog(const GridTable& grid, const QByteArray& bytes, const ImportChoice& proposed)
        : QDialog(QApplication::activeWindow()), grid_(grid), bytes_(bytes), choice_(proposed) {
        setWindowTitle(QStringLiteral("Importieren"));
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        encodingBox_ = new QComboBox(this);
        for (const CsvEncoding encoding : kEncodings)
            encodingBox_->addItem(encodingName(encoding));
        separatorBox_ = new QComboBox(this);
        for (const QChar separator : kSeparators)
            separatorBox_->addItem(separatorName(separator));
        form->addRow(QStringLiteral("Zeichensatz:"), encodingBox_);
        form->addRow(QStringLiteral("Trennzeichen:"), separatorBox_);
        layout->addLayout(form);
        layout->addWidget(new QLabel(
            QStringLiteral("Die ersten Zeilen der Datei; über jeder Spalte, wohin sie geht:"),
            this));
        table_ = new QTableWidget(this);
        table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        layout->addWidget(table_);
        auto* buttons = new QDialogButtonBox(this);
        buttons->addButton(QStringLiteral("Importieren …"), QDialogButtonBox::AcceptRole);
        buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        encodingBox_->setCurrentIndex(static_cast<int>(
            std::find(std::begin(kEncodings), std::end(kEncodings), choice_.encoding) -
            std::begin(kEncodings)));
        separatorBox_->setCurrentIndex(static_cast<int>(
            std::find(std::begin(kSeparators), std::end(kSeparators), choice_.separator) -
            std::begin(kSeparators)));
        connect(encodingBox_, &QComboBox::activated, this, [this] { reread(); });
        connect(separatorBox_, &QComboBox::activated, this, [this] { reread(); });
        // The proposed mapping is kept as long as it has one entry per title.
        fill(false);
        resize(900, 420);
    }

    ImportChoice choice() const {
        ImportChoice chosen = choice_;
        // Row 0 holds one target box per file column, so box k gives entry k: its data is the grid
        // column, or -1 for leaving the column out.
        for (std::size_t k = 0; k < chosen.mapping.size(); ++k) {
            const auto* box = qobject_cast<QComboBox*>(table_->cellWidget(0, static_cast<int>(k)));
            chosen.mapping[k] = box ? box->currentData().toInt() : -1;
        }
        return chosen;
    }

  private:
    // Another encoding or separator: the lines read anew, the columns matched anew.
    void reread() {
        // Targets picked by hand are lost here: the titles may now be split differently, and the
        // old picks need not fit them.
        choice_.encoding = kEncodings[encodingBox_->currentIndex()];
        choice_.separator = kSeparators[separatorBox_->currentIndex()];
        fill(true);
    }

    void fill(bool matchAgain) {
        const std::vector<CsvRecord> records =
            parseCsv(decodeCsv(bytes_, choice_.encoding), choice_.separator);
        const QStringList titles = records.empty() ? QStringList() : records.front().fields;
        // The mapping is indexed by title below, so both sizes must agree. Three entries for four
        // titles are matched anew even when matchAgain is false.
        if (matchAgain || choice_.mapping.size() != static_cast<std::size_t>(titles.size()))
            choice_.mapping = matchColumns(grid_, titles);
        table_->clear();
        table_->setColumnCount(static_cast<int>(titles.size()));
        table_->setHorizontalHeaderLabels(titles);
        const int lines = std::min<int>(kPreviewLines, static_cast<int>(records.size()));
        // The title record is shown as the header, which frees row 0 for the target boxes; later
        // records keep their number as row. Three records give one row of boxes and two of data,
        // and an empty file still gets row 0.
        table_->setRowCount(std::max(1, lines));
        table_->setVerticalHeaderItem(0, new QTableWidgetItem(QStringLiteral("nach")));
        for (int k = 0; k < titles.size(); ++k) {
            auto* box = new QComboBox(table_);
            box->addItem(QStringLiteral("(nicht importieren)"), -1);
            for (int column = 0; column < grid_.colCount; ++column) {
                if (importableColumn(grid_, column))
                    box->addItem(grid_.column(column).ColName, column);
            }
            // findData gives -1 for a column that is not offered; max turns that into 0, the entry
            // for leaving the column out.
            box->setCurrentIndex(
                std::max(0, box->findData(choice_.mapping[static_cast<std::size_t>(k)])));
            table_->setCellWidget(0, k, box);
        }
        for (int line = 1; line < lines; ++line) {
            const QStringList& fields = records[static_cast<std::size_t>(line)].fields;
            // Fields beyond the last title are not shown, and a short record leaves cells empty.
            // The cut to 200 characters concerns the preview alone.
            for (int k = 0; k < fields.size() && k < titles.size(); ++k)
                table_->setItem(line, k, new QTableWidgetItem(fields.at(k).left(200)));
        }
        table_->resizeColumnsToContents();
    }

    // Held by reference, so the grid must outlive the dialog.
    const GridTable& grid_;
    QByteArray bytes_;
    ImportChoice choice_;
    QComboBox* encodingBox_;
    QComboBox* separatorBox_;
    QTableWidget* table_;
};

}  // namespace

bool importableColumn(const GridTable& grid, int column) {
    const GridColumn& target = grid.column(column);
    return column == grid.idColumn() || takesTypedValues(target) || target.kind == GridKind::Edit1;
}

std::vector<int> matchColumns(const GridTable& grid, const QStringList& titles) {
    std::vector<int> mapping;
    for (const QString& title : titles) {
        int match = -1;
        // The search stops at the leftmost importable column of that name. Each title is looked up
        // on its own, so two equal titles get the same column, and a title without a match keeps
        // its place as -1.
        for (int column = 0; column < grid.colCount && match < 0; ++column) {
            if (importableColumn(grid, column) &&
                grid.column(column).ColName.compare(title.trimmed(), Qt::CaseInsensitive) == 0)
                match = column;
        }
        mapping.push_back(match);
    }
    return mapping;
}

ImportChoice proposeImport(const GridTable& grid, const QByteArray& bytes) {
    ImportChoice choice;
    // The order is fixed: the separator is looked for in decoded text, and the titles can be split
    // only once the separator is known.
    choice.encoding = detectCsvEncoding(bytes);
    const QString text = decodeCsv(bytes, choice.encoding);
    choice.separator = detectCsvSeparator(text);
    const std::vector<CsvRecord> first =
        parseCsv(text.left(text.indexOf(QLatin1Char('\n')) + 1), choice.separator);
    choice.mapping = matchColumns(grid, first.empty() ? QStringList() : first.front().fields);
    return choice;
}

std::optional<ImportChoice> askImportChoice(const GridTable& grid, const QByteArray& bytes,
                                            const ImportChoice& proposed) {
    // A handler's answer is returned as it is, and no widget is created.
    if (choiceHandler()) return choiceHandler()(bytes, proposed);
    ImportDialog dialog(grid, bytes, proposed);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.choice();
}

void setImportChoiceHandler(ImportChoiceHandler handler) { choiceHandler() = std::move(handler); }

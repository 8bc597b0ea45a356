/*
 * Lets the user decide how a file is read and which grid column each of its columns fills.
 * proposeImport() guesses a first choice from the file's beginning; the ask functions show it in a
 * dialog and return the edited choice. The dialog knows nothing of file formats: it calls a
 * preview function with the current choice, for CSV csvPreview(), for workbooks one from the
 * caller. Whenever the reading changes, the lines and the column matches are made anew. A handler,
 * if set, replaces the dialog altogether.
 */
#include "dialogs/import_dialog.h"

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

#include "editing/typed_value.h"
#include "formats/csv_reader.h"
#include "platform/desktop/user_dialogs.h"
#include "table/table_session.h"

namespace {

// The title line counts among these, so at most seven lines of data are shown.
constexpr int kPreviewLines = 8;

// One handler for the whole program, shared by both ask functions; while it is empty they show the
// dialog.
ImportChoiceHandler& choiceHandler() {
    static ImportChoiceHandler handler;
    return handler;
}

// The order here is the order of the entries in the box: reread() uses the box's index directly as
// the index into this array. The same holds for kSeparators.
const CsvEncoding kEncodings[] = {CsvEncoding::Utf8, CsvEncoding::Utf8Bom, CsvEncoding::Windows1252,
                                  CsvEncoding::Utf16Le, CsvEncoding::Utf16Be};
const QChar kSeparators[] = {QLatin1Char(';'), QLatin1Char(','), QLatin1Char('\t')};

// A tab would show as an empty entry, so it gets a word.
QString separatorName(QChar separator) {
    return separator == QLatin1Char('\t') ? QStringLiteral("Tabulator") : QString(separator);
}

template <typename T, std::size_t N>
int indexOf(const T (&values)[N], const T& value) {
    return static_cast<int>(std::find(std::begin(values), std::end(values), value) -
                            std::begin(values));
}

// The first lines and how each column is matched. A CSV file shows its encoding and separator, a
// workbook its sheets; another pick reads the lines anew and matches them anew.
class ImportDialog : public QDialog {
  public:
    using Preview = std::function<ImportPreview(const ImportChoice&)>;

    // An empty sheet list means a CSV file; it decides which boxes exist, and reread() goes by
    // that. The grid is kept by reference and must outlive the dialog.
    ImportDialog(const TableSession& grid, Preview preview, const ImportChoice& proposed,
                 const QStringList& sheets)
        : QDialog(dialogOwner()), grid_(grid), preview_(std::move(preview)), choice_(proposed) {
        setWindowTitle(QStringLiteral("Importieren"));
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        if (sheets.isEmpty()) {
            encodingBox_ = new QComboBox(this);
            for (const CsvEncoding encoding : kEncodings)
                encodingBox_->addItem(encodingName(encoding));
            separatorBox_ = new QComboBox(this);
            for (const QChar separator : kSeparators)
                separatorBox_->addItem(separatorName(separator));
            form->addRow(QStringLiteral("Zeichensatz:"), encodingBox_);
            form->addRow(QStringLiteral("Trennzeichen:"), separatorBox_);
            encodingBox_->setCurrentIndex(indexOf(kEncodings, choice_.encoding));
            separatorBox_->setCurrentIndex(indexOf(kSeparators, choice_.separator));
            // activated comes only from a pick by the user, so setting an index in code never
            // starts a new reading.
            connect(encodingBox_, &QComboBox::activated, this, [this] { reread(); });
            connect(separatorBox_, &QComboBox::activated, this, [this] { reread(); });
        } else {
            sheetBox_ = new QComboBox(this);
            sheetBox_->addItems(sheets);
            sheetBox_->setCurrentIndex(choice_.sheet);
            form->addRow(QStringLiteral("Tabellenblatt:"), sheetBox_);
            connect(sheetBox_, &QComboBox::activated, this, [this] { reread(); });
        }
        layout->addLayout(form);
        layout->addWidget(new QLabel(
            QStringLiteral("Die ersten Zeilen der Datei; über jeder Spalte, wohin sie geht:"),
            this));
        table_ = new QTableWidget(this);
        table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        layout->addWidget(table_);
        note_ = new QLabel(this);
        note_->setWordWrap(true);
        layout->addWidget(note_);
        auto* buttons = new QDialogButtonBox(this);
        buttons->addButton(QStringLiteral("Importieren …"), QDialogButtonBox::AcceptRole);
        buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        // Keeps the proposed mapping as long as it has one entry per title.
        fill(false);
        resize(900, 420);
    }

    // The user's matches live only in the boxes of row 0 and are gathered here, so this must be
    // called while the dialog still exists. With the mapping {0, -1} and column 3 picked in the
    // second box, the result is {0, 3}.
    ImportChoice choice() const {
        ImportChoice chosen = choice_;
        for (std::size_t k = 0; k < chosen.mapping.size(); ++k) {
            const auto* box = qobject_cast<QComboBox*>(table_->cellWidget(0, static_cast<int>(k)));
            if (box) chosen.mapping[k] = box->currentData().toInt();
        }
        return chosen;
    }

  private:
    // Matches the user set by hand are dropped, because another separator or sheet can give
    // entirely different columns.
    void reread() {
        if (encodingBox_) {
            choice_.encoding = kEncodings[encodingBox_->currentIndex()];
            choice_.separator = kSeparators[separatorBox_->currentIndex()];
        }
        if (sheetBox_) choice_.sheet = sheetBox_->currentIndex();
        fill(true);
    }

    // Reads the lines with the current choice and rebuilds the table from them: titles in the
    // header, a box per file column in row 0, data below.
    void fill(bool matchAgain) {
        const ImportPreview preview = preview_(choice_);
        const std::vector<CsvRecord>& records = preview.records;
        const QStringList titles = records.empty() ? QStringList() : records.front().fields;
        // A proposal with 3 entries does not fit a file read as 5 columns and is matched again.
        // From here on the mapping has exactly one entry per title, which the indexing below
        // relies on.
        if (matchAgain || choice_.mapping.size() != static_cast<std::size_t>(titles.size()))
            choice_.mapping = matchColumns(grid_, titles);
        note_->setText(preview.note);
        note_->setVisible(!preview.note.isEmpty());
        table_->clear();
        table_->setColumnCount(static_cast<int>(titles.size()));
        table_->setHorizontalHeaderLabels(titles);
        const int lines = std::min<int>(kPreviewLines, static_cast<int>(records.size()));
        // Row 0 holds the boxes and takes the place of the title record, so record 1 stands in row
        // 1. The row is there even when nothing could be read.
        table_->setRowCount(std::max(1, lines));
        table_->setVerticalHeaderItem(0, new QTableWidgetItem(QStringLiteral("nach")));
        for (int k = 0; k < titles.size(); ++k) {
            auto* box = new QComboBox(table_);
            box->addItem(QStringLiteral("(nicht importieren)"), -1);
            for (int column = 0; column < grid_.schema().colCount; ++column) {
                // The grid column is stored as the entry's data, since skipped columns shift the
                // positions: if only columns 0 and 2 can be filled, they are entries 1 and 2.
                if (importableColumn(grid_, column))
                    box->addItem(grid_.schema().column(column).ColName, column);
            }
            // A column not among the entries gives -1, raised to 0, the entry that leaves the file
            // column out.
            box->setCurrentIndex(
                std::max(0, box->findData(choice_.mapping[static_cast<std::size_t>(k)])));
            table_->setCellWidget(0, k, box);
        }
        for (int line = 1; line < lines; ++line) {
            const QStringList& fields = records[static_cast<std::size_t>(line)].fields;
            // Lines may be longer or shorter than the title line: surplus fields are not shown and
            // missing ones stay blank. Long values are cut to 200 characters for display only.
            for (int k = 0; k < fields.size() && k < titles.size(); ++k)
                table_->setItem(line, k, new QTableWidgetItem(fields.at(k).left(200)));
        }
        // Sized by the lines shown, not by every cell of a wide file.
        if (titles.size() <= 50) table_->resizeColumnsToContents();
    }

    const TableSession& grid_;
    Preview preview_;
    // Its mapping is the one last proposed or matched, without the user's picks.
    ImportChoice choice_;
    QComboBox* encodingBox_ = nullptr;
    QComboBox* separatorBox_ = nullptr;
    QComboBox* sheetBox_ = nullptr;
    QTableWidget* table_;
    QLabel* note_;
};

}  // namespace

bool importableColumn(const TableSession& grid, int column) {
    const GridColumn& target = grid.schema().column(column);
    // The ID column passes whatever its kind.
    return column == grid.schema().idColumn() || takesTypedValues(target) ||
           target.kind == GridKind::Edit1;
}

// Gives one entry per title, in file order. The first fitting grid column wins, so " name " finds
// "Name"; two equal titles both get the same column.
std::vector<int> matchColumns(const TableSession& grid, const QStringList& titles) {
    std::vector<int> mapping;
    for (const QString& title : titles) {
        int match = -1;
        for (int column = 0; column < grid.schema().colCount && match < 0; ++column) {
            if (importableColumn(grid, column) && grid.schema().column(column).ColName.compare(
                                                      title.trimmed(), Qt::CaseInsensitive) == 0)
                match = column;
        }
        mapping.push_back(match);
    }
    return mapping;
}

ImportPreview csvPreview(const QByteArray& bytes, bool complete, const ImportChoice& choice) {
    ImportPreview preview;
    // Converted up front, so the reader deals with UTF-8 alone.
    const QByteArray utf8 = csvAsUtf8(bytes, choice.encoding);
    CsvReader reader(utf8, choice.separator, complete);
    while (preview.records.size() < static_cast<std::size_t>(kPreviewLines)) {
        std::optional<CsvRecord> record = reader.next();
        if (!record) break;
        preview.records.push_back(std::move(*record));
    }
    // A fault is noted even beside lines already read. A cut is noted only when not even the first
    // line came through; otherwise the lines shown are enough.
    if (!reader.fault().isEmpty()) {
        preview.note = reader.fault();
    } else if (reader.cut() && preview.records.empty()) {
        preview.note = QStringLiteral(
                           "Die erste Zeile ist länger als der gelesene Anfang der "
                           "Datei (%1 KB); sie wird beim Import geprüft.")
                           .arg(kImportPreviewBytes / 1024);
    }
    return preview;
}

ImportChoice proposeImport(const TableSession& grid, const QByteArray& bytes, bool complete) {
    ImportChoice choice;
    choice.encoding = detectCsvEncoding(bytes);
    const QByteArray utf8 = csvAsUtf8(bytes, choice.encoding);
    // The separator of the first line, as far as it was read.
    qsizetype end = utf8.indexOf('\n');
    // Without a line break, all that was read counts as the first line. The search runs on the
    // converted text, where a break is a single byte even if the file was UTF-16.
    if (end < 0) end = utf8.size();
    choice.separator = detectCsvSeparator(QString::fromUtf8(utf8.left(end)));
    CsvReader reader(utf8, choice.separator, complete);
    const std::optional<CsvRecord> first = reader.next();
    // With no readable first line the mapping is empty, and fill() matches again if its preview
    // has titles.
    choice.mapping = matchColumns(grid, first ? first->fields : QStringList());
    return choice;
}

std::optional<ImportChoice> askImportChoice(const TableSession& grid, const QByteArray& bytes,
                                            const ImportChoice& proposed, bool complete) {
    if (choiceHandler()) return choiceHandler()(bytes, proposed);
    ImportDialog dialog(grid,
                        [&bytes, complete](const ImportChoice& choice) {
                            // Captured by reference, which holds because the dialog runs and ends
                            // within this call.
                            return csvPreview(bytes, complete, choice);
                        },
                        proposed, {});
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.choice();
}

std::optional<ImportChoice> askWorkbookChoice(
    const TableSession& grid, const QStringList& sheets,
    const std::function<ImportPreview(int sheet)>& preview, const ImportChoice& proposed) {
    // The handler sees neither the sheet names nor the preview function.
    if (choiceHandler()) return choiceHandler()(QByteArray(), proposed);
    // Only the sheet reaches the preview; encoding and separator come back as proposed. The sheet
    // list must not be empty, or the dialog would offer the CSV boxes instead.
    ImportDialog dialog(
        grid, [&preview](const ImportChoice& choice) { return preview(choice.sheet); }, proposed,
        sheets);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.choice();
}

// Stays in force for later questions until another handler, or an empty one, is set.
void setImportChoiceHandler(ImportChoiceHandler handler) { choiceHandler() = std::move(handler); }

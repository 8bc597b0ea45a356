#include "app/import_run.h"

#include <QElapsedTimer>
#include <QProgressDialog>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <map>

#include "app/change_writing.h"
#include "app/error_reports.h"
#include "app/event_loop.h"
#include "app/sort_commands.h"
#include "app/table_loading.h"
#include "dialogs/import_dialog.h"
#include "editing/number_entries.h"
#include "editing/typed_value.h"
#include "formats/dates.h"
#include "platform/desktop/user_dialogs.h"
#include "table/ordered_work.h"
#include "table/table_session.h"

namespace {

// A progress bar over the window for the passes through a file: it shows after half a second,
// is brought up to date about twenty times a second (each time the window paints and answers),
// and a cancel is seen at the next report.
class ImportProgress {
  public:
    ImportProgress(QWidget* window, const QString& text)
        : dialog_(text, QStringLiteral("Abbrechen"), 0, 1000, window) {
        dialog_.setWindowTitle(QStringLiteral("Bitte warten"));
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setMinimumDuration(500);
        dialog_.setValue(0);
        timer_.start();
    }
    bool report(qint64 done, qint64 total) {
        if (timer_.elapsed() < 50) return !dialog_.wasCanceled();
        timer_.restart();
        dialog_.setValue(total > 0 ? static_cast<int>(done * 1000 / total) : 0);
        return !dialog_.wasCanceled();
    }
    ImportProgressReport reporter() {
        return [this](qint64 done, qint64 total) { return report(done, total); };
    }

  private:
    QProgressDialog dialog_;
    QElapsedTimer timer_;
};

// A line without any value (a spreadsheet's empty row, a line of separators) adds nothing.
bool blankLine(const CsvRecord& line) {
    return std::all_of(line.fields.begin(), line.fields.end(), [](const QString& field) {
        return std::all_of(field.begin(), field.end(), [](QChar c) { return c.isSpace(); });
    });
}

// Asks the progress report only every so many lines: a line costs microseconds.
constexpr qint64 kLinesPerReport = 256;

QString columnNumbers(const std::vector<int>& columns) {
    QStringList numbers;
    for (const int k : columns)
        numbers << QString::number(k + 1);
    return numbers.join(QStringLiteral(", "));
}

// Whether a date text is the form this program shows the day in.
bool shownAs(const QString& field, qint64 day) {
    char shown[kDateCharsCapacity];
    const int size = dateToChars(day, shown);
    if (size != field.size()) return false;
    for (int k = 0; k < size; ++k) {
        if (field[k] != QLatin1Char(shown[k])) return false;
    }
    return true;
}

// An ID of digits alone, as most files give it; none for any other form.
std::optional<qint64> plainKey(const QString& field) {
    const qsizetype first = field.startsWith(u'-') ? 1 : 0;
    if (field.size() == first || field.size() - first > 18) return std::nullopt;
    qint64 value = 0;
    for (qsizetype i = first; i < field.size(); ++i) {
        if (field[i] < u'0' || field[i] > u'9') return std::nullopt;
        value = value * 10 + (field[i].unicode() - u'0');
    }
    return first == 1 ? -value : value;
}

}  // namespace

// What typing gives for the forms a file of many lines mostly holds, at a fraction of the cost:
// a plain whole number, a list entry, a text. None: the field takes the typed check.
std::optional<QString> ImportLineCheck::plainValue(int k, const QString& field) const {
    const GridColumn& column = columns_[static_cast<std::size_t>(k)];
    switch (column.kind) {
        case GridKind::Integer: {
            qsizetype i = field.startsWith(QLatin1Char('-')) ? 1 : 0;
            if (i == field.size()) return std::nullopt;
            for (; i < field.size(); ++i) {
                if (field[i] < u'0' || field[i] > u'9') return std::nullopt;
            }
            return field;
        }
        case GridKind::Float: {
            // A decimal of at most 15 digits without a leading or trailing zero is the shortest
            // text of its value: typing gives it back as it stands.
            qsizetype i = field.startsWith(QLatin1Char('-')) ? 1 : 0;
            const qsizetype start = i;
            int digits = 0;
            bool nonZero = false;
            while (i < field.size() && field[i] >= u'0' && field[i] <= u'9') {
                nonZero = nonZero || field[i] != u'0';
                ++i;
                ++digits;
            }
            const qsizetype whole = i - start;
            if (whole == 0 || (whole > 1 && field[start] == u'0')) return std::nullopt;
            if (i < field.size()) {
                if (field[i] != u',' || i + 1 == field.size() || field.back() == u'0')
                    return std::nullopt;
                for (++i; i < field.size(); ++i) {
                    if (field[i] < u'0' || field[i] > u'9') return std::nullopt;
                    nonZero = nonZero || field[i] != u'0';
                    ++digits;
                }
            }
            if (digits > 15 || (start == 1 && !nonZero)) return std::nullopt;
            return field;
        }
        case GridKind::String:
        case GridKind::Url:
        case GridKind::Edit:
            // As a text with a line break, which a file this program wrote may hold.
            return field;
        case GridKind::Enum:
        case GridKind::Boolean:
            for (const QString& item : lists_[static_cast<std::size_t>(k)]) {
                // Case folds unit by unit: texts of other lengths never match.
                if (item.size() == field.size() && item.compare(field, Qt::CaseInsensitive) == 0)
                    return item;
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

ImportLineCheck::ImportLineCheck(const TableSession& grid) : idColumn_(grid.schema().idColumn()) {
    wholeKey_ = !grid.schema().hasIdColumn() ||
                grid.schema().column(grid.schema().idColumn()).kind == GridKind::Integer;
    for (int k = 0; k < grid.schema().colCount; ++k) {
        columns_.push_back(grid.schema().column(k));
        const GridColumn& column = columns_.back();
        lists_.push_back(column.kind == GridKind::Boolean
                             ? QStringList{QStringLiteral("JA"), QStringLiteral("NEIN")}
                         : column.kind == GridKind::Enum ? enumItems(column.TypeParam)
                                                         : QStringList());
    }
}

std::optional<ImportedRecord> checkImportLine(const TableSession& grid, const CsvRecord& line,
                                              const std::vector<int>& mapping,
                                              QStringList& problems) {
    return ImportLineCheck(grid).check(line, mapping, problems);
}

std::optional<ImportedRecord> ImportLineCheck::check(const CsvRecord& line,
                                                     const std::vector<int>& mapping,
                                                     QStringList& problems) const {
    ImportedRecord record{line.line, std::nullopt, {}, -1};
    record.texts.reserve(mapping.size());
    bool refused = false;
    for (std::size_t k = 0; k < mapping.size() && k < static_cast<std::size_t>(line.fields.size());
         ++k) {
        const int column = mapping[k];
        if (column < 0) continue;
        const GridColumn& target = columns_[static_cast<std::size_t>(column)];
        const QString& field = line.fields.at(static_cast<qsizetype>(k));
        const auto refuse = [&](const QString& reason) {
            problems << QStringLiteral("Zeile %1, Spalte '%2': %3")
                            .arg(line.line)
                            .arg(target.ColName, reason);
            refused = true;
        };
        if (column == idColumn_ && !wholeKey_) {
            if (!field.isEmpty()) record.key = RecordKey::fromText(field.toUtf8());
            continue;
        }
        if (column == idColumn_) {
            if (std::optional<qint64> plain = plainKey(field)) {
                record.key = RecordKey::fromInteger(*plain);
                continue;
            }
            if (field.trimmed().isEmpty()) continue;
            const std::optional<QString> id = pastedInteger(field);
            bool fits = false;
            const qint64 value = id ? id->toLongLong(&fits) : 0;
            if (!fits) {
                refuse(QStringLiteral("'%1' ist keine ganze Zahl").arg(field));
                continue;
            }
            record.key = RecordKey::fromInteger(value);
            continue;
        }
        if (target.kind == GridKind::Edit1) {
            record.texts.emplace_back(column, field);
            continue;
        }
        // A date in the form this program shows it (as its own export writes it) is taken as it
        // stands: typing would give the same text, at many times the cost for a large file.
        if (target.kind == GridKind::Date && !target.dateForm.hasTime() && field.size() == 10) {
            const qint64 day = textToDate(field);
            if (day != kNoDate && shownAs(field, day)) {
                record.texts.emplace_back(column, field);
                continue;
            }
        }
        if (std::optional<QString> plain = plainValue(column, field)) {
            record.texts.emplace_back(column, std::move(*plain));
            continue;
        }
        TypedValue value = shownOrTypedValue(target, field);
        if (!value.value) {
            refuse(value.reason);
            continue;
        }
        record.texts.emplace_back(column, std::move(*value.value));
    }
    if (refused) return std::nullopt;
    return record;
}

QStringList mappingProblems(const TableSession& grid, const QStringList& titles,
                            const std::vector<int>& mapping) {
    QStringList problems;
    std::map<int, std::vector<int>> sources;
    for (std::size_t k = 0; k < mapping.size(); ++k) {
        if (mapping[k] >= 0) sources[mapping[k]].push_back(static_cast<int>(k));
    }
    for (const auto& [column, fileColumns] : sources) {
        if (fileColumns.size() < 2) continue;
        QStringList names;
        for (const int k : fileColumns)
            names << QLatin1Char('\'') + titles.value(k) + QLatin1Char('\'');
        problems << QStringLiteral(
                        "Die Spalten %1 der Datei (%2) gehen alle nach '%3'; nur eine "
                        "darf es.")
                        .arg(columnNumbers(fileColumns), names.join(QStringLiteral(", ")),
                             grid.schema().column(column).ColName);
    }
    const bool anyValue = std::any_of(sources.begin(), sources.end(), [&](const auto& source) {
        return source.first != grid.schema().idColumn();
    });
    if (!anyValue) {
        QStringList names;
        for (int column = 0; column < grid.schema().colCount && names.size() < 4; ++column) {
            if (importableColumn(grid, column)) names << grid.schema().column(column).ColName;
        }
        problems << QStringLiteral(
                        "Keine Spalte der Datei passt zu einer Spalte der Tabelle: die "
                        "erste Zeile muss deren Namen tragen (%1 …).")
                        .arg(names.join(QStringLiteral(", ")));
    }
    return problems;
}

namespace {

// Lines read here for a part when the source cannot be cut (a workbook).
constexpr std::size_t kLinesPerPart = 1024;
// Parts in work at once for each thread, and how long the window waits for one at most before it
// answers again.
constexpr std::size_t kPartsPerThread = 2;
constexpr std::chrono::milliseconds kPartWait{50};

// A part of the file and what its check found, in the order of its lines.
struct CheckedPart {
    std::unique_ptr<RecordSource> source;  // the part, to be read by the thread that checks it
    std::vector<CsvRecord> lines;          // or its lines, read already
    qint64 position = 0;                   // how far the file is read once the part is taken

    std::vector<std::pair<int, QString>> refusals;      // by line
    std::vector<std::pair<qint64, int>> keys;           // each ID given with its line
    std::vector<std::pair<std::string, int>> textKeys;  // each key given as a text, with its line
    // The lines taken: those that add a record as their values; those whose ID the table holds as
    // their texts, sorted against the table afterwards.
    ImportedRecords records{ImportedRecords::kBlockBytes / 8};
    bool onlyInserts = true;
    QString fault;
};

class PartCheck {
  public:
    PartCheck(const TableSession& grid, const std::vector<int>& mapping, const ImportSorter& known)
        : check_(grid), values_(grid), mapping_(mapping), known_(known) {}

    void run(CheckedPart& part, const std::atomic<bool>& stopping) const {
        QStringList refusals;
        const auto take = [&](const CsvRecord& line) {
            if (blankLine(line)) return;
            refusals.clear();
            const std::optional<ImportedRecord> record = check_.check(line, mapping_, refusals);
            for (QString& text : refusals)
                part.refusals.emplace_back(line.line, std::move(text));
            if (!record) return;
            if (record->key) {
                if (record->key->type == RecordKey::Type::Integer)
                    part.keys.emplace_back(record->key->integer, record->line);
                else
                    part.textKeys.emplace_back(record->key->bytes.toStdString(), record->line);
                if (known_.knownRow(*record->key) >= 0) {
                    part.records.add(*record, ImportAction::Update);
                    part.onlyInserts = false;
                    return;
                }
            }
            part.records.addInsert(*record, values_);
        };
        if (part.source) {
            while (!stopping) {
                const std::optional<CsvRecord> line = part.source->next();
                if (!line) break;
                take(*line);
            }
            part.fault = part.source->fault();
            part.source.reset();
        }
        for (const CsvRecord& line : part.lines) {
            if (stopping) break;
            take(line);
        }
        part.lines.clear();
    }

  private:
    ImportLineCheck check_;
    ImportValues values_;
    const std::vector<int>& mapping_;
    const ImportSorter& known_;
};

}  // namespace

ImportCount countImport(Database* db, const TableSession& grid, RecordSource& source,
                        std::vector<int> mapping, const ImportProgressReport& progress,
                        qint64 partBytes) {
    ImportCount count;
    const auto problem = [&count](const QString& text) {
        if (count.problems.size() < kReportedImportProblems) count.problems << text;
        ++count.problemCount;
    };
    const std::optional<CsvRecord> titles = source.next();
    if (!titles) {
        problem(source.fault().isEmpty() ? QStringLiteral("Die Datei enthält keine Zeile.")
                                         : source.fault());
        return count;
    }
    if (mapping.size() != static_cast<std::size_t>(titles->fields.size()))
        mapping = matchColumns(grid, titles->fields);
    for (const QString& text : mappingProblems(grid, titles->fields, mapping))
        problem(text);
    count.mapping = mapping;
    if (count.problemCount > 0) return count;

    ImportSorter sorter(db, grid);
    // The threads ask the index of the table's keys; it is made here, before them.
    if (std::find(mapping.begin(), mapping.end(), grid.schema().idColumn()) != mapping.end())
        sorter.index();
    const PartCheck check(grid, mapping, sorter);
    std::atomic<bool> stopping = false;
    OrderedWork<CheckedPart> work([&](CheckedPart& part) { check.run(part, stopping); });
    const std::size_t partsAtOnce = kPartsPerThread * static_cast<std::size_t>(work.threads()) + 1;

    // Each ID with its line, to find one given twice once all are read.
    std::vector<std::pair<qint64, int>> keys;
    std::vector<std::pair<std::string, int>> textKeys;
    // The parts' findings in the order of their lines: a line's refusals, or what it does. Once a
    // problem is found the lines are still checked, but no longer kept.
    const auto merge = [&](CheckedPart& part) {
        keys.insert(keys.end(), part.keys.begin(), part.keys.end());
        textKeys.insert(textKeys.end(), part.textKeys.begin(), part.textKeys.end());
        if (count.problemCount == 0 && part.refusals.empty() && part.onlyInserts) {
            count.inserts += static_cast<qint64>(part.records.size());
            count.records.adopt(std::move(part.records));
            return;
        }
        // The lines of records the table holds are compared with what the file holds, each part
        // under one read lock instead of one for each record.
        std::optional<ReadSnapshot> reading;
        if (db && !part.onlyInserts && count.problemCount == 0) reading.emplace(*db);
        std::size_t refusal = 0;
        const auto refusalsBefore = [&](int line) {
            for (; refusal < part.refusals.size() && part.refusals[refusal].first < line; ++refusal)
                problem(part.refusals[refusal].second);
        };
        for (std::size_t n = 0; n < part.records.size(); ++n) {
            refusalsBefore(part.records.line(n));
            if (count.problemCount > 0) continue;
            if (part.records.action(n) == ImportAction::Insert) {
                ++count.inserts;
                count.records.copy(part.records, n);
                continue;
            }
            ImportedRecord record = part.records.record(n);
            const ImportAction action = sorter.sort(record);
            if (action == ImportAction::Same) continue;
            ++(action == ImportAction::Insert ? count.inserts : count.updates);
            count.records.add(record, action);
        }
        refusalsBefore(INT_MAX);
    };

    bool read = false;  // the source gave its last line
    qint64 merged = source.position();
    QString fault;
    for (;;) {
        while (!read && work.pending() < partsAtOnce) {
            auto part = std::make_unique<CheckedPart>();
            part->source = source.takePart(partBytes);
            while (!part->source && part->lines.size() < kLinesPerPart) {
                std::optional<CsvRecord> line = source.next();
                if (!line) {
                    read = true;
                    break;
                }
                part->lines.push_back(std::move(*line));
            }
            part->position = source.position();
            if (part->source || !part->lines.empty()) work.give(std::move(part));
        }
        if (work.pending() == 0) break;
        std::unique_ptr<CheckedPart> part = work.takeOldest(kPartWait);
        if (part) {
            merge(*part);
            merged = part->position;
        }
        if (progress && !progress(merged, source.size())) {
            stopping = true;
            count.cancelled = true;
            return count;
        }
        if (part && !part->fault.isEmpty()) {
            // Reading ends at the first fault of the file's form: what comes after is not read.
            fault = part->fault;
            break;
        }
    }
    stopping = true;
    if (fault.isEmpty()) fault = source.fault();
    if (!fault.isEmpty()) problem(fault);
    // By key, and of one key by line.
    std::vector<std::pair<int, QString>> twice;
    const auto findTwice = [&twice](auto& given, const auto& named) {
        std::sort(given.begin(), given.end());
        for (std::size_t n = 1; n < given.size(); ++n) {
            if (given[n].first != given[n - 1].first) continue;
            std::size_t first = n - 1;
            while (first > 0 && given[first - 1].first == given[n].first)
                --first;
            twice.emplace_back(given[n].second,
                               QStringLiteral("Zeile %1: %2 steht schon in Zeile %3")
                                   .arg(given[n].second)
                                   .arg(named(given[n].first))
                                   .arg(given[first].second));
        }
    };
    findTwice(keys, [](qint64 id) { return QStringLiteral("ID %1").arg(id); });
    const QString keyName = grid.schema().hasIdColumn()
                                ? grid.schema().column(grid.schema().idColumn()).ColName
                                : QString();
    findTwice(textKeys, [&keyName](const std::string& key) {
        return keyName + QStringLiteral(" '") + QString::fromStdString(key) + QLatin1Char('\'');
    });
    std::sort(twice.begin(), twice.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [line, text] : twice)
        problem(text);
    return count;
}

std::optional<DbError> writeImportedRecords(Database* db, TableSession& grid,
                                            const ImportedRecords& records, bool& cancelled,
                                            const ImportProgressReport& progress) {
    cancelled = false;
    ImportWriter writer(db, grid);
    if (writer.error()) return writer.error();
    writer.reserve(records.size());
    ImportSorter rows(db, grid);
    ImportedInsert insert;
    const qint64 total = static_cast<qint64>(records.size());
    for (std::size_t n = 0; n < records.size(); ++n) {
        if ((n + 1) % kLinesPerReport == 0 && progress &&
            !progress(static_cast<qint64>(n), total)) {
            cancelled = true;
            return std::nullopt;
        }
        std::optional<DbError> error;
        if (records.action(n) == ImportAction::Insert) {
            records.insert(n, insert);
            error = writer.insert(insert);
        } else {
            ImportedRecord record = records.record(n);
            // Found again by its key: the row the check saw may have moved.
            record.row = rows.rowOf(*record.key);
            error = writer.update(record);
        }
        if (error) return error;
    }
    return writer.commit();
}

void runImport(EventLoopState& state, std::unique_ptr<RecordSource> source,
               const std::vector<int>& mapping) {
    TableSession& grid = state.grid;
    Database* db = state.database.db.get();
    ImportCount count;
    {
        ImportProgress progress(state.view.window, QStringLiteral("Prüfe die Datei …"));
        count = countImport(db, grid, *source, mapping, progress.reporter());
    }
    source.reset();
    if (count.cancelled) return;
    if (count.problemCount > 0) {
        QStringList shown = count.problems;
        if (count.problemCount > count.problems.size()) shown << QStringLiteral("…");
        showMessage(
            QStringLiteral("Import abgelehnt"),
            QStringLiteral("%1 Fehler; nichts wurde geändert.\n\n").arg(count.problemCount) +
                shown.join(QLatin1Char('\n')));
        return;
    }
    if (count.inserts == 0 && count.updates == 0) {
        showMessage(QStringLiteral("Importieren"),
                    QStringLiteral("Die Datei bringt nichts Neues: alle Werte stehen schon so in "
                                   "der Tabelle."));
        return;
    }
    // What the user changed is written first: the import and its undo start from the file.
    writeChanges(state);
    const QString question = QStringLiteral("%1 neue Datensätze, %2 geänderte – importieren?")
                                 .arg(count.inserts)
                                 .arg(count.updates);
    if (askQuestion(QStringLiteral("Importieren"), question, false, Answer::Yes) != Answer::Yes)
        return;
    bool cancelled = false;
    std::optional<DbError> failed;
    {
        ImportProgress progress(
            state.view.window,
            QStringLiteral("Importiere %1 Datensätze …").arg(count.inserts + count.updates));
        failed = writeImportedRecords(db, grid, count.records, cancelled, progress.reporter());
    }
    if (cancelled) {
        showMessage(QStringLiteral("Import abgebrochen"),
                    QStringLiteral("Der Import wurde abgebrochen; nichts wurde geändert."));
        return;
    }
    if (failed) {
        reportDbError(QStringLiteral("Import gescheitert, nichts wurde geändert"), *failed);
        return;
    }
    reloadAllRows(state);
}

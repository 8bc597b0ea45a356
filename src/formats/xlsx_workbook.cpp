/*
 * Reads the sheets of a zipped XML workbook as import records, unpacking and parsing as it goes.
 * Opening a workbook follows the relationship parts from the root to the workbook part, and from
 * there to its sheets, shared texts and styles, and keeps what it learns in Parts. Each rows()
 * call then hands out a SheetRows with its own stream on one sheet, which turns cells into text
 * with the help of the date styles, day count and shared texts in Parts. The workbook owns that
 * state and its sources only refer to it, so it must outlive them.
 */
#include "formats/xlsx_workbook.h"

#include <zip.h>

#include <QDate>
#include <QFile>
#include <QIODevice>
#include <QLocale>
#include <QXmlStreamReader>
#include <cmath>
#include <map>
#include <optional>

#include "formats/dates.h"
#include "formats/german_numbers.h"

namespace {

// The limits of a CSV line hold for a row too.
constexpr int kMaxFields = 1000;
constexpr qsizetype kMaxRowCharacters = qsizetype{4} << 20;
// Beyond this many characters of shared texts a workbook holds no list a person keeps.
constexpr qsizetype kMaxSharedCharacters = qsizetype{128} << 20;

// A sheet's relationship id is looked up by this namespace, so the prefix the file uses for it
// does not matter.
const QString kRelationships =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// One part of the zip, read as a stream.
class ZipPart : public QIODevice {
  public:
    ZipPart(zip_t* archive, const QString& name) {
        const QByteArray utf8 = name.toUtf8();
        zip_stat_t stat;
        zip_stat_init(&stat);
        // Without such a part the device stays closed and found() is false.
        if (zip_stat(archive, utf8.constData(), 0, &stat) != 0) return;
        if (stat.valid & ZIP_STAT_SIZE) size_ = static_cast<qint64>(stat.size);
        file_ = zip_fopen(archive, utf8.constData(), 0);
        if (file_) open(QIODevice::ReadOnly);
    }
    ~ZipPart() override {
        if (file_) zip_fclose(file_);
    }
    bool found() const { return file_ != nullptr; }
    bool isSequential() const override { return true; }
    qint64 partSize() const { return size_; }
    qint64 done() const { return done_; }

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const zip_int64_t read = zip_fread(file_, data, static_cast<zip_uint64_t>(maxSize));
        if (read < 0) {
            setErrorString(QString::fromUtf8(zip_file_strerror(file_)));
            return -1;
        }
        // Counts unpacked bytes, the same measure as size_, so that done() against partSize()
        // gives the progress.
        done_ += read;
        return read;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    zip_file_t* file_ = nullptr;
    qint64 size_ = 0;
    qint64 done_ = 0;
};

// A missing part and an empty one both give an empty array; the XML loops over it then end with
// nothing found.
QByteArray readPart(zip_t* archive, const QString& name) {
    ZipPart part(archive, name);
    return part.found() ? part.readAll() : QByteArray();
}

// A part's path from a relationship's target, seen from the folder of the part that names it.
QString resolvedTarget(const QString& folder, const QString& target) {
    if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
    QStringList parts = folder.isEmpty() ? QStringList() : folder.split(QLatin1Char('/'));
    for (const QString& step : target.split(QLatin1Char('/'))) {
        // From folder "xl", "../media/a.png" becomes "media/a.png"; a ".." beyond the root is
        // dropped.
        if (step == QLatin1String("..")) {
            if (!parts.isEmpty()) parts.removeLast();
        } else if (step != QLatin1String(".") && !step.isEmpty()) {
            parts << step;
        }
    }
    return parts.join(QLatin1Char('/'));
}

QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// The relationships of a part: id to (type, resolved target).
std::map<QString, std::pair<QString, QString>> relationships(zip_t* archive, const QString& part) {
    std::map<QString, std::pair<QString, QString>> found;
    // The relationships of xl/workbook.xml stand in xl/_rels/workbook.xml.rels; an empty part name
    // means the whole zip and gives _rels/.rels.
    const QString folder = folderOf(part);
    const QString name = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    QXmlStreamReader xml(
        readPart(archive, (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) +
                              QStringLiteral("_rels/") + name + QStringLiteral(".rels")));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
            const QXmlStreamAttributes a = xml.attributes();
            found[a.value(QLatin1String("Id")).toString()] = {
                a.value(QLatin1String("Type")).toString(),
                resolvedTarget(folder, a.value(QLatin1String("Target")).toString())};
        }
    }
    return found;
}

// Only the end of the type is compared, since the URI before it can vary. When several match, the
// first id in string order wins.
QString targetOfType(const std::map<QString, std::pair<QString, QString>>& relations,
                     QLatin1String typeEnd) {
    for (const auto& [id, relation] : relations) {
        if (relation.first.endsWith(typeEnd)) return relation.second;
    }
    return {};
}

// Whether a number format shows a date: the built-in date formats, or a format of its own with a
// day, month or year in it (texts in quotes, escaped characters and [colors] left out; m beside
// h or s is minutes).
bool isDateFormat(int id, const QString& code) {
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return true;
    if (code.isEmpty()) return false;
    // What is left of the code decides. "dd.mm.yyyy" has a d; "mmm" is a month, as it has no h or
    // s; "mm:ss" is minutes; "[Red]0.00" loses its bracket, so the d of the colour does not count.
    QString plain;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = code.indexOf(QLatin1Char(']'), i);
            if (end < 0) break;
            i = end;
        } else {
            plain += c.toLower();
        }
    }
    if (plain.contains(QLatin1Char('d')) || plain.contains(QLatin1Char('y'))) return true;
    return plain.contains(QLatin1Char('m')) && !plain.contains(QLatin1Char('h')) &&
           !plain.contains(QLatin1Char('s'));
}

// The text of a shared or inline string: its <t> parts, without phonetic runs.
QString stringItem(QXmlStreamReader& xml) {
    QString text;
    const QStringView end = xml.name();
    // name() is a view into the reader that does not outlast the next readNext(), so it is copied.
    // The caller comes in on a start tag and gets the reader back on the matching end tag.
    const QString endName = end.toString();
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // Phonetic runs carry t elements too; the depth count keeps their text out, while
            // formatted runs such as "Ab" and "c" join to "Abc".
            if (xml.name() == QLatin1String("rPh")) ++phonetic;
            if (xml.name() == QLatin1String("t") && phonetic == 0)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh")) --phonetic;
            if (xml.name() == endName) break;
        }
    }
    return text;
}

// Below 2^53 (9007199254740992) a double holds every whole number exactly, and the cast to 64 bits
// cannot overflow. So 1234.0 gives "1234" and 129.9 gives "129,9".
QString numberText(double value) {
    // Whole numbers as integers: an ID or a count reads back as typed.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9007199254740992.0)
        return QString::number(static_cast<qint64>(value));
    return formatGermanDecimal(value);
}

// A day of a sheet's serial count (from 30.12.1899, or from 1.1.1904), its time left out.
QString serialDate(double serial, bool from1904) {
    // The range is checked before the cast below, which is undefined for a double that does not
    // fit 64 bits; outside the range the number itself is shown.
    if (!std::isfinite(serial) || serial < -700000 || serial > 3000000) return numberText(serial);
    // 45292.75 counted from 30.12.1899 is 18:00 on 01.01.2024 and gives "01.01.2024". Rounding
    // goes down, not towards zero, so that -0.5 falls on the day before the start.
    const QDate day = QDate(from1904 ? 1904 : 1899, from1904 ? 1 : 12, from1904 ? 1 : 30)
                          .addDays(static_cast<qint64>(std::floor(serial)));
    return day.isValid() ? day.toString(QStringLiteral("dd.MM.yyyy")) : numberText(serial);
}

}  // namespace

// What the row sources of a workbook share. sheets runs parallel to sheetNames_, dateStyles is
// indexed by a cell's style number, and shared grows with the lookups of any source.
struct XlsxWorkbook::Parts {
    zip_t* archive = nullptr;
    std::vector<QString> sheets;
    QString sharedStrings;
    std::vector<bool> dateStyles;
    bool from1904 = false;

    // The shared texts, read from their part as far as a row needs them.
    std::optional<ZipPart> sharedPart;
    std::optional<QXmlStreamReader> sharedXml;
    QStringList shared;
    qsizetype sharedCharacters = 0;
    bool sharedDone = false;

    // The reader points at the part, and the part is a file inside the archive, so they go in this
    // order before zip_close(). Left to the members' own destructors, they would go after the
    // archive was closed.
    ~Parts() {
        sharedXml.reset();
        sharedPart.reset();
        if (archive) zip_close(archive);
    }

    // The shared text of an index; none when the workbook has none of that index.
    const QString* sharedText(qsizetype index, QString& fault) {
        // The first lookup opens the part, so a workbook whose cells use no shared texts never
        // reads it. A missing part ends the list at once.
        if (!sharedPart && !sharedDone) {
            sharedPart.emplace(archive, sharedStrings);
            if (!sharedPart->found()) {
                sharedDone = true;
            } else {
                sharedXml.emplace(&*sharedPart);
            }
        }
        // With 3 texts held, index 5 reads on until 6 are held or the part ends; a later index 2
        // is answered from the list. A negative index reads nothing.
        while (index >= shared.size() && !sharedDone) {
            QXmlStreamReader& xml = *sharedXml;
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
                shared << stringItem(xml);
                sharedCharacters += shared.back().size();
                if (sharedCharacters > kMaxSharedCharacters) {
                    fault =
                        QStringLiteral("Die Arbeitsmappe hält mehr Text, als ein Import liest.");
                    return nullptr;
                }
            }
            // atEnd() is true after an error too, so errors are checked first; otherwise damage
            // would pass for the end of the list.
            if (xml.hasError()) {
                fault = QStringLiteral("Die Texte der Arbeitsmappe sind beschädigt: ") +
                        xml.errorString();
                return nullptr;
            }
            if (xml.atEnd()) sharedDone = true;
        }
        // The list may move its texts when it grows, so the caller copies at once. Null with an
        // empty fault means an unknown index, for which the caller words the message.
        return index >= 0 && index < shared.size() ? &shared[index] : nullptr;
    }
};

namespace {

// The rows of one sheet, read as a stream.
class SheetRows : public RecordSource {
  public:
    SheetRows(XlsxWorkbook::Parts& parts, const QString& sheet)
        : parts_(parts), part_(parts.archive, sheet), xml_(&part_) {
        if (!part_.found()) fault_ = QStringLiteral("Das Tabellenblatt fehlt in der Datei.");
    }

    std::optional<CsvRecord> next() override {
        // A fault is final: once fault_ is set, further calls give none.
        while (fault_.isEmpty() && !xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isStartElement() && xml_.name() == QLatin1String("row")) {
                std::optional<CsvRecord> row = readRow();
                if (!row) return std::nullopt;
                // Rows whose cells are all empty, such as merely formatted ones, are passed over;
                // the next record still carries its own row number.
                bool blank = true;
                for (const QString& field : row->fields)
                    blank = blank && field.isEmpty();
                if (!blank) return row;
            }
        }
        if (xml_.hasError() && fault_.isEmpty())
            fault_ = QStringLiteral("Zeile %1: das Tabellenblatt ist beschädigt (%2).")
                         .arg(line_)
                         .arg(xml_.errorString());
        return std::nullopt;
    }
    const QString& fault() const override { return fault_; }
    qint64 position() const override { return part_.done(); }
    // Taking the larger of the two keeps position() from passing size(), also when the archive
    // states no size.
    qint64 size() const override { return std::max(part_.partSize(), part_.done()); }

  private:
    std::optional<CsvRecord> readRow() {
        bool ok = false;
        const int number = xml_.attributes().value(QLatin1String("r")).toInt(&ok);
        // A row without a number follows the one before: after 7 comes 8. It is set before the
        // cells are read because their fault messages name it.
        line_ = ok ? number : line_ + 1;
        CsvRecord record{line_, {}};
        int column = -1;
        qsizetype characters = 0;
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isEndElement() && xml_.name() == QLatin1String("row")) return record;
            if (!xml_.isStartElement() || xml_.name() != QLatin1String("c")) continue;
            const QXmlStreamAttributes a = xml_.attributes();
            const int at = columnOf(a.value(QLatin1String("r")));
            // A cell without a usable reference stands right of the one before; starting from -1,
            // the first lands in column 0.
            column = at >= 0 ? at : column + 1;
            // Columns count from 0, so 999 is the last one taken. The check comes before the
            // padding below, so that a single cell far to the right cannot fill the row with
            // thousands of empty fields.
            if (column >= kMaxFields) {
                fault_ = QStringLiteral(
                             "Zeile %1: mehr als %2 Spalten; so breite Tabellen "
                             "werden nicht gelesen.")
                             .arg(line_)
                             .arg(QLocale(QLocale::German).toString(kMaxFields));
                return std::nullopt;
            }
            const QString type = a.value(QLatin1String("t")).toString();
            const int style = a.value(QLatin1String("s")).toInt();
            std::optional<QString> text = cellText(type, style, column);
            if (!text) return std::nullopt;
            characters += text->size();
            if (characters > kMaxRowCharacters) {
                fault_ = QStringLiteral(
                             "Zeile %1: länger als %2 Zeichen; so lange Zeilen werden "
                             "nicht gelesen.")
                             .arg(line_)
                             .arg(QLocale(QLocale::German).toString(kMaxRowCharacters));
                return std::nullopt;
            }
            // Sheets may leave out empty cells: A1 followed by D1 gives one field, two empty ones
            // for B and C, then D's text. Nothing is padded after the last cell, so records can
            // differ in length.
            while (record.fields.size() < column)
                record.fields << QString();
            record.fields << *text;
        }
        return record;
    }

    // The cell the reader stands on, as the text a field holds.
    std::optional<QString> cellText(const QString& type, int style, int column) {
        // Value and inline text are gathered first, and the type decides afterwards which one
        // counts. The reader is left on the end tag of c, where readRow() goes on to the next
        // cell.
        QString value;
        QString inlineText;
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isEndElement() && xml_.name() == QLatin1String("c")) break;
            if (!xml_.isStartElement()) continue;
            if (xml_.name() == QLatin1String("v")) {
                value = xml_.readElementText();
            } else if (xml_.name() == QLatin1String("is")) {
                inlineText = stringItem(xml_);
            } else {
                xml_.skipCurrentElement();  // a formula: its value stands beside it
            }
        }
        if (type == QLatin1String("inlineStr")) return inlineText;
        if (type == QLatin1String("s")) {
            bool ok = false;
            const qsizetype index = value.toLongLong(&ok);
            const QString* text = ok ? parts_.sharedText(index, fault_) : nullptr;
            if (!text) {
                // A message from sharedText(), about damage or too much text, is more exact and is
                // kept.
                if (fault_.isEmpty())
                    fault_ = QStringLiteral(
                                 "Zeile %1, Spalte %2: ein Text, den die Arbeitsmappe "
                                 "nicht enthält.")
                                 .arg(line_)
                                 .arg(column + 1);
                return std::nullopt;
            }
            return *text;
        }
        if (type == QLatin1String("str") || type == QLatin1String("e")) return value;
        if (type == QLatin1String("b"))
            return value.trimmed() == QLatin1String("1") ? QStringLiteral("JA")
                                                         : QStringLiteral("NEIN");
        if (type == QLatin1String("d")) {
            // The first ten characters are the date: "2024-01-31T08:00:00" gives "31.01.2024".
            // What does not parse is kept as written.
            const QDate day = QDate::fromString(value.left(10), Qt::ISODate);
            return day.isValid() ? day.toString(QStringLiteral("dd.MM.yyyy")) : value;
        }
        if (value.isEmpty()) return QString();
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok) return value;
        // A cell that names no style has style 0; a style beyond the list counts as no date.
        const bool date = style >= 0 &&
                          static_cast<std::size_t>(style) < parts_.dateStyles.size() &&
                          parts_.dateStyles[static_cast<std::size_t>(style)];
        return date ? serialDate(number, parts_.from1904) : numberText(number);
    }

    // "C7" is column 2; -1 when the reference gives none.
    static int columnOf(QStringView reference) {
        // Letters are digits to base 26 with A as 1: "AB12" is 1 * 26 + 2 = 28, so column 27. A
        // sheet ends at 16384 (XFD); stopping there also keeps a long run of letters from
        // overflowing.
        int column = 0;
        qsizetype i = 0;
        for (; i < reference.size() && reference[i].isLetter(); ++i) {
            column = column * 26 + (reference[i].toUpper().unicode() - u'A' + 1);
            if (column > 16384) return -1;
        }
        return i == 0 ? -1 : column - 1;
    }

    XlsxWorkbook::Parts& parts_;
    ZipPart part_;
    QXmlStreamReader xml_;
    QString fault_;
    int line_ = 0;
};

}  // namespace

XlsxWorkbook::XlsxWorkbook(const QString& path) : parts_(std::make_unique<Parts>()) {
    int code = 0;
    parts_->archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!parts_->archive) {
        error_ = QStringLiteral("'%1' ist keine Arbeitsmappe (keine lesbare ZIP-Datei).").arg(path);
        return;
    }
    // The root relationships name the workbook part; where they do not, the usual path
    // xl/workbook.xml is tried.
    const QString workbook = targetOfType(relationships(parts_->archive, QStringLiteral("")),
                                          QLatin1String("/officeDocument"));
    const QByteArray book = readPart(
        parts_->archive, workbook.isEmpty() ? QStringLiteral("xl/workbook.xml") : workbook);
    if (book.isEmpty()) {
        error_ =
            QStringLiteral("'%1' ist keine Arbeitsmappe (sie enthält kein Arbeitsbuch).").arg(path);
        return;
    }
    const QString bookPart = workbook.isEmpty() ? QStringLiteral("xl/workbook.xml") : workbook;
    const auto relations = relationships(parts_->archive, bookPart);
    QXmlStreamReader xml(book);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("workbookPr")) {
            const QStringView date1904 = a.value(QLatin1String("date1904"));
            parts_->from1904 = date1904 == QLatin1String("1") || date1904 == QLatin1String("true");
        } else if (xml.name() == QLatin1String("sheet")) {
            const auto relation =
                relations.find(a.value(kRelationships, QLatin1String("id")).toString());
            // A sheet without a relationship is left out of both lists, so that one index means
            // the same sheet in sheetNames_ and sheets.
            if (relation == relations.end()) continue;
            sheetNames_ << a.value(QLatin1String("name")).toString();
            parts_->sheets.push_back(relation->second.second);
        }
    }
    if (xml.hasError() || sheetNames_.isEmpty()) {
        error_ = QStringLiteral("'%1' ist keine Arbeitsmappe, die sich lesen lässt (%2).")
                     .arg(path, xml.hasError() ? xml.errorString()
                                               : QStringLiteral("kein Tabellenblatt"));
        return;
    }
    parts_->sharedStrings = targetOfType(relations, QLatin1String("/sharedStrings"));

    // Which cell styles show dates.
    std::map<int, QString> formats;
    QXmlStreamReader styles(
        readPart(parts_->archive, targetOfType(relations, QLatin1String("/styles"))));
    // Other lists in the styles part hold xf elements too, but a cell's style number counts only
    // those in cellXfs.
    bool cellFormats = false;
    while (!styles.atEnd()) {
        styles.readNext();
        if (styles.isStartElement()) {
            const QXmlStreamAttributes a = styles.attributes();
            if (styles.name() == QLatin1String("numFmt")) {
                formats[a.value(QLatin1String("numFmtId")).toInt()] =
                    a.value(QLatin1String("formatCode")).toString();
            } else if (styles.name() == QLatin1String("cellXfs")) {
                cellFormats = true;
            } else if (cellFormats && styles.name() == QLatin1String("xf")) {
                const int id = a.value(QLatin1String("numFmtId")).toInt();
                const auto format = formats.find(id);
                // Each xf in cellXfs adds an entry, date or not, so that its position equals the
                // style number. A format without a code of its own is judged by its id alone.
                parts_->dateStyles.push_back(
                    isDateFormat(id, format == formats.end() ? QString() : format->second));
            }
        } else if (styles.isEndElement() && styles.name() == QLatin1String("cellXfs")) {
            cellFormats = false;
        }
    }
}

// Defined here, where Parts is complete, because unique_ptr needs the whole type to delete it.
XlsxWorkbook::~XlsxWorkbook() = default;

// Sheets count from 0 in the order of sheetNames(). The source reads from the open archive, so
// this is for a workbook whose error() is empty.
std::unique_ptr<RecordSource> XlsxWorkbook::rows(int sheet) {
    const QString part = sheet >= 0 && static_cast<std::size_t>(sheet) < parts_->sheets.size()
                             ? parts_->sheets[static_cast<std::size_t>(sheet)]
                             : QString();
    return std::make_unique<SheetRows>(*parts_, part);
}

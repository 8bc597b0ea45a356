// Builds the demo database "DemoDB4.sqlite3" with the table "Lager": either a hand-made inventory
// with pictures in every format the program shows, or (--rows N) a large generated one for
// benchmarks.

#include <sqlite3.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "lager_schema.h"
#include "picture_writers.h"

namespace {

constexpr const char* kDefaultFile = "DemoDB4.sqlite3";

constexpr const char* kInsert =
    "INSERT INTO Lager (ID, Abbildung, ausgemustert, Artikel, Bemerkung, ArtikelNr, Kaufdatum, "
    "Zustand, Bestand, Einzelpreis, Abverkauf, WWW_Infos) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";

// Parameter numbers of kInsert.
enum Column {
    kId = 1,
    kAbbildung,
    kAusgemustert,
    kArtikel,
    kBemerkung,
    kArtikelNr,
    kKaufdatum,
    kZustand,
    kBestand,
    kEinzelpreis,
    kAbverkauf,
    kWwwInfos
};

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Options {
    std::string file = kDefaultFile;
    std::optional<std::int64_t> rows;
    std::uint64_t seed = 1;
};

// ---------------------------------------------------------------------------------------------
// SQLite

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) !=
            SQLITE_OK) {
            throw Error(std::string("cannot prepare statement: ") + sqlite3_errmsg(db));
        }
        statement_.reset(raw);
    }

    void bindNull(int column) { check(sqlite3_bind_null(get(), column)); }
    void bindInt(int column, std::int64_t value) {
        check(sqlite3_bind_int64(get(), column, value));
    }
    void bindDouble(int column, double value) { check(sqlite3_bind_double(get(), column, value)); }

    // Text and blobs are not copied: the bytes must stay alive until step() has run.
    void bindText(int column, std::string_view text) {
        check(sqlite3_bind_text(get(), column, text.data(), static_cast<int>(text.size()),
                                SQLITE_STATIC));
    }
    void bindBlobOrNull(int column, const QByteArray& bytes) {
        if (bytes.isNull()) {
            bindNull(column);
            return;
        }
        check(sqlite3_bind_blob(get(), column, bytes.constData(), static_cast<int>(bytes.size()),
                                SQLITE_STATIC));
    }

    // Runs a statement that returns no rows, and makes it ready for the next bindings.
    void execute() {
        const int result = sqlite3_step(get());
        sqlite3_reset(get());
        if (result != SQLITE_DONE) {
            throw Error(std::string("cannot write record: ") + sqlite3_errmsg(db_));
        }
    }

    sqlite3_stmt* get() const { return statement_.get(); }

  private:
    void check(int result) const {
        if (result != SQLITE_OK) {
            throw Error(std::string("cannot bind value: ") + sqlite3_errmsg(db_));
        }
    }

    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement_;
};

class Database {
  public:
    explicit Database(const std::string& file) : file_(file) {
        sqlite3* raw = nullptr;
        const int result = sqlite3_open_v2(file.c_str(), &raw,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        db_.reset(raw);
        if (result != SQLITE_OK) {
            throw Error("cannot create " + file + ": " +
                        (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(result)));
        }
        sqlite3_extended_result_codes(raw, 1);
    }

    void execute(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : sqlite3_errmsg(get());
            sqlite3_free(message);
            throw Error(std::string("cannot execute \"") + sql + "\" on " + file_ + ": " + text);
        }
    }

    // The first column of the first row, for PRAGMAs that report what they actually did.
    std::string queryText(const char* sql) {
        Statement statement(get(), sql);
        const int result = sqlite3_step(statement.get());
        if (result != SQLITE_ROW) {
            throw Error(std::string("cannot execute \"") + sql + "\" on " + file_ + ": " +
                        sqlite3_errmsg(get()));
        }
        const auto* text = sqlite3_column_text(statement.get(), 0);
        return text ? reinterpret_cast<const char*>(text) : std::string();
    }

    // Closing reports a failed final write, which the destructor would swallow.
    void close() {
        if (sqlite3_close(get()) != SQLITE_OK) {
            throw Error("cannot close " + file_ + ": " + sqlite3_errmsg(get()));
        }
        (void)db_.release();
    }

    sqlite3* get() const { return db_.get(); }

  private:
    std::string file_;
    std::unique_ptr<sqlite3, CloseDatabase> db_;
};

// ---------------------------------------------------------------------------------------------
// Values as the program stores them

struct Date {
    int year;
    unsigned month;
    unsigned day;
};

// The program keeps dates as the seconds from 1970-01-01 to the date's midnight, no time zone.
std::int64_t secondsSince1970(const Date& date) {
    using namespace std::chrono;
    const sys_days days{year(date.year) / month(date.month) / day(date.day)};
    return static_cast<std::int64_t>(days.time_since_epoch().count()) * 86400;
}

// Remarks are UTF-16LE with one terminating zero unit, as the program writes them itself.
QByteArray remarkBytes(const QString& text) {
    QByteArray bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        bytes.append(static_cast<char>(unit & 0xff));
        bytes.append(static_cast<char>(unit >> 8));
    }
    bytes.append('\0');
    bytes.append('\0');
    return bytes;
}

const char* formatName(PictureFormat format) {
    switch (format) {
        case PictureFormat::Png:
            return "PNG";
        case PictureFormat::Jpeg:
            return "JPEG";
        case PictureFormat::Gif:
            return "GIF";
        case PictureFormat::Bmp:
            return "BMP";
        case PictureFormat::Ico:
            return "ICO";
        case PictureFormat::Tga:
            return "TGA";
        case PictureFormat::Tiff:
            return "TIFF";
        case PictureFormat::Jpeg2000:
            return "JPEG 2000";
    }
    return "?";
}

QByteArray picture(int width, int height, int variant, PictureFormat format) {
    QByteArray bytes = encodePicture(samplePicture(width, height, variant), format);
    if (bytes.isEmpty()) {
        throw Error(std::string("cannot encode a ") + std::to_string(width) + "x" +
                    std::to_string(height) + " picture as " + formatName(format));
    }
    return bytes;
}

const char* yesNo(bool value) { return value ? "JA" : "NEIN"; }

// ---------------------------------------------------------------------------------------------
// Hand-made demo data

struct Picture {
    PictureFormat format;
    int width;
    int height;
};

struct DemoRecord {
    const char* artikel;
    std::optional<Picture> abbildung;
    const char* bemerkung;  // nullptr stays NULL
    std::int64_t artikelNr;
    std::optional<Date> kaufdatum;
    const char* zustand;
    int bestand;
    double einzelpreis;
    bool ausgemustert;
    bool abverkauf;
    const char* www;
};

using F = PictureFormat;
constexpr std::nullopt_t kNone = std::nullopt;

// The first eight show one picture format each, so a fresh start has them all on screen.
const DemoRecord kDemoRecords[] = {
    {"Akku-Bohrschrauber 18 V", Picture{F::Png, 320, 240},
     "Zwei Akkus und Ladegerät im Koffer.\nBohrfutter klemmt gelegentlich, beim Händler "
     "reklamiert.",
     100101, Date{2019, 3, 14}, "gebraucht", 3, 129.90, false, false,
     "https://www.example-werkzeug.de/produkte/akku-bohrschrauber"},
    {"Schraubendreher-Satz 6-teilig", Picture{F::Jpeg, 200, 150},
     "Schlitz und Kreuzschlitz, isoliert bis 1000 V.\nEin Griff hat einen Riss.\nNicht für "
     "Elektroarbeiten verwenden!",
     100102, Date{2015, 9, 1}, "gebraucht", 12, 24.95, false, false,
     "https://www.example-werkzeug.de/produkte/schraubendreher-satz"},
    {"Kabeltrommel 25 m", Picture{F::Gif, 160, 120},
     "Mit Thermoschutzschalter.\nVor Gebrauch immer ganz abwickeln.", 100214, Date{2021, 11, 23},
     "neu", 8, 49.99, false, false, "https://shop.example-elektro.de/kabeltrommel-25m"},
    {"Gießkanne 10 l", Picture{F::Bmp, 120, 90},
     "Verzinktes Blech, mit Brauseaufsatz.\nSteht im Gewächshaus.", 300017, Date{1998, 5, 6},
     "gebraucht", 4, 18.50, false, true, "https://www.example-garten.de/giesskannen/zink-10-liter"},
    {"Hängeregister DIN A4 (25 Stück)", Picture{F::Ico, 64, 64},
     "Farbe: grün, mit Sichtreitern.\nNachbestellen bei weniger als 5 Packungen.", 200031,
     Date{2023, 1, 16}, "neu", 42, 14.79, false, false,
     "https://www.example-buero.de/ablage/haengeregister-a4"},
    {"Zollstock \"Profi\" 2 m", Picture{F::Tga, 128, 96},
     "Buchenholz, Skala beidseitig.\nGelenke gelegentlich ölen.", 100377, Date{2008, 7, 29},
     "gebraucht", 25, 7.45, false, false,
     "https://www.example-werkzeug.de/messen/zollstock-profi-2m"},
    {"Heckenschere elektrisch 60 cm", Picture{F::Tiff, 240, 180},
     "Messer im Frühjahr schärfen lassen.\nSchutzhülle fehlt.\nKabel am Stecker geknickt – nicht "
     "mehr benutzen.",
     300112, Date{2004, 4, 19}, "wertlos", 1, 89.00, true, false,
     "https://www.example-garten.de/schneiden/heckenschere-60"},
    {"Schreibtischlampe LED, schwenkbar", Picture{F::Jpeg2000, 200, 150},
     "Dimmbar in vier Stufen.\nLichtfarbe warmweiß.", 200145, Date{2022, 8, 8}, "neu", 6, 39.90,
     false, false, "https://www.example-buero.de/leuchten/led-schreibtischlampe"},
    {"Amboss 50 kg", kNone,
     "Aus dem Nachlass der Schmiede Berger übernommen.\nHorn leicht abgenutzt, sonst "
     "einwandfrei.",
     100001, Date{1952, 6, 12}, "gebraucht", 1, 350.00, false, false, ""},
    {"Werkbank 'Kompakt' 120 cm", Picture{F::Png, 64, 48},
     "Buche-Multiplex, höhenverstellbar.\nAufbau nur zu zweit.", 100410, Date{2017, 2, 3}, "neu", 2,
     249.00, false, false, "https://www.example-werkzeug.de/werkstatt/werkbank-kompakt"},
    {"Schraubstock gusseisern 125 mm", Picture{F::Jpeg, 320, 240},
     "Backen 2014 erneuert.\nAn der Werkbank links festgeschraubt.", 100012, Date{1963, 10, 21},
     "gebraucht", 1, 65.00, false, false,
     "https://www.example-werkzeug.de/spannen/schraubstock-125"},
    {"Handkurbel-Bohrmaschine", Picture{F::Gif, 96, 72},
     "Sammlerstück aus der alten Werkstatt.\nNur noch zur Dekoration.", 100003, Date{1958, 3, 5},
     "wertlos", 1, 12.00, true, true, ""},
    {"Mechanische Schreibmaschine", Picture{F::Tiff, 160, 120},
     "Farbband vertrocknet.\nTaste „ß“ klemmt.\nAn ein Museum abgeben?", 200004, Date{1967, 8, 14},
     "wertlos", 1, 25.00, true, true, "https://www.example.org/sammlung/schreibmaschinen"},
    {"Sense mit Dengelhammer", kNone, "Stammt vom Hof der Großeltern.\nSensenblatt rostig.", 300001,
     Date{1950, 4, 3}, "wertlos", 1, 0.50, true, false, ""},
    {"Stempeluhr", Picture{F::Bmp, 64, 48}, nullptr, 200002, Date{1969, 12, 31}, "wertlos", 1,
     45.00, true, true, ""},
    {"Bürostuhl ergonomisch, Netzrücken", Picture{F::Ico, 256, 256},
     "Armlehnen vierfach verstellbar.\nGarantie bis 2026.", 200210, Date{2021, 4, 12}, "neu", 5,
     289.00, false, false, "https://www.example-buero.de/sitzen/buerostuhl-ergo"},
    {"Lötstation 80 W digital", Picture{F::Jpeg2000, 64, 48},
     "Temperatur 150–450 °C.\nErsatzspitzen in der Schublade darunter.", 100512, Date{2020, 10, 5},
     "neu", 3, 74.90, false, false, "https://shop.example-elektro.de/loeten/station-80w"},
    {"Maßband 5 m, Stahl", Picture{F::Tga, 96, 72}, nullptr, 100388, Date{2012, 5, 22}, "gebraucht",
     37, 6.99, false, false, "https://www.example-werkzeug.de/messen/massband-5m"},
    {"Schubkarre 100 l", Picture{F::Png, 240, 180},
     "Luftreifen, Ersatzschlauch vorhanden.\nWanne verzinkt.", 300205, Date{2009, 3, 30},
     "gebraucht", 2, 79.00, false, false, "https://www.example-garten.de/transport/schubkarre-100"},
    {"Gartenschlauch ½ Zoll, 20 m", kNone, "Knickfest.\nIm Winter frostfrei lagern!", 300230,
     Date{2016, 6, 1}, "gebraucht", 6, 29.95, false, false,
     "https://www.example-garten.de/bewaesserung/schlauch-20m"},
    {"Aktenvernichter P-4", Picture{F::Jpeg, 120, 90},
     "Partikelschnitt 4 x 40 mm.\nÖlblätter liegen bei.\nHöchstens 8 Blatt auf einmal.", 200318,
     Date{2018, 12, 10}, "gebraucht", 1, 119.00, false, false,
     "https://www.example-buero.de/technik/aktenvernichter-p4"},
    {"Heftklammern 24/6 (1000 Stück)", kNone, nullptr, 200020, Date{2024, 2, 26}, "neu", 500, 1.29,
     false, false, "https://www.example-buero.de/heften/klammern-24-6"},
    {"Handkreissäge 1400 W", Picture{F::Gif, 320, 240},
     "Sägeblatt 190 mm, 24 Zähne.\nSpaltkeil nie abbauen.", 100620, Date{2011, 9, 17}, "gebraucht",
     1, 159.00, false, false, "https://www.example-werkzeug.de/saegen/handkreissaege-1400"},
    {"Arbeitshandschuhe Gr. 10", Picture{F::Bmp, 200, 150}, nullptr, 100700, Date{2023, 9, 4},
     "neu", 120, 3.49, false, false, "https://www.example.net/arbeitsschutz/handschuhe-gr10"},
    {"Rasensprenger, Viereckregner", kNone,
     "Reichweite bis 18 m.\nDüsen verkalkt, mit Essig gereinigt.", 300315, Date{2014, 7, 7},
     "gebraucht", 3, 22.90, false, false,
     "https://www.example-garten.de/bewaesserung/viereckregner"},
    {"Messingschlüssel, Fundstück", Picture{F::Png, 100, 75},
     "Im Keller hinter dem Regal gefunden.\nZu welchem Schloss er gehört, weiß niemand.\nKaufdatum "
     "unbekannt.",
     999001, kNone, "wertlos", 1, 0.00, false, false, ""},
    {"Ersatzakku 18 V / 5 Ah (vorbestellt)", Picture{F::Tiff, 64, 48},
     "Liefertermin laut Händler unverbindlich.\nPasst zum Akku-Bohrschrauber.", 100105,
     Date{2037, 12, 31}, "neu", 0, 99.00, false, false,
     "https://www.example-werkzeug.de/akkus/18v-5ah"},
    {"Drehmomentschlüssel 40–200 Nm", Picture{F::Tga, 320, 240},
     "Nach Gebrauch auf den kleinsten Wert stellen.\nZuletzt kalibriert im März 2022.", 100815,
     Date{2006, 1, 9}, "gebraucht", 2, 84.50, false, false,
     "https://www.example-werkzeug.de/schluessel/drehmoment-200nm"},
    {"Laminiergerät A3", Picture{F::Jpeg2000, 320, 240}, nullptr, 200402, Date{1999, 11, 11},
     "wertlos", 0, 59.00, true, true, ""},
    {"Pflanzkübel Terrakotta Ø 40 cm", Picture{F::Ico, 48, 48},
     "Frostfest laut Hersteller.\nZwei Stück haben Haarrisse.", 300410, Date{2022, 4, 25}, "neu",
     14, 34.90, false, false, "https://shop.example-garten.de/kuebel/terrakotta-40"},
    {"Bypass-Gartenschere", kNone,
     "Klinge aus gehärtetem Stahl.\nFeder nach zwei Jahren getauscht.\nIm Schuppen am Haken "
     "links.",
     300118, Date{2013, 8, 19}, "gebraucht", 4, 19.95, false, true,
     "https://www.example-garten.de/schneiden/bypass-gartenschere"},
};

std::int64_t writeDemoRecords(Statement& insert) {
    std::int64_t id = 0;
    for (const DemoRecord& record : kDemoRecords) {
        ++id;
        QByteArray abbildung;
        if (record.abbildung) {
            const Picture& p = *record.abbildung;
            abbildung = picture(p.width, p.height, static_cast<int>(id), p.format);
        }
        QByteArray bemerkung;
        if (record.bemerkung) bemerkung = remarkBytes(QString::fromUtf8(record.bemerkung));

        insert.bindInt(kId, id);
        insert.bindBlobOrNull(kAbbildung, abbildung);
        insert.bindText(kAusgemustert, yesNo(record.ausgemustert));
        insert.bindText(kArtikel, record.artikel);
        insert.bindBlobOrNull(kBemerkung, bemerkung);
        insert.bindInt(kArtikelNr, record.artikelNr);
        if (record.kaufdatum) {
            insert.bindInt(kKaufdatum, secondsSince1970(*record.kaufdatum));
        } else {
            insert.bindNull(kKaufdatum);
        }
        insert.bindText(kZustand, record.zustand);
        insert.bindInt(kBestand, record.bestand);
        insert.bindDouble(kEinzelpreis, record.einzelpreis);
        insert.bindText(kAbverkauf, yesNo(record.abverkauf));
        insert.bindText(kWwwInfos, record.www);
        insert.execute();
    }
    return id;
}

// ---------------------------------------------------------------------------------------------
// Generated data for benchmarks

// SplitMix64: the same rows for the same seed on every platform, which the standard
// distributions do not promise.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    // 0 <= result < bound
    std::uint64_t below(std::uint64_t bound) {
        return static_cast<std::uint64_t>((static_cast<unsigned __int128>(next()) * bound) >> 64);
    }

    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        return items[below(N)];
    }

  private:
    std::uint64_t state_;
};

constexpr std::string_view kNouns[] = {
    "Akku-Bohrschrauber",
    "Schraubendreher-Satz",
    "Kabeltrommel",
    "Gießkanne",
    "Hängeregister",
    "Gartenschere",
    "Schraubzwinge",
    "Wasserwaage",
    "Stichsäge",
    "Winkelschleifer",
    "Heckenschere",
    "Rasensprenger",
    "Aktenordner",
    "Schreibtischlampe",
    "Bürostuhl",
    "Locher",
    "Tacker",
    "Werkzeugkoffer",
    "Stehleiter",
    "Schubkarre",
    "Spaten",
    "Laubrechen",
    "Drehmomentschlüssel",
    "Steckschlüssel-Satz",
    "Lötstation",
    "Verlängerungskabel",
    "Arbeitshandschuhe",
    "Schutzbrille",
    "Maßband",
    "Zollstock",
    "Schlosserhammer",
    "Fäustel",
    "Flachmeißel",
    "Feilen-Satz",
    "Bohrer-Set",
    "Dübel-Sortiment",
    "Holzschrauben",
    "Handkreissäge",
    "Schleifpapier",
    "Pflanzkübel",
    "Gartenschlauch",
    "Briefablage",
    "Tischleuchte",
    "Kabelbinder",
    "Aktenvernichter",
    "Etikettendrucker",
    "Werkstattwagen",
    "Kehrschaufel",
    "Hochdruckreiniger",
    "Astschere",
};

constexpr std::string_view kSizes[] = {
    "18 V",      "230 V",     "25 m",      "10 l",   "5 l",    "2 m",    "3 m",   "6-teilig",
    "12-teilig", "32-teilig", "DIN A4",    "DIN A3", "Gr. 9",  "Gr. 10", "500 g", "1000 W",
    "Ø 8 mm",    "50 Stück",  "100 Stück", "40 cm",  "1,5 kg", "120 mm",
};

constexpr std::string_view kAttributes[] = {
    "Profi",    "kompakt", "verzinkt",   "rostfrei", "blau",        "rot",
    "grün",     "schwarz", "mit Koffer", "XL",       "ergonomisch", "wetterfest",
    "klappbar", "leicht",  "Premium",    "Classic",  "Eco",         "mit Tasche",
};

constexpr std::string_view kShops[] = {"werkzeug", "garten", "buero", "elektro", "technik"};

constexpr const char* kConditions[] = {"neu", "gebraucht", "wertlos"};

void appendNumber(std::string& out, std::uint64_t value, int minDigits = 1) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    for (int digits = static_cast<int>(end - buffer); digits < minDigits; ++digits) {
        out += '0';
    }
    out.append(buffer, end);
}

std::size_t characterCount(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return count;
}

// "Gießkanne 10 l verzinkt": 15 to 40 characters.
void makeArticleName(Random& random, std::string& out) {
    out.clear();
    out += random.pick(kNouns);
    out += ' ';
    out += random.pick(kSizes);
    const std::string_view attribute = random.pick(kAttributes);
    if (random.below(4) != 0 && characterCount(out) + 1 + characterCount(attribute) <= 40) {
        out += ' ';
        out += attribute;
    }
    if (characterCount(out) < 15) {
        out += " Typ ";
        appendNumber(out, 10 + random.below(90));
    }
}

std::int64_t writeGeneratedRecords(Statement& insert, std::int64_t rows, std::uint64_t seed) {
    Random random(seed);
    // Every 1000th row shares one small picture; encoding it per row would dominate the run.
    const QByteArray tinyPicture = picture(24, 18, 0, PictureFormat::Png);

    const std::int64_t firstDay = secondsSince1970(Date{1970, 1, 1}) / 86400;
    const std::int64_t lastDay = secondsSince1970(Date{2037, 12, 31}) / 86400;

    std::string artikel;
    std::string www;
    std::string remark;
    artikel.reserve(64);
    www.reserve(64);
    remark.reserve(96);

    for (std::int64_t id = 1; id <= rows; ++id) {
        makeArticleName(random, artikel);
        const std::int64_t artikelNr = 100000 + static_cast<std::int64_t>(random.below(900000));
        const std::int64_t day =
            firstDay + static_cast<std::int64_t>(random.below(lastDay - firstDay + 1));
        const std::uint64_t condition = random.below(10);
        const char* zustand = kConditions[condition < 5 ? 0 : condition < 9 ? 1 : 2];
        const auto bestand = static_cast<std::int64_t>(random.below(501));
        const double einzelpreis = static_cast<double>(49 + random.below(50000)) / 100.0;
        const bool ausgemustert = random.below(10) == 0;
        const bool abverkauf = random.below(7) == 0;

        www.assign("https://www.example-");
        www += random.pick(kShops);
        www += ".de/artikel/";
        appendNumber(www, static_cast<std::uint64_t>(artikelNr));

        QByteArray bemerkung;
        if (id % 10 == 0) {
            remark.assign("Lagerplatz: Regal ");
            remark += static_cast<char>('A' + random.below(8));
            remark += '-';
            appendNumber(remark, 1 + random.below(40), 2);
            remark += "\nZuletzt geprüft: ";
            appendNumber(remark, 1 + random.below(28), 2);
            remark += '.';
            appendNumber(remark, 1 + random.below(12), 2);
            remark += '.';
            appendNumber(remark, 2015 + random.below(10));
            bemerkung = remarkBytes(QString::fromUtf8(remark.data(), remark.size()));
        }

        insert.bindInt(kId, id);
        if (id % 1000 == 0) {
            insert.bindBlobOrNull(kAbbildung, tinyPicture);
        } else {
            insert.bindNull(kAbbildung);
        }
        insert.bindText(kAusgemustert, yesNo(ausgemustert));
        insert.bindText(kArtikel, artikel);
        insert.bindBlobOrNull(kBemerkung, bemerkung);
        insert.bindInt(kArtikelNr, artikelNr);
        insert.bindInt(kKaufdatum, day * 86400);
        insert.bindText(kZustand, zustand);
        insert.bindInt(kBestand, bestand);
        insert.bindDouble(kEinzelpreis, einzelpreis);
        insert.bindText(kAbverkauf, yesNo(abverkauf));
        insert.bindText(kWwwInfos, www);
        insert.execute();
    }
    return rows;
}

// ---------------------------------------------------------------------------------------------

std::int64_t writeDatabase(const Options& options) {
    Database db(options.file);
    // Nothing to protect while building a file nobody else has yet: a failed run deletes it.
    // The program expects an ordinary rollback journal, which is restored before closing.
    db.execute("PRAGMA journal_mode=OFF");
    db.execute("PRAGMA synchronous=OFF");
    db.execute("PRAGMA cache_size=-65536");
    db.execute("BEGIN IMMEDIATE");
    db.execute(kLagerSchema);

    std::int64_t written = 0;
    {
        Statement insert(db.get(), kInsert);
        written = options.rows ? writeGeneratedRecords(insert, *options.rows, options.seed)
                               : writeDemoRecords(insert);
    }
    db.execute("COMMIT");

    if (db.queryText("PRAGMA journal_mode=DELETE") != "delete") {
        throw Error("cannot switch " + options.file + " back to journal mode DELETE");
    }
    db.execute("PRAGMA synchronous=FULL");
    db.close();
    return written;
}

// Returns an error message, empty when the path is gone or never existed.
std::string removeIfFile(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (error || !std::filesystem::exists(status)) return {};
    // Never delete a directory or device that was named by mistake.
    if (!std::filesystem::is_regular_file(status) && !std::filesystem::is_symlink(status)) {
        return "not a regular file";
    }
    if (!std::filesystem::remove(path, error) && error) return error.message();
    return {};
}

// A stale journal or WAL next to a fresh file would be replayed into it on the next open.
void removeDatabaseFiles(const std::string& file) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const std::string path = file + suffix;
        if (const std::string message = removeIfFile(path); !message.empty()) {
            throw Error("cannot replace " + path + ": " + message);
        }
    }
}

void removeDatabaseFilesQuietly(const std::string& file) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        removeIfFile(file + suffix);
    }
}

// ---------------------------------------------------------------------------------------------
// Command line

void printUsage(std::FILE* stream) {
    std::fprintf(stream,
                 "usage: gridedit_demo [--out FILE] [--rows N] [--seed S]\n"
                 "  --out FILE  database to write (default %s); an existing one is replaced\n"
                 "  --rows N    write N generated records instead of the demo records\n"
                 "  --seed S    seed for the generated records (default 1)\n",
                 kDefaultFile);
}

template <typename T>
bool parseNumber(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && ptr == end;
}

enum class ParseResult { Run, Help, Failed };

ParseResult parseArguments(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help") return ParseResult::Help;

        std::string_view name = argument;
        std::optional<std::string_view> value;
        if (const auto equals = argument.find('=');
            argument.starts_with("--") && equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        if (name != "--out" && name != "--rows" && name != "--seed") {
            std::fprintf(stderr, "gridedit_demo: unknown argument \"%s\"\n", argv[i]);
            return ParseResult::Failed;
        }
        if (!value) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "gridedit_demo: %s needs a value\n", argv[i]);
                return ParseResult::Failed;
            }
            value = argv[++i];
        }

        if (name == "--out") {
            if (value->empty()) {
                std::fprintf(stderr, "gridedit_demo: --out needs a file name\n");
                return ParseResult::Failed;
            }
            options.file = std::string(*value);
        } else if (name == "--rows") {
            std::int64_t rows = 0;
            if (!parseNumber(*value, rows) || rows < 0) {
                std::fprintf(stderr, "gridedit_demo: --rows needs a number >= 0, not \"%.*s\"\n",
                             static_cast<int>(value->size()), value->data());
                return ParseResult::Failed;
            }
            options.rows = rows;
        } else {
            if (!parseNumber(*value, options.seed)) {
                std::fprintf(stderr, "gridedit_demo: --seed needs a number >= 0, not \"%.*s\"\n",
                             static_cast<int>(value->size()), value->data());
                return ParseResult::Failed;
            }
        }
    }
    return ParseResult::Run;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    switch (parseArguments(argc, argv, options)) {
        case ParseResult::Help:
            printUsage(stdout);
            return 0;
        case ParseResult::Failed:
            printUsage(stderr);
            return 1;
        case ParseResult::Run:
            break;
    }

    // Fonts and QPainter need a platform, but this tool never shows a window.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt gets no arguments of ours: it would take some of them for its own options.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QGuiApplication app(qtArgc, qtArgv);

    try {
        removeDatabaseFiles(options.file);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "gridedit_demo: %s\n", error.what());
        return 1;
    }

    try {
        const std::int64_t written = writeDatabase(options);
        std::printf("wrote %lld records to %s\n", static_cast<long long>(written),
                    options.file.c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "gridedit_demo: %s\n", error.what());
        // A half-written file would look like a valid, if short, database.
        removeDatabaseFilesQuietly(options.file);
        return 1;
    }
}

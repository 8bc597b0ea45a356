// The hand-made inventory of the demo database.

#include <optional>

#include "demo_records.h"

namespace {

// Keeps a fixed inventory in memory and writes it, record by record, into a RecordSink.
// writeDemoRecords walks the array in order, converts each entry to its stored form with the
// helpers from demo_records.h, binds the twelve columns and calls execute(). The sink decides
// where the records go, so SQLite and PostgreSQL receive the same sequence of calls. An entry's
// place in the array sets both its ID and the variant of its picture, so inserting one in the
// middle changes these for all that follow.
struct Picture {
    PictureFormat format;
    int width;
    int height;
};

// The entries below are filled in by position, so the members must keep this order, which is not
// the order of the columns. Swapping the two bools, or two of the strings, would still compile and
// put values in the wrong column. In the first entry "3, 129.90, false, false" means bestand 3,
// einzelpreis 129.90, ausgemustert and abverkauf both false.
struct DemoRecord {
    // Must not be null, and neither may zustand or www: each becomes a string_view, which looks
    // for the terminating zero. Only bemerkung is tested for null before use.
    const char* artikel;
    // Describes the picture only; its bytes are made when the record is written. Without a value
    // the column becomes NULL.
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
// Serves both optional members, the picture and the date, since nullopt converts to either.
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

}  // namespace

std::int64_t writeDemoRecords(RecordSink& insert) {
    std::int64_t id = 0;
    for (const DemoRecord& record : kDemoRecords) {
        ++id;
        // A default-constructed QByteArray is null, which bindBlobOrNull writes as NULL. Both
        // arrays are declared inside the loop so that no entry inherits the bytes of the one
        // before, and outside the if blocks because Statement binds them with SQLITE_STATIC:
        // SQLite keeps only the pointer, so they have to live until execute() returns.
        QByteArray abbildung;
        if (record.abbildung) {
            const Picture& p = *record.abbildung;
            // The ID doubles as the variant: the first entry asks for picture(320, 240, 1,
            // F::Png). A picture that cannot be encoded throws and ends the whole run.
            abbildung = picture(p.width, p.height, static_cast<int>(id), p.format);
        }
        QByteArray bemerkung;
        // Only nullptr leaves the column NULL; an empty string here would still be stored as the
        // two bytes of its terminating zero unit. The literals have to be UTF-8 for this
        // conversion.
        if (record.bemerkung) bemerkung = remarkBytes(QString::fromUtf8(record.bemerkung));

        // Neither sink clears its values after execute(): sqlite3_reset keeps the bindings and
        // CopySink keeps its fields. Each pass therefore has to bind all twelve columns, NULL ones
        // included. The order of the calls is free, because the column number selects the place.
        insert.bindInt(kId, id);
        insert.bindBlobOrNull(kAbbildung, abbildung);
        insert.bindText(kAusgemustert, yesNo(record.ausgemustert));
        insert.bindText(kArtikel, record.artikel);
        insert.bindBlobOrNull(kBemerkung, bemerkung);
        insert.bindInt(kArtikelNr, record.artikelNr);
        if (record.kaufdatum) {
            // Dates before 1970 give negative numbers: 1969-12-31 becomes -86400. The latest one
            // in the array, 2037-12-31, becomes 2145830400, still below the signed 32-bit limit of
            // 2147483647.
            insert.bindInt(kKaufdatum, secondsSince1970(*record.kaufdatum));
        } else {
            // Without this branch the entry "Messingschlüssel, Fundstück", which has no date,
            // would be written with the one left over from the entry before it, 2014-07-07, or
            // 1404691200.
            insert.bindNull(kKaufdatum);
        }
        insert.bindText(kZustand, record.zustand);
        insert.bindInt(kBestand, record.bestand);
        insert.bindDouble(kEinzelpreis, record.einzelpreis);
        insert.bindText(kAbverkauf, yesNo(record.abverkauf));
        // An entry without an address has "" here, so the column holds empty text and not NULL.
        insert.bindText(kWwwInfos, record.www);
        insert.execute();
    }
    // Equals the number of records, since the IDs run from 1 without gaps; an empty array would
    // give 0.
    return id;
}

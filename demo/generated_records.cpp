// Generated inventories of any size, for benchmarks.

#include <charconv>
#include <string>
#include <string_view>

#include "demo_records.h"

namespace {

// SplitMix64: the same rows for the same seed on every platform, which the standard
// distributions do not promise.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    // The state moves on by a fixed odd step and wraps at 2^64, so it passes through all 2^64
    // values before it repeats. The shifts and multiplications scramble a copy; the state itself
    // stays a plain counter.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    // 0 <= result < bound
    std::uint64_t below(std::uint64_t bound) {
        // The high half of the 128-bit product scales the draw down to the bound: a draw of 2^63,
        // half the range, with bound 10 gives 5. A 64-bit product would lose just the bits needed
        // here. A bound of 0 gives 0.
        return static_cast<std::uint64_t>((static_cast<unsigned __int128>(next()) * bound) >> 64);
    }

    // N comes from the array itself, so a table can grow without a change here. Changing a table's
    // length or order changes the rows that a seed produces.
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

// The zeros go in before the digits: 7 with minDigits 2 becomes "07", while 2019 is longer than
// its minimum and stays as it is.
void appendNumber(std::string& out, std::uint64_t value, int minDigits = 1) {
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of room and its
    // error code needs no look.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    for (int digits = static_cast<int>(end - buffer); digits < minDigits; ++digits) {
        out += '0';
    }
    out.append(buffer, end);
}

// UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so "Maßband" has 8 bytes
// but 7 characters.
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
    // Three names in four may carry an attribute, if it fits together with its space.
    // "Drehmomentschlüssel 100 Stück" has 29 characters; " ergonomisch" would make 41, so it is
    // left out.
    if (random.below(4) != 0 && characterCount(out) + 1 + characterCount(attribute) <= 40) {
        out += ' ';
        out += attribute;
    }
    // The suffix adds 7 characters, as its number lies between 10 and 99. The shortest names, such
    // as "Locher 5 l" with 10, thus reach 17.
    if (characterCount(out) < 15) {
        out += " Typ ";
        appendNumber(out, 10 + random.below(90));
    }
}

// "https://www.example-garten.de/artikel/300017": one of a few shops, then the article number.
void makeWebAddress(Random& random, std::int64_t artikelNr, std::string& out) {
    out.assign("https://www.example-");
    out += random.pick(kShops);
    out += ".de/artikel/";
    appendNumber(out, static_cast<std::uint64_t>(artikelNr));
}

// Two lines: "Lagerplatz: Regal C-07" and "Zuletzt geprüft: 03.11.2019".
void makeRemark(Random& random, std::string& out) {
    out.assign("Lagerplatz: Regal ");
    out += static_cast<char>('A' + random.below(8));
    out += '-';
    appendNumber(out, 1 + random.below(40), 2);
    out += "\nZuletzt geprüft: ";
    // Days end at 28, so that the date exists in every month, February included.
    appendNumber(out, 1 + random.below(28), 2);
    out += '.';
    appendNumber(out, 1 + random.below(12), 2);
    out += '.';
    appendNumber(out, 2015 + random.below(10));
}

}  // namespace

// The random draws do not depend on the row count, so a longer run with the same seed begins with
// the rows of a shorter one. A count of zero or less writes nothing and is returned as it is. The
// sample picture is encoded before the first row, and a failure there throws.
std::int64_t writeGeneratedRecords(RecordSink& insert, std::int64_t rows, std::uint64_t seed) {
    Random random(seed);
    // Every 1000th row shares one small picture; encoding it per row would dominate the run.
    const QByteArray tinyPicture = picture(24, 18, 0, PictureFormat::Png);

    // Counting in whole days makes both end dates reachable and puts each purchase at midnight.
    // The divisions are exact, because secondsSince1970 returns multiples of 86400.
    const std::int64_t firstDay = secondsSince1970(Date{1970, 1, 1}) / 86400;
    const std::int64_t lastDay = secondsSince1970(Date{2037, 12, 31}) / 86400;

    // These buffers are reused from row to row to save allocations. The sink may still refer to
    // their text until execute() has run, so they are refilled only in the next round.
    std::string artikel;
    std::string www;
    std::string remark;
    artikel.reserve(64);
    www.reserve(64);
    remark.reserve(96);

    for (std::int64_t id = 1; id <= rows; ++id) {
        makeArticleName(random, artikel);
        // Six digits, 100000 to 999999. Rows may share an article number; the id is what tells
        // them apart.
        const std::int64_t artikelNr = 100000 + static_cast<std::int64_t>(random.below(900000));
        const std::int64_t day =
            firstDay + static_cast<std::int64_t>(random.below(lastDay - firstDay + 1));
        const std::uint64_t condition = random.below(10);
        // Draws 0 to 4 give "neu", 5 to 8 "gebraucht" and 9 "wertlos": 50, 40 and 10 percent.
        const char* zustand = kConditions[condition < 5 ? 0 : condition < 9 ? 1 : 2];
        const auto bestand = static_cast<std::int64_t>(random.below(501));
        // Drawn in whole cents, 49 to 50048, which gives prices from 0.49 to 500.48.
        const double einzelpreis = static_cast<double>(49 + random.below(50000)) / 100.0;
        const bool ausgemustert = random.below(10) == 0;
        const bool abverkauf = random.below(7) == 0;

        makeWebAddress(random, artikelNr, www);

        // Stays a null array in nine rows of ten, which the sink stores as NULL. It is declared
        // outside the if so that its bytes live until execute().
        QByteArray bemerkung;
        if (id % 10 == 0) {
            makeRemark(random, remark);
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

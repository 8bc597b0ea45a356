#pragma once

// The records of the table "Lager" and the values in them as the program stores them.

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "demo_sqlite.h"
#include "picture_writers.h"

inline constexpr const char* kInsert =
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

struct Date {
    int year;
    unsigned month;
    unsigned day;
};

// The program keeps dates as the seconds from 1970-01-01 to the date's midnight, no time zone.
std::int64_t secondsSince1970(const Date& date);

// Remarks are UTF-16LE with one terminating zero unit, as the program writes them itself.
QByteArray remarkBytes(const QString& text);

// The sample picture in the given format; throws an Error when it cannot be encoded.
QByteArray picture(int width, int height, int variant, PictureFormat format);

// The yes/no columns hold these words.
const char* yesNo(bool value);

// The hand-made inventory, with pictures in every format the program shows. Returns the number of
// records written.
std::int64_t writeDemoRecords(RecordSink& insert);

// rows generated records, the same ones for the same seed.
std::int64_t writeGeneratedRecords(RecordSink& insert, std::int64_t rows, std::uint64_t seed);

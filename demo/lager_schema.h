#pragma once

// The inventory table as the demo database declares it; the tests build their databases from it.
inline constexpr const char* kLagerSchema = R"sql(CREATE TABLE Lager (
    ID INTEGER PRIMARY KEY,
    Abbildung BLOB,
    ausgemustert TEXT DEFAULT 'NEIN',
    Artikel TEXT DEFAULT '',
    Bemerkung BLOB,
    ArtikelNr INTEGER,
    Kaufdatum INTEGER,
    Zustand TEXT DEFAULT 'neu',
    Bestand INTEGER DEFAULT 0,
    Einzelpreis REAL DEFAULT 0.0,
    Abverkauf TEXT DEFAULT 'NEIN',
    WWW_Infos TEXT DEFAULT ''
);)sql";

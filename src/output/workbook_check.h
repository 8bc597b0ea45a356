#pragma once

#include <QString>
#include <optional>

// Reads a written workbook back: every part must unpack with its checksum, and every XML part must
// end with the close of its root element. The library that writes workbooks assembles each part
// in a temporary file whose failed writes it does not notice (a full disk), and then packs what
// did get written: a cut sheet in a sound archive. Gives what is wrong, or nothing.
std::optional<QString> workbookDefect(const QString& path);

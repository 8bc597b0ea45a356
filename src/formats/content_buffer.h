#pragma once

#include <QByteArray>

// Byte content of one EDIT1, PIC or BLOB cell. Never empty: no content is std::nullopt.
using ContentBuffer = QByteArray;

#pragma once

#include <QString>

struct TableSchema;
struct DBInfo;

enum class ColumnDefinition {
    Defined,       // the column stands in the schema
    UnknownType,   // no column was made
    TableMissing,  // the program cannot work on this file
};

// Adds one column to a schema being made: the facts the catalogue has of it and the flags its
// kind gives, and its name in colList. The editor, the sort box entry and the column's width on
// screen are the caller's, and so is telling the user why a column could not be defined.
ColumnDefinition defineGridColumn(TableSchema& schema, const DBInfo& database, const QString& name,
                                  const QString& gridType, const QString& typeParam, int changeable,
                                  int width);

#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <vector>

#include "lager_schema.h"

// A database file built from SQL in a temporary folder of its own; removed with the object.
class TempDatabase {
  public:
    explicit TempDatabase(const QString& sql,
                          const QString& fileName = QStringLiteral("DemoDB4.sqlite3"));

    QString path() const { return dir_.filePath(fileName_); }
    QString dirPath() const { return dir_.path(); }

    // Runs SQL on a connection of its own (independent of the program's).
    void exec(const QString& sql) const;
    QVariant scalar(const QString& sql) const;
    std::vector<std::vector<QVariant>> rows(const QString& sql) const;

  private:
    QTemporaryDir dir_;
    QString fileName_;
};

// The inventory table with records 1..count: Artikel "Artikel <ID>", Bestand (ID * 37) mod
// bestandModulus, every other column its default.
QString lagerRecords(int count, int bestandModulus = 11);

// Moves the process into a folder for the life of the object.
class ScopedWorkingDirectory {
  public:
    explicit ScopedWorkingDirectory(const QString& path);
    ~ScopedWorkingDirectory();

  private:
    QString previous_;
};

#pragma once

// What the tests of records in the window share: reading back what the file holds, and typing
// into the open editor.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "support/app_fixture.h"

inline const QString kSchema = QString::fromLatin1(kLagerSchema);

inline QVariant stored(const AppFixture& app, qint64 id, const char* column) {
    return app.database.scalar(
        QStringLiteral("SELECT %1 FROM Lager WHERE ID=%2").arg(QLatin1String(column)).arg(id));
}

// Every value of every record, types included, but the given record's.
inline QString othersFingerprint(const AppFixture& app, qint64 id) {
    QString all;
    for (const auto& row : app.database.rows(
             QStringLiteral(
                 "SELECT ID, quote(Abbildung), quote(ausgemustert), quote(Artikel), "
                 "quote(Bemerkung), quote(ArtikelNr), quote(Kaufdatum), quote(Zustand), "
                 "quote(Bestand), quote(Einzelpreis), quote(Abverkauf), quote(WWW_Infos) "
                 "FROM Lager WHERE ID <> %1 ORDER BY ID")
                 .arg(id))) {
        for (const QVariant& value : row)
            all += value.toString() + QLatin1Char('|');
        all += QLatin1Char('\n');
    }
    return all;
}

inline QString storedText(const AppFixture& app, qint64 id, const char* column) {
    return app.database
        .scalar(
            QStringLiteral("SELECT %1 FROM Lager WHERE ID=%2").arg(QLatin1String(column)).arg(id))
        .toString();
}

// Types into the open editor over the active cell and confirms with Return.
inline void typeAndConfirm(AppFixture& app, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(app.view.editor);
    ASSERT_TRUE(edit && edit->isVisible());
    edit->selectAll();
    edit->insert(text);
    app.pressKey(Qt::Key_Return);
}

inline void pickSortColumn(AppFixture& app, const QString& name) {
    QComboBox* sortBox = app.window->sortBox();
    const int index = sortBox->findText(name);
    sortBox->setCurrentIndex(index);
    emit sortBox->activated(index);
    app.runPending();
}

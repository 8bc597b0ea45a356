/*
 * Writes a block of cells as clipboard text or as an HTML table and reads such text back into
 * cells. blockToText quotes the cells that blockFromText would otherwise split or change, so tabs,
 * line breaks and quotes survive the round trip. The reader is a single pass over the characters
 * that collects a cell, then a row, then the block.
 */
#include "formats/cell_block.h"

namespace {

// A carriage return counts too: the reader drops one before a line feed, so an unquoted cell
// ending in it would lose it at the row's end.
bool needsQuotes(const QString& cell) {
    for (const QChar c : cell) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
            c == QLatin1Char('"'))
            return true;
    }
    return false;
}

}  // namespace

QString blockToText(const CellBlock& block) {
    QString text;
    for (const QStringList& row : block) {
        for (qsizetype k = 0; k < row.size(); ++k) {
            if (k > 0) text += QLatin1Char('\t');
            const QString& cell = row.at(k);
            if (needsQuotes(cell)) {
                QString quoted = cell;
                // The cell a"b is written as "a""b".
                quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
                text += QLatin1Char('"') + quoted + QLatin1Char('"');
            } else {
                text += cell;
            }
        }
        text += QLatin1Char('\n');
    }
    return text;
}

QString blockToHtml(const CellBlock& block) {
    QString html = QStringLiteral("<table>");
    for (const QStringList& row : block) {
        html += QStringLiteral("<tr>");
        for (const QString& cell : row) {
            // Escaping comes first, or the <br> tags would be escaped as well; CR LF is replaced
            // before LF, so that no carriage return is left over.
            QString escaped = cell.toHtmlEscaped();
            escaped.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
            escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
            html += QStringLiteral("<td>") + escaped + QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

CellBlock blockFromText(const QString& text) {
    CellBlock block;
    QStringList row;
    QString cell;
    bool quoted = false;
    bool cellStarted = false;
    const qsizetype size = text.size();
    const auto endRow = [&] {
        row << cell;
        block.push_back(row);
        row.clear();
        cell.clear();
        cellStarted = false;
    };
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        // Inside quotes only a quote is special. One that is never closed takes the rest of the
        // text into the last cell.
        if (quoted) {
            if (c != QLatin1Char('"')) {
                cell += c;
            } else if (i + 1 < size && text.at(i + 1) == QLatin1Char('"')) {
                cell += c;
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        // A quote opens quoting only at the start of a cell; later ones are plain text, so "a"b"
        // reads as ab".
        if (c == QLatin1Char('"') && !cellStarted) {
            quoted = true;
            cellStarted = true;
        } else if (c == QLatin1Char('\t')) {
            row << cell;
            cell.clear();
            cellStarted = false;
        } else if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n')) {
            // The line feed that follows ends the row; a carriage return alone stays in the cell.
            continue;
        } else if (c == QLatin1Char('\n')) {
            endRow();
        } else {
            cell += c;
            cellStarted = true;
        }
    }
    // Text after the last line break is a last row; a break at the very end adds none.
    if (cellStarted || !cell.isEmpty() || !row.isEmpty() || quoted) endRow();
    return block;
}

/*
 * Opens a written workbook again and reads every part to its end, keeping only the head and the
 * tail of each. The archive's checksums find damaged bytes; comparing the root element's name in
 * the head with the closing tag in the tail finds XML that was cut before it was packed. The first
 * defect found ends the check.
 */
#include "output/workbook_check.h"

#include <zip.h>

#include <QByteArray>
#include <QFile>
#include <array>
#include <memory>

namespace {

// The archive is only read, so it is closed without writing anything back.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

struct PartCloser {
    void operator()(zip_file_t* part) const { zip_fclose(part); }
};

// The name of the first element, after any declaration, processing instruction or comment.
QByteArray rootName(const QByteArray& start) {
    qsizetype at = 0;
    while ((at = start.indexOf('<', at)) >= 0) {
        if (at + 1 < start.size() && start[at + 1] != '?' && start[at + 1] != '!') break;
        ++at;
    }
    if (at < 0) return {};
    qsizetype end = at + 1;
    while (end < start.size() && !QByteArrayView(" \t\r\n/>").contains(start[end]))
        ++end;
    return start.mid(at + 1, end - at - 1);
}

// With a head that opens `<worksheet ...>` the tail must end in `</worksheet>`. A root that closes
// itself, such as `<a/>`, counts only when head and tail are the same bytes, so that the "/>" of
// some inner element at a cut does not pass.
bool closesItsRoot(const QByteArray& start, QByteArray end) {
    const QByteArray root = rootName(start);
    if (root.isEmpty()) return false;
    end = end.trimmed();
    return end.endsWith("</" + root + ">") || (start.trimmed() == end && end.endsWith("/>"));
}

}  // namespace

std::optional<QString> workbookDefect(const QString& path) {
    int error = 0;
    const std::unique_ptr<zip_t, ArchiveCloser> archive(
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error));
    if (!archive) return QStringLiteral("Die Arbeitsmappe lässt sich nicht wieder lesen");
    constexpr qsizetype kStart = 512;
    constexpr qsizetype kEnd = 128;
    std::array<char, 1 << 16> buffer;
    const zip_int64_t parts = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < parts; ++index) {
        const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(index), 0);
        std::unique_ptr<zip_file_t, PartCloser> file(
            name ? zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0) : nullptr);
        if (!file) return QStringLiteral("Ein Teil der Arbeitsmappe lässt sich nicht lesen");
        const QByteArray part(name);
        QByteArray start;
        QByteArray end;
        zip_int64_t read = 0;
        // Reading a part to its end compares its checksum: a mismatch ends it with an error.
        while ((read = zip_fread(file.get(), buffer.data(), buffer.size())) > 0) {
            if (start.size() < kStart)
                start.append(buffer.data(), qMin<qsizetype>(static_cast<qsizetype>(read), kStart));
            end.append(buffer.data(), static_cast<qsizetype>(read));
            // Keeps memory small for large sheets: the tail is cut to its last 128 bytes once it
            // exceeds 256.
            if (end.size() > 2 * kEnd) end.remove(0, end.size() - kEnd);
        }
        // The close can report an error too. release() hands the part over so that it is not
        // closed a second time; after a read error the pointer closes it.
        if (read < 0 || zip_fclose(file.release()) != 0)
            return QStringLiteral("'%1' in der Arbeitsmappe ist beschädigt")
                .arg(QString::fromUtf8(part));
        if ((part.endsWith(".xml") || part.endsWith(".rels")) && !closesItsRoot(start, end))
            return QStringLiteral("'%1' in der Arbeitsmappe ist unvollständig geschrieben")
                .arg(QString::fromUtf8(part));
    }
    if (parts <= 0) return QStringLiteral("Die Arbeitsmappe ist leer");
    return std::nullopt;
}

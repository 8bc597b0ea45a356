#include "output/workbook_check.h"

#include <minizip/unzip.h>

#include <QByteArray>
#include <QFile>
#include <array>
#include <memory>

namespace {

struct ArchiveCloser {
    void operator()(void* archive) const { unzClose(archive); }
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

bool closesItsRoot(const QByteArray& start, QByteArray end) {
    const QByteArray root = rootName(start);
    if (root.isEmpty()) return false;
    end = end.trimmed();
    return end.endsWith("</" + root + ">") || (start.trimmed() == end && end.endsWith("/>"));
}

}  // namespace

std::optional<QString> workbookDefect(const QString& path) {
    const std::unique_ptr<void, ArchiveCloser> archive(
        unzOpen64(QFile::encodeName(path).constData()));
    if (!archive) return QStringLiteral("Die Arbeitsmappe lässt sich nicht wieder lesen");
    constexpr qsizetype kStart = 512;
    constexpr qsizetype kEnd = 128;
    std::array<char, 1 << 16> buffer;
    int parts = 0;
    for (int step = unzGoToFirstFile(archive.get()); step == UNZ_OK;
         step = unzGoToNextFile(archive.get())) {
        std::array<char, 512> name{};
        if (unzGetCurrentFileInfo64(archive.get(), nullptr, name.data(), name.size() - 1, nullptr,
                                    0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(archive.get()) != UNZ_OK)
            return QStringLiteral("Ein Teil der Arbeitsmappe lässt sich nicht lesen");
        const QByteArray part(name.data());
        QByteArray start;
        QByteArray end;
        int read = 0;
        while ((read = unzReadCurrentFile(archive.get(), buffer.data(), buffer.size())) > 0) {
            if (start.size() < kStart) start.append(buffer.data(), qMin<qsizetype>(read, kStart));
            end.append(buffer.data(), read);
            if (end.size() > 2 * kEnd) end.remove(0, end.size() - kEnd);
        }
        // Closing the part compares its checksum.
        if (unzCloseCurrentFile(archive.get()) != UNZ_OK || read < 0)
            return QStringLiteral("'%1' in der Arbeitsmappe ist beschädigt")
                .arg(QString::fromUtf8(part));
        if ((part.endsWith(".xml") || part.endsWith(".rels")) && !closesItsRoot(start, end))
            return QStringLiteral("'%1' in der Arbeitsmappe ist unvollständig geschrieben")
                .arg(QString::fromUtf8(part));
        ++parts;
    }
    if (parts == 0) return QStringLiteral("Die Arbeitsmappe ist leer");
    return std::nullopt;
}

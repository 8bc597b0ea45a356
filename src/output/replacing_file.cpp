#include "output/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

QString temporaryName(const QFileInfo& target) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(36)]);
    return target.absoluteDir().filePath(QStringLiteral(".%1.%2").arg(target.fileName(), suffix));
}

// The folder's entry of the new name is on the disk only once the folder is synced too.
void syncFolder(const QString& path) {
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    ::fsync(folder);
    ::close(folder);
}

}  // namespace

QString fileErrorText(int errorNumber) {
    switch (errorNumber) {
        case ENOSPC:
            return QStringLiteral("Kein Platz auf dem Datenträger");
        case EDQUOT:
            return QStringLiteral("Der zugeteilte Speicherplatz ist aufgebraucht");
        case EFBIG:
            return QStringLiteral("Die Datei wird größer, als das System erlaubt");
        case EACCES:
        case EPERM:
            return QStringLiteral("Keine Berechtigung");
        case EROFS:
            return QStringLiteral("Der Datenträger ist schreibgeschützt");
        case ENOENT:
            return QStringLiteral("Den Ordner gibt es nicht");
        case ENOTDIR:
            return QStringLiteral("Ein Teil des Pfads ist kein Ordner");
        case EISDIR:
            return QStringLiteral("Unter diesem Namen steht ein Ordner");
        case ENAMETOOLONG:
            return QStringLiteral("Der Name ist zu lang");
        case EIO:
            return QStringLiteral("Ein- oder Ausgabefehler des Datenträgers");
        default:
            return QStringLiteral("Systemfehler %1 (%2)")
                .arg(errorNumber)
                .arg(QString::fromLocal8Bit(std::strerror(errorNumber)));
    }
}

ReplacingFile::ReplacingFile(QString target) : target_(std::move(target)) {}

ReplacingFile::~ReplacingFile() {
    if (!committed_) cancel();
}

bool ReplacingFile::failWith(int errorNumber) {
    fail(fileErrorText(errorNumber));
    return false;
}

void ReplacingFile::fail(const QString& reason) {
    if (!failed_) error_ = reason;
    failed_ = true;
}

bool ReplacingFile::open() {
    // A link stays a link: the file it leads to is the one replaced.
    if (const QFileInfo link(target_); link.isSymLink() && link.exists())
        target_ = link.canonicalFilePath();
    const QByteArray target = QFile::encodeName(target_);
    struct stat older {};
    const bool olderExists = ::stat(target.constData(), &older) == 0;
    if (olderExists && S_ISDIR(older.st_mode)) return failWith(EISDIR);
    // A file its owner made read-only is not replaced behind his back.
    if (olderExists && ::access(target.constData(), W_OK) != 0) return failWith(errno);
    const QFileInfo info(target_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = temporaryName(info);
        // 0666 as for any new file: the umask takes off what the user keeps to himself.
        descriptor_ = ::open(QFile::encodeName(name).constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor_ >= 0) {
            temporary_ = name;
            break;
        }
        if (errno != EEXIST) return failWith(errno);
    }
    if (descriptor_ < 0) return failWith(EEXIST);
    // An older file's readers keep reading the new one.
    if (olderExists && S_ISREG(older.st_mode)) ::fchmod(descriptor_, older.st_mode & 07777);
    return true;
}

bool ReplacingFile::write(const char* data, std::size_t size) {
    if (failed_) return false;
    while (size > 0) {
        const ssize_t written = ::write(descriptor_, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return failWith(errno);
        }
        // A short write is followed by one that fails with the reason, or by the rest.
        if (written == 0) return failWith(EIO);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void ReplacingFile::closeDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
}

bool ReplacingFile::commit() {
    if (failed_ || descriptor_ < 0) {
        cancel();
        return false;
    }
    // Whoever wrote the bytes (this object or a writer through the path), they are on the disk
    // before the name changes: a crash then leaves the older file or the whole new one.
    if (::fsync(descriptor_) != 0 && errno != EINVAL) {
        failWith(errno);
        cancel();
        return false;
    }
    const int closed = ::close(descriptor_);
    descriptor_ = -1;
    if (closed != 0 && errno != EINTR) {
        failWith(errno);
        cancel();
        return false;
    }
    if (::rename(QFile::encodeName(temporary_).constData(),
                 QFile::encodeName(target_).constData()) != 0) {
        failWith(errno);
        cancel();
        return false;
    }
    committed_ = true;
    syncFolder(target_);
    return true;
}

void ReplacingFile::cancel() {
    closeDescriptor();
    if (!temporary_.isEmpty() && !committed_) ::unlink(QFile::encodeName(temporary_).constData());
    temporary_.clear();
}

#pragma once

#include <QString>
#include <cstddef>

// A file written under a temporary name beside its target that takes the target's name only once
// it is complete and on the disk. Until then an older file of that name stays as it was; a failure
// or a cancel removes the temporary file and leaves nothing of the target's name that was not
// there. The file gets the permissions an older file of that name had, or else those of any new
// file (the umask).
class ReplacingFile {
  public:
    explicit ReplacingFile(QString target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Makes the temporary file; false with error() when it cannot be made.
    bool open();
    // Where the bytes go, for a writer that opens the file itself.
    const QString& temporaryPath() const { return temporary_; }
    // Writes all the bytes or fails: a short write is tried again until the system names its
    // reason.
    bool write(const char* data, std::size_t size);
    // Puts the bytes on the disk and gives the file the target's name.
    bool commit();
    // Removes the temporary file; the target stays as it was.
    void cancel();

    // Why the last step failed, in words for the user ("Kein Platz auf dem Datenträger").
    const QString& error() const { return error_; }
    // Records a failure found by the writer itself; commit then refuses.
    void fail(const QString& reason);

  private:
    bool failWith(int errorNumber);
    void closeDescriptor();

    QString target_;
    QString temporary_;
    int descriptor_ = -1;
    bool failed_ = false;
    bool committed_ = false;
    QString error_;
};

// The reason behind a system error number, in German.
QString fileErrorText(int errorNumber);

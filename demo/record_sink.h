#pragma once

#include <QByteArray>
#include <cstdint>
#include <string_view>

// Where the record generators put the records: the values of one record by their column (the
// numbers of Column in demo_records.h), then execute() writes it. Text and bytes are not copied
// before execute(): they must stay alive until it has run.
class RecordSink {
  public:
    virtual ~RecordSink() = default;

    virtual void bindNull(int column) = 0;
    virtual void bindInt(int column, std::int64_t value) = 0;
    virtual void bindDouble(int column, double value) = 0;
    virtual void bindText(int column, std::string_view text) = 0;
    // A null array stays NULL; an empty one is an empty value.
    virtual void bindBlobOrNull(int column, const QByteArray& bytes) = 0;
    virtual void execute() = 0;
};

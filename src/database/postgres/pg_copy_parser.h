#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A field of a record in the server's binary form; a length of -1 is NULL.
struct PgField {
    const char* data = nullptr;
    int length = -1;

    bool isNull() const { return length < 0; }
    std::string_view bytes() const {
        return {data, static_cast<std::size_t>(length < 0 ? 0 : length)};
    }
};

// Splits the data of `COPY ... TO STDOUT (FORMAT binary)` into records of fields, whatever pieces
// the data come in: a record cut between two pieces is kept until the rest arrives.
class PgCopyParser {
  public:
    enum class Next { Record, NeedMore, End, Malformed };

    explicit PgCopyParser(int columns) : fields_(static_cast<std::size_t>(columns)) {}

    // The next piece of data, once next() asked for more. The piece must stay until next() asks
    // again; the fields of a record stay valid until then.
    void feed(std::string_view piece);
    // The next record (its fields in fields()), or what stands in the way of one.
    Next next();
    std::span<const PgField> fields() const { return fields_; }

  private:
    // Keeps the part not yet read, before the piece it lies in goes.
    void keepRest();

    std::vector<PgField> fields_;
    std::string carry_;
    std::string_view data_;
    std::size_t pos_ = 0;
    bool headerRead_ = false;
    bool ended_ = false;
};

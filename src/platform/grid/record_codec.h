#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/grid/cell_value.h"
#include "platform/grid/learned_texts.h"

// The bytes of one row in the cell store: its cells one after the other, then the row's key.
// A cell starts with a byte that says what follows:
//
//   0x00-0xDF  a text of that many bytes, which follow
//   0xE0-0xEF  one of the column's choices (its first sixteen), nothing follows
//   0xF0       a longer text: its length (varint), then its bytes
//   0xF1       an integer v >= 0: v (varint)
//   0xF2       an integer v < 0: -1 - v (varint)
//   0xF3       an integer the row's key repeats: the key's first byte, then the integer as a
//              zigzag varint. The key is those bytes; the record holds no key of its own then.
//   0xF4       an integer that is a whole number of days in seconds (a date): the days (zigzag)
//   0xF5       a real: its eight bytes
//   0xF6-0xF9  a real that an integer m >= 0 divided by 1, 10, 100 or 1000 gives exactly: m
//   0xFA-0xFD  the same for m < 0: -1 - m. Prices with two decimals take three or four bytes.
//   0xFE       a text the store holds once for many rows (learned_texts.h): its number (varint)
//
// A key of its own follows the cells as its length (varint) and its bytes; no key is length 0.
// Every value reads back exactly as it was given, bit for bit (-0.0, subnormals, infinities).
class RecordCodec {
  public:
    RecordCodec() = default;
    RecordCodec(const RecordCodec& other);
    RecordCodec& operator=(const RecordCodec& other);
    RecordCodec(RecordCodec&&) noexcept = default;
    RecordCodec& operator=(RecordCodec&&) noexcept = default;

    int columnCount() const { return static_cast<int>(choices_.size()); }
    void insertColumn(int position);
    // Texts the column holds often, each kept as one byte (the first sixteen of them).
    void setChoices(int column, std::vector<std::string> choices);
    const std::vector<std::string>& choices(int column) const {
        return choices_[static_cast<std::size_t>(column)];
    }
    // The texts held once for many rows, of any column: like choices, they are not among the
    // bytes of a record.
    const LearnedTexts& learnedTexts() const { return learned_; }

    // A codec for records written apart (on another thread) and taken over with adoptLearned:
    // it knows the texts learned so far and learns new ones under numbers of its own.
    RecordCodec apart() const;
    // Takes over the learned texts of a codec made by apart(), so that the records it wrote read
    // the same here. False, and nothing changes, when they were not learned apart from this one.
    bool adoptLearned(RecordCodec&& other);
    // Texts of a column are learned once it has written this many (kLearnFrom by default).
    void setLearnFrom(std::uint64_t texts) { learnFrom_ = texts; }
    // Learning costs the load of a table a hash and a look-up for each text, about a tenth of
    // its time, and pays in memory where the table is large: half a table of a million rows,
    // which the load's helper reads beside the load, is read as before.
    static constexpr std::uint64_t kLearnFrom = 600000;
    // Forgets the learned texts (no record may name them any more).
    void forgetLearned();
    // Ends learning new texts after a bulk load and releases what only learning needs; the texts
    // learned stay.
    void endLearning();
    std::size_t heapBytes() const;

    // The record of a row: missing cells are empty, cells past the column count ignored. Its
    // bytes stay until the next encode.
    std::string_view encode(std::span<const CellValue> cells, std::string_view key);

    CellValue cell(const char* record, int column) const;
    // Every cell at once (out holds one per column).
    void cells(const char* record, std::span<CellValue> out) const;
    std::string_view key(const char* record) const;
    std::size_t size(const char* record) const;

  private:
    // The choice a text is, or -1.
    int choiceOf(std::size_t column, std::string_view text) const;
    const char* decode(const char* at, int column, CellValue& out) const;
    static const char* skip(const char* at);
    // The number of a learned text to write instead of its bytes, or -1.
    std::int64_t learnedNumber(std::size_t column, std::string_view text);
    void forgetLastFound();

    // Whether a column's texts come again often enough to be learned: a text is learned when it
    // comes a second time, seen by the hashes of the texts seen once.
    struct Learning {
        bool looking = true;
        // Texts written before learning starts.
        std::uint64_t before = 0;
        // The text found last, looked at first: columns of a few texts repeat it often.
        const char* lastData = nullptr;
        std::uint32_t lastSize = 0;
        std::uint32_t lastNumber = 0;
        std::uint64_t seen = 0;
        std::uint64_t repeated = 0;
        std::vector<std::uint64_t> seenOnce;  // open addressing; 0 is a free place
        std::size_t seenOnceCount = 0;
    };

    std::vector<std::vector<std::string>> choices_;
    // For each column: for a text of each length up to 31 bytes, the first choice of that length
    // (-1: none).
    using ChoiceLengths = std::array<std::int8_t, 32>;
    std::vector<ChoiceLengths> lengths_;
    LearnedTexts learned_;
    std::vector<Learning> learning_;
    bool learningEnded_ = false;
    std::uint64_t learnFrom_ = kLearnFrom;
    std::vector<char> buffer_;
};

/*
 * Packs one row's cells and key into a compact byte string and reads them back. The encoder writes
 * a tag byte and a payload for each column, in order, then the key unless an integer cell already
 * spells it. Reading walks the same tags from the front, since a record stores neither offsets nor
 * its own length. Choices and learned texts stand in the record as numbers, so the codec that
 * reads it needs the same choices, columns and learned texts as the one that wrote it. Encoding
 * also drives the learning: texts are counted per column, looked up, and given a number when they
 * repeat.
 */
#include "platform/grid/record_codec.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Tags below this one are themselves the length of a short text, so this value is also the first
// length that needs the long form.
constexpr std::uint8_t kFirstChoice = 0xE0;
constexpr std::uint8_t kLongText = 0xF0;
constexpr std::uint8_t kInteger = 0xF1;
constexpr std::uint8_t kNegativeInteger = 0xF2;
constexpr std::uint8_t kKeyInteger = 0xF3;
constexpr std::uint8_t kDays = 0xF4;
constexpr std::uint8_t kReal = 0xF5;
constexpr std::uint8_t kDecimal = 0xF6;          // to 0xF9: divided by 10^0 to 10^3
constexpr std::uint8_t kNegativeDecimal = 0xFA;  // to 0xFD
constexpr std::uint8_t kLearnedText = 0xFE;
// Shorter texts take no more room in the record than a learned text's number.
constexpr std::size_t kShortestLearned = 4;
constexpr std::size_t kLongestLearned = LearnedTexts::kLongest;
// The hashes of texts seen once that a column keeps while it learns (half of them in use at most);
// when that many are seen, the column goes on learning only if a quarter of its texts came again.
constexpr std::size_t kSeenOnceSlots = std::size_t{1} << 16;
constexpr std::int64_t kSecondsPerDay = 86400;
// The tags from 0xE0 up to 0xF0 leave room for 16 choices; a seventeenth would collide with
// kLongText.
constexpr std::size_t kMaxChoices = kLongText - kFirstChoice;
constexpr double kPowersOfTen[] = {1, 10, 100, 1000};
constexpr double kExactIntegers = 9007199254740992.0;  // 2^53: every integer up to it is a double

// Folds the sign into the lowest bit so that small negatives stay short as varints: 0, -1, 1, -2
// become 0, 1, 2, 3. The right shift yields all ones for a negative value, which flips the other
// bits.
std::uint64_t zigzag(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

std::int64_t unzigzag(std::uint64_t bits) {
    return static_cast<std::int64_t>(bits >> 1) ^ -static_cast<std::int64_t>(bits & 1);
}

// Seven bits a byte, lowest first, the high bit set on each byte but the last: 300 becomes AC 02.
// A 64-bit value takes at most ten bytes, and the caller must have made room for them.
char* writeVarint(char* out, std::uint64_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
}

// There is no end to check against: the pointer must stand at the start of a complete varint.
const char* readVarint(const char* in, std::uint64_t& value) {
    value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*in++);
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80)) return in;
    }
}

const char* skipVarint(const char* in) {
    while (static_cast<unsigned char>(*in) & 0x80)
        ++in;
    return in + 1;
}

// The scale (0 to 3) and integer m of a real that m / 10^scale gives back bit for bit; false for
// any other real. Division of two exact doubles rounds once, so the check is the decoding itself;
// it is made only for a scale at which the real is a whole number to within rounding.
bool decimalForm(double value, int& scale, std::int64_t& m) {
    // Scales are tried from the smallest, so m stays as short as possible. 12.5 is no whole number
    // at scale 0, gives 125 at scale 1, and 125 / 10 is 12.5 again.
    for (int k = 0; k < 4; ++k) {
        const double scaled = value * kPowersOfTen[k];
        // Written as a negated comparison so that a NaN, for which every comparison is false,
        // leaves here too. The bound also keeps the cast below within range, and larger scales
        // could only exceed it further.
        if (!(std::fabs(scaled) <= kExactIntegers)) return false;  // too large, or no number
        // Rounded without a library call; a candidate rounded the wrong way only fails the test.
        const auto candidate = static_cast<std::int64_t>(scaled + std::copysign(0.5, scaled));
        const auto whole = static_cast<double>(candidate);
        if (std::fabs(scaled - whole) > 1e-9 * std::fabs(whole)) continue;
        // Compares bits, not values: -0.0 equals 0.0 but would lose its sign through the integer
        // 0, so it fails here and is stored as a raw real.
        if (std::bit_cast<std::uint64_t>(whole / kPowersOfTen[k]) ==
            std::bit_cast<std::uint64_t>(value)) {
            scale = k;
            m = candidate;
            return true;
        }
    }
    return false;
}

// Whether the key is one byte followed by the varint the integer is written as.
bool keyRepeats(std::string_view key, std::uint64_t bits) {
    // One leading byte and a varint of one to ten bytes make 2 to 11 bytes; this also bounds the
    // work for keys of any other length.
    if (key.size() < 2 || key.size() > 11) return false;
    char varint[10];
    const char* end = writeVarint(varint, bits);
    return key.substr(1) == std::string_view(varint, static_cast<std::size_t>(end - varint));
}

// Short texts are the common cell: compared and copied without a library call.
constexpr std::size_t kShortText = 16;

bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() > kShortText) return std::memcmp(a.data(), b.data(), a.size()) == 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

char* writeText(char* out, std::string_view text) {
    const std::size_t length = text.size();
    // A text of 223 bytes still has its length as its tag (0xDF); one of 224 bytes gets 0xF0, then
    // the varint E0 01.
    if (length < kFirstChoice) {
        *out++ = static_cast<char>(length);
    } else {
        *out++ = static_cast<char>(kLongText);
        out = writeVarint(out, length);
    }
    if (length <= kShortText) {
        for (std::size_t i = 0; i < length; ++i)
            out[i] = text[i];
    } else {
        std::memcpy(out, text.data(), length);
    }
    return out + length;
}

char* writeReal(char* out, double value) {
    int scale = 0;
    std::int64_t m = 0;
    // The scale is added to the tag and a negative m is stored as -1 - m: -12.5 has scale 1 and m
    // = -125, so it becomes tag 0xFB and the varint 124.
    if (decimalForm(value, scale, m)) {
        *out++ = static_cast<char>((m < 0 ? kNegativeDecimal : kDecimal) + scale);
        return writeVarint(out, static_cast<std::uint64_t>(m < 0 ? ~m : m));
    }
    *out++ = static_cast<char>(kReal);
    // Copied bytewise because the place in the record has no alignment a double could rely on.
    std::memcpy(out, &value, sizeof(double));
    return out + sizeof(double);
}

}  // namespace

// The three vectors are indexed by the same column number and must grow together. Records hold no
// column count, so those written before the insertion do not fit the new layout.
void RecordCodec::insertColumn(int position) {
    const auto at = static_cast<std::ptrdiff_t>(std::clamp(position, 0, columnCount()));
    learning_.insert(learning_.begin() + at, Learning());
    choices_.insert(choices_.begin() + at, std::vector<std::string>());
    ChoiceLengths none;
    none.fill(-1);
    lengths_.insert(lengths_.begin() + at, none);
}

void RecordCodec::setChoices(int column, std::vector<std::string> choices) {
    if (column < 0 || column >= columnCount()) return;
    if (choices.size() > kMaxChoices) choices.resize(kMaxChoices);
    ChoiceLengths& lengths = lengths_[static_cast<std::size_t>(column)];
    lengths.fill(-1);
    // Runs backwards so that the lowest index of each length is the one left standing: for "aa",
    // "b", "cc" the entry for length 2 ends as 0. Choices of 32 bytes or more get no entry and are
    // found by choiceOf's full scan.
    for (std::size_t k = choices.size(); k-- > 0;) {
        if (choices[k].size() < lengths.size())
            lengths[choices[k].size()] = static_cast<std::int8_t>(k);
    }
    // Records name a choice by its position in this list, so changing the order or the texts
    // changes what existing records read as.
    choices_[static_cast<std::size_t>(column)] = std::move(choices);
}

int RecordCodec::choiceOf(std::size_t column, std::string_view text) const {
    const std::vector<std::string>& choices = choices_[column];
    // Choices of different lengths are the usual case: the length alone names the one to compare.
    const ChoiceLengths& lengths = lengths_[column];
    if (text.size() < lengths.size()) {
        const int first = lengths[text.size()];
        if (first < 0) return -1;
        // Every choice before the first one of this length has another length, so the scan can
        // start there.
        for (std::size_t k = static_cast<std::size_t>(first); k < choices.size(); ++k) {
            if (sameText(choices[k], text)) return static_cast<int>(k);
        }
        return -1;
    }
    for (std::size_t k = 0; k < choices.size(); ++k) {
        if (sameText(choices[k], text)) return static_cast<int>(k);
    }
    return -1;
}

// Has side effects besides its answer: it remembers the last text found, counts repeats and may
// add the text to the store. Once a column has stopped looking, even texts already learned are
// written out in full.
std::int64_t RecordCodec::learnedNumber(std::size_t column, std::string_view text) {
    Learning& learning = learning_[column];
    if (!learning.looking || text.size() < kShortestLearned || text.size() > kLongestLearned)
        return -1;
    if (text.size() == learning.lastSize &&
        std::memcmp(text.data(), learning.lastData, text.size()) == 0)
        return learning.lastNumber;
    const std::uint32_t hash = LearnedTexts::hashOf(text);
    const std::int64_t known = learned_.find(text, hash);
    if (known >= 0) {
        // Points at the store's copy rather than the caller's text, which need not outlive this
        // call; the store's copy stays in place until it is cleared.
        learning.lastData = learned_.text(static_cast<std::uint64_t>(known)).data();
        learning.lastSize = static_cast<std::uint32_t>(text.size());
        learning.lastNumber = static_cast<std::uint32_t>(known);
        return known;
    }
    if (learningEnded_) return -1;
    // Learned the second time it comes: a text that comes once costs a hash for a while only.
    // The hash and the text's length tell texts apart well enough for that.
    if (learning.seenOnce.empty()) learning.seenOnce.assign(kSeenOnceSlots, 0);
    // Hash in the upper half, length above the lowest bit, and that bit set so that no entry
    // equals 0, the mark of a free slot. Hash 5 and length 4 give (5 << 32) | 9.
    const std::uint64_t seen = (std::uint64_t{hash} << 32) | (text.size() << 1) | 1;
    std::size_t slot = hash & (kSeenOnceSlots - 1);
    // Linear probing ends because the table is emptied or released once half its slots are taken,
    // so a free slot remains.
    while (learning.seenOnce[slot] != 0 && learning.seenOnce[slot] != seen)
        slot = (slot + 1) & (kSeenOnceSlots - 1);
    ++learning.seen;
    // Two texts of equal hash and length pass for one here; the effect is merely that the second
    // is learned at its first coming, under its own bytes.
    if (learning.seenOnce[slot] == seen) {
        ++learning.repeated;
        return learned_.add(text, hash);
    }
    learning.seenOnce[slot] = seen;
    // Each text counted in seen went either to repeated or to seenOnceCount, so at 32768 entries
    // the column goes on from 10923 repeats: 4 * 10923 = 43692 is not below 43691, while 10922
    // repeats end it.
    if (++learning.seenOnceCount < kSeenOnceSlots / 2) return -1;
    // A column of texts that hardly come again (names, addresses) is left as it is.
    if (learning.repeated * 4 < learning.seen) learning.looking = false;
    // Each round is judged on its own counts, so a column that repeated early can still be given
    // up later.
    learning.seen = learning.repeated = 0;
    learning.seenOnceCount = 0;
    if (learning.looking) {
        std::fill(learning.seenOnce.begin(), learning.seenOnce.end(), 0);
    } else {
        // Assigning a new vector gives back the table's 512 KiB; clear() would keep the capacity.
        learning.seenOnce = std::vector<std::uint64_t>();
    }
    return -1;
}

// buffer_ is not copied, as it holds nothing but the last encoded record.
RecordCodec::RecordCodec(const RecordCodec& other)
    : choices_(other.choices_),
      lengths_(other.lengths_),
      learned_(other.learned_),
      learning_(other.learning_),
      learningEnded_(other.learningEnded_),
      learnFrom_(other.learnFrom_) {
    // The texts found last are the other's: this one holds copies of them.
    forgetLastFound();
}

RecordCodec& RecordCodec::operator=(const RecordCodec& other) {
    if (this != &other) {
        // The copy is complete before anything here changes, so a failed allocation leaves this
        // codec as it was.
        RecordCodec copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Choices and each column's counts carry over, so the copy goes on learning from the present state
// instead of waiting through learnFrom_ texts again.
RecordCodec RecordCodec::apart() const {
    RecordCodec copy = *this;
    copy.learned_ = learned_.apart();
    copy.forgetLastFound();
    return copy;
}

// Takes the texts alone: the other codec's choices and counts are not merged, so its records read
// the same here only if both hold the same choices.
bool RecordCodec::adoptLearned(RecordCodec&& other) {
    return learned_.adopt(std::move(other.learned_));
}

void RecordCodec::forgetLearned() {
    learned_.clear();
    learningEnded_ = false;
    // Clearing the store ends the life of the texts lastData points to, so this reset is needed as
    // well as restarting the counts.
    for (Learning& learning : learning_)
        learning = Learning();
}

void RecordCodec::forgetLastFound() {
    for (Learning& learning : learning_) {
        learning.lastData = nullptr;
        // Size 0 is what disables the shortcut in learnedNumber: texts that get that far have at
        // least kShortestLearned bytes, so the null pointer is not compared.
        learning.lastSize = 0;
    }
}

void RecordCodec::endLearning() {
    // Lookups go on after this: a text already learned is still written as its number, while an
    // unknown one is written in full.
    learningEnded_ = true;
    for (Learning& learning : learning_) {
        learning.seenOnce = std::vector<std::uint64_t>();
        learning.seenOnceCount = 0;
    }
}

std::size_t RecordCodec::heapBytes() const {
    std::size_t bytes = learned_.heapBytes() + buffer_.capacity();
    for (const Learning& learning : learning_)
        bytes += learning.seenOnce.capacity() * sizeof(std::uint64_t);
    return bytes;
}

std::string_view RecordCodec::encode(std::span<const CellValue> cells, std::string_view key) {
    // This runs once per row of a full load: one pass that writes each cell as it comes, into
    // room made once for the longest the record can be.
    const std::size_t columns = choices_.size();
    const std::size_t given = std::min(cells.size(), columns);
    // Room for the worst case, since the writers check no bounds. Twelve bytes cover the largest
    // fixed part of a cell, the key integer's tag, key byte and ten varint bytes; ten more cover
    // the key's length.
    std::size_t longest = columns * 12 + key.size() + 10;
    for (std::size_t k = 0; k < given; ++k)
        longest += cells[k].text.size();
    // The buffer grows but does not shrink, and growing may move it, so the start pointer is taken
    // afterwards.
    if (buffer_.size() < longest) buffer_.resize(longest);
    char* const start = buffer_.data();
    char* out = start;
    bool keyInCell = false;
    for (std::size_t k = 0; k < given; ++k) {
        const CellValue& cell = cells[k];
        switch (cell.type) {
            case CellValue::Type::Text: {
                // Choices come before learning: they take one byte, and texts matched here do not
                // count towards learnFrom_.
                const int choice = choices_[k].empty() ? -1 : choiceOf(k, cell.text);
                if (choice >= 0) {
                    *out++ = static_cast<char>(kFirstChoice + choice);
                    break;
                }
                // Until a column has written enough texts, this is all learning costs.
                Learning& learning = learning_[k];
                // The comma expression counts the text and yields -1 until learnFrom_ texts were
                // written; from then on learnedNumber decides.
                const std::int64_t learned = learning.before < learnFrom_
                                                 ? (++learning.before, -1)
                                                 : learnedNumber(k, cell.text);
                if (learned >= 0) {
                    *out++ = static_cast<char>(kLearnedText);
                    out = writeVarint(out, static_cast<std::uint64_t>(learned));
                } else {
                    out = writeText(out, cell.text);
                }
                break;
            }
            case CellValue::Type::Integer: {
                const std::int64_t value = cell.integer;
                // The first matching cell carries the key and later equal integers are written
                // plainly. Zigzag is the form the key must have for its bytes to be shared.
                if (!keyInCell && keyRepeats(key, zigzag(value))) {
                    *out++ = static_cast<char>(kKeyInteger);
                    *out++ = key.front();
                    out = writeVarint(out, zigzag(value));
                    keyInCell = true;
                } else if (value != 0 && value % kSecondsPerDay == 0) {
                    *out++ = static_cast<char>(kDays);
                    // Ten days, 864000 seconds, become zigzag 20 in one byte instead of a
                    // three-byte varint. Zero is left to the plain form, which is as short.
                    out = writeVarint(out, zigzag(value / kSecondsPerDay));
                } else {
                    *out++ = static_cast<char>(value < 0 ? kNegativeInteger : kInteger);
                    // The complement maps -1 to 0 and, unlike a negation, cannot overflow for the
                    // smallest integer.
                    out = writeVarint(out, static_cast<std::uint64_t>(value < 0 ? ~value : value));
                }
                break;
            }
            case CellValue::Type::Real:
                out = writeReal(out, cell.real);
                break;
        }
    }
    // Readers step over exactly one cell per column to reach the key, so missing cells still need
    // their byte.
    for (std::size_t k = given; k < columns; ++k)
        *out++ = 0;  // an empty text
    if (!keyInCell) {
        out = writeVarint(out, key.size());
        if (!key.empty()) std::memcpy(out, key.data(), key.size());
        out += key.size();
    }
    return {start, static_cast<std::size_t>(out - start)};
}

// Returns the place just after the cell, which lets cells() read a whole row in one pass. The
// column matters for choices alone.
const char* RecordCodec::decode(const char* at, int column, CellValue& out) const {
    const auto tag = static_cast<std::uint8_t>(*at++);
    if (tag < kFirstChoice) {
        out = CellValue(std::string_view(at, tag));
        return at + tag;
    }
    if (tag < kLongText) {
        const std::vector<std::string>& choices = choices_[static_cast<std::size_t>(column)];
        const std::size_t choice = tag - kFirstChoice;
        // A choice number beyond the current list gives a default cell instead of reading past the
        // list.
        out = choice < choices.size() ? CellValue(std::string_view(choices[choice])) : CellValue();
        return at;
    }
    std::uint64_t bits = 0;
    switch (tag) {
        case kLongText:
            at = readVarint(at, bits);
            out = CellValue(std::string_view(at, bits));
            return at + bits;
        case kReal: {
            double real = 0;
            std::memcpy(&real, at, sizeof(double));
            out = CellValue::ofReal(real);
            return at + sizeof(double);
        }
        case kKeyInteger:
            // Steps over the key's first byte, which is no part of the integer.
            at = readVarint(at + 1, bits);
            out = CellValue::ofInteger(unzigzag(bits));
            return at;
        case kLearnedText:
            at = readVarint(at, bits);
            out = CellValue(learned_.text(bits));
            return at;
        default:
            break;
    }
    // The remaining tags all carry a single varint. The order of the tests below matters: the
    // decimal ranges are told apart by comparison after the lower tags are ruled out.
    at = readVarint(at, bits);
    if (tag == kInteger) {
        out = CellValue::ofInteger(static_cast<std::int64_t>(bits));
    } else if (tag == kNegativeInteger) {
        out = CellValue::ofInteger(~static_cast<std::int64_t>(bits));
    } else if (tag == kDays) {
        out = CellValue::ofInteger(unzigzag(bits) * kSecondsPerDay);
    } else if (tag < kNegativeDecimal) {
        // The same division decimalForm tried when writing, which is why the real comes back bit
        // for bit.
        out = CellValue::ofReal(static_cast<double>(static_cast<std::int64_t>(bits)) /
                                kPowersOfTen[tag - kDecimal]);
    } else {
        // Tag 0xFB with 124 gives -125 / 10 = -12.5. The mask leaves the differences 0 to 3 as
        // they are and keeps the index inside the table.
        out = CellValue::ofReal(static_cast<double>(~static_cast<std::int64_t>(bits)) /
                                kPowersOfTen[(tag - kNegativeDecimal) & 3]);
    }
    return at;
}

// Must agree with encode and decode on the length of every tag's payload; a new tag with anything
// but one varint needs its own case here.
const char* RecordCodec::skip(const char* at) {
    const auto tag = static_cast<std::uint8_t>(*at++);
    if (tag < kFirstChoice) return at + tag;
    if (tag < kLongText) return at;
    switch (tag) {
        case kLongText: {
            std::uint64_t length = 0;
            at = readVarint(at, length);
            return at + length;
        }
        case kReal:
            return at + sizeof(double);
        case kKeyInteger:
            return skipVarint(at + 1);
        default:
            return skipVarint(at);
    }
}

// The cost grows with the column's position, so reading several cells of a row is cheaper through
// cells(). The column is not checked: one past the last would take the key's bytes for a cell.
CellValue RecordCodec::cell(const char* record, int column) const {
    const char* at = record;
    for (int k = 0; k < column; ++k)
        at = skip(at);
    CellValue value;
    decode(at, column, value);
    return value;
}

void RecordCodec::cells(const char* record, std::span<CellValue> out) const {
    const char* at = record;
    for (std::size_t k = 0; k < out.size(); ++k)
        at = decode(at, static_cast<int>(k), out[k]);
}

std::string_view RecordCodec::key(const char* record) const {
    const char* at = record;
    for (std::size_t k = 0; k < choices_.size(); ++k) {
        // Tests a byte at the start of a cell, so the same value inside a text or number is not
        // mistaken for the tag. For F3 78 AC 02 the key is the three bytes after the tag.
        if (static_cast<std::uint8_t>(*at) == kKeyInteger) {
            const char* end = skipVarint(at + 2);
            return {at + 1, static_cast<std::size_t>(end - at - 1)};
        }
        at = skip(at);
    }
    std::uint64_t length = 0;
    at = readVarint(at, length);
    return {at, length};
}

std::size_t RecordCodec::size(const char* record) const {
    const char* at = record;
    bool keyInCell = false;
    for (std::size_t k = 0; k < choices_.size(); ++k) {
        // Looked at before skipping, as the tag is behind the pointer afterwards. Unlike key(),
        // the walk must go on to the last cell to find the record's end.
        keyInCell = keyInCell || static_cast<std::uint8_t>(*at) == kKeyInteger;
        at = skip(at);
    }
    if (!keyInCell) {
        std::uint64_t length = 0;
        at = readVarint(at, length);
        at += length;
    }
    return static_cast<std::size_t>(at - record);
}

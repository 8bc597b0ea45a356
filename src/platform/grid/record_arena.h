#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

// The memory the cell store's records live in: blocks filled front to back, each record named by
// a 32-bit place (its block and its offset there) instead of a pointer, which halves the store's
// row index. Places grow in the order records were written, across blocks too.
//
// Blocks hold up to 2 MiB; a record larger than that gets a block of its own. 2048 blocks make
// 4 GiB of records, the most one store holds.
class RecordArena {
  public:
    using Place = std::uint32_t;

    RecordArena() = default;
    ~RecordArena();
    RecordArena(RecordArena&& other) noexcept = default;
    RecordArena& operator=(RecordArena&& other) noexcept = default;
    RecordArena(const RecordArena&) = delete;
    RecordArena& operator=(const RecordArena&) = delete;

    // Room for a record of `bytes`; throws std::bad_alloc when there is none.
    char* allocate(std::size_t bytes, Place& place);
    const char* at(Place place) const {
        return blocks_[place >> kOffsetBits].data.get() + (place & kOffsetMask);
    }

    // Takes over the blocks of another arena after its own: a record at place p there is at
    // place p + the returned shift here. False, and nothing moves, when they would be too many.
    bool adopt(RecordArena&& other, Place& shift);

    // Forgets every record but keeps the blocks for the records that usually follow (a reload).
    void clear();
    // Releases the blocks a clear kept and the block made ahead of need.
    void squeeze();
    // Bytes of memory held: blocks and the list of them.
    std::size_t heapBytes() const;
    // Bytes of the blocks in use.
    std::size_t allocated() const { return allocated_; }

    struct FreeBlock {
        void operator()(char* data) const;
    };

  private:
    static constexpr int kOffsetBits = 21;
    static constexpr Place kOffsetMask = (Place{1} << kOffsetBits) - 1;
    static constexpr std::size_t kBlockLimit = std::size_t{1} << kOffsetBits;
    static constexpr std::size_t kMaxBlocks = std::size_t{1} << (32 - kOffsetBits);

    struct Block {
        std::unique_ptr<char[], FreeBlock> data;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };

    void startBlock(std::size_t bytes);
    // The next full-sized block, made and first touched on another core while records are written
    // into the current one.
    Block takeFullBlock();
    void dropReserve();

    std::vector<Block> blocks_;
    std::vector<Block> spare_;
    std::future<Block> reserve_;
    std::size_t allocated_ = 0;
};

#include "platform/grid/record_arena.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kFirstBlockSize = 64 * 1024;
// Blocks come from malloc like any other memory (aligning them for huge pages would cost a block's
// size again in address space for each).
std::unique_ptr<char[], RecordArena::FreeBlock> allocateBlock(std::size_t size) {
    return std::unique_ptr<char[], RecordArena::FreeBlock>(static_cast<char*>(std::malloc(size)));
}

// Writes a byte into every page, so that the kernel maps them now (on the core that runs this)
// rather than one fault at a time while records are written.
void touchPages(char* data, std::size_t size) {
    for (std::size_t at = 0; at < size; at += 4096)
        data[at] = 0;
}

}  // namespace

void RecordArena::FreeBlock::operator()(char* data) const { std::free(data); }

RecordArena::~RecordArena() { dropReserve(); }

RecordArena::Block RecordArena::takeFullBlock() {
    Block block;
    if (reserve_.valid()) block = reserve_.get();
    if (!block.data) {
        block.capacity = kBlockLimit;
        block.data = allocateBlock(block.capacity);
        if (!block.data) throw std::bad_alloc();
    }
    // A store that took one full block usually takes another soon.
    reserve_ = std::async(std::launch::async, [] {
        Block made;
        made.capacity = kBlockLimit;
        made.data = allocateBlock(made.capacity);
        if (made.data) touchPages(made.data.get(), made.capacity);
        return made;
    });
    return block;
}

void RecordArena::dropReserve() {
    if (reserve_.valid()) reserve_.get();
}

void RecordArena::startBlock(std::size_t bytes) {
    if (blocks_.size() >= kMaxBlocks) throw std::bad_alloc();
    // Blocks double up to the largest, so that a small table takes little memory and a large one
    // soon fills blocks made ahead on another core.
    const std::size_t wanted = std::max(kFirstBlockSize, std::min(allocated_, kBlockLimit));
    if (bytes > kBlockLimit) {
        // A record of its own: its block is as large as it is, and full.
        auto data = allocateBlock(bytes);
        if (!data) throw std::bad_alloc();
        blocks_.push_back(Block{std::move(data), bytes, 0});
    } else if (!spare_.empty() && spare_.front().capacity >= std::max(bytes, wanted)) {
        // A block kept from before the last clear: reloading reuses memory already mapped.
        blocks_.push_back(std::move(spare_.front()));
        spare_.erase(spare_.begin());
        blocks_.back().used = 0;
    } else if (wanted == kBlockLimit) {
        blocks_.push_back(takeFullBlock());
    } else {
        const std::size_t size = std::max(wanted, bytes);
        auto data = allocateBlock(size);
        if (!data) throw std::bad_alloc();
        blocks_.push_back(Block{std::move(data), size, 0});
    }
    allocated_ += blocks_.back().capacity;
}

char* RecordArena::allocate(std::size_t bytes, Place& place) {
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < bytes) startBlock(bytes);
    Block& block = blocks_.back();
    place = static_cast<Place>(((blocks_.size() - 1) << kOffsetBits) | block.used);
    char* out = block.data.get() + block.used;
    // A block beyond the offsets' reach holds its one record and nothing after it.
    block.used = block.capacity > kBlockLimit ? block.capacity : block.used + bytes;
    return out;
}

bool RecordArena::adopt(RecordArena&& other, Place& shift) {
    if (blocks_.size() + other.blocks_.size() > kMaxBlocks) return false;
    other.dropReserve();
    shift = static_cast<Place>(blocks_.size() << kOffsetBits);
    for (Block& block : other.blocks_)
        blocks_.push_back(std::move(block));
    allocated_ += other.allocated_;
    other.blocks_.clear();
    other.allocated_ = 0;
    return true;
}

void RecordArena::clear() {
    // The blocks are kept for the rows that usually follow at once (a reload); squeeze() releases
    // what was not needed again. A block of one large record is of no use for that.
    for (Block& block : blocks_) {
        if (block.capacity <= kBlockLimit) spare_.push_back(std::move(block));
    }
    blocks_.clear();
    allocated_ = 0;
}

void RecordArena::squeeze() {
    dropReserve();
    spare_.clear();
    spare_.shrink_to_fit();
}

std::size_t RecordArena::heapBytes() const {
    std::size_t spare = 0;
    for (const Block& block : spare_)
        spare += block.capacity;
    return allocated_ + spare + blocks_.capacity() * sizeof(Block);
}

// The reply lines of TJGdata (t_Mem): an array of UTF-16 lines that callers
// index, size, resize, read and assign like a std::vector<std::u16string>,
// held compactly. A line of ASCII characters only (nearly every reply line:
// commands and numbers) is kept as one byte per character, any other line as
// its UTF-16 code units; the characters live in large shared blocks, so a
// million lines cost a few blocks instead of a million allocations, and the
// reply is saved from the bytes as they stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TReplyLines {
 public:
  TReplyLines() = default;
  TReplyLines(const TReplyLines& other);
  TReplyLines& operator=(const TReplyLines& other);
  TReplyLines(TReplyLines&&) noexcept = default;
  TReplyLines& operator=(TReplyLines&&) noexcept = default;

  // One line of a non-const array: reads as a std::u16string, takes a new
  // text by assignment.
  class Ref {
   public:
    Ref& operator=(std::u16string_view s) {
      lines_->Set(i_, s);
      return *this;
    }
    Ref& operator=(const Ref& other) { return *this = std::u16string(other); }
    operator std::u16string() const { return lines_->Get(i_); }
    std::u16string str() const { return lines_->Get(i_); }
    size_t size() const { return lines_->LineSize(i_); }
    bool empty() const { return size() == 0; }
    friend bool operator==(const Ref& a, std::u16string_view b) { return a.lines_->Equals(a.i_, b); }
    friend bool operator==(const Ref& a, const Ref& b) { return a.lines_->Equals(a.i_, b.str()); }

   private:
    friend class TReplyLines;
    Ref(TReplyLines* lines, size_t i) : lines_(lines), i_(i) {}
    TReplyLines* lines_;
    size_t i_;
  };

  // --- the array ---
  size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  // New entries are empty lines; entries beyond n are dropped.
  void resize(size_t n);
  // Empties the array and gives its storage back.
  void clear();
  void assign(size_t n, std::u16string_view s);
  void swap(TReplyLines& other) noexcept;
  Ref operator[](size_t i) { return Ref(this, i); }
  std::u16string operator[](size_t i) const { return Get(i); }

  // --- one line (i < size()) ---
  std::u16string Get(size_t i) const;
  size_t LineSize(size_t i) const { return slots_[i].units & kUnitsMask; }
  bool Equals(size_t i, std::u16string_view s) const;
  void Set(size_t i, std::u16string_view s);
  // A line known to hold ASCII characters only (below U+0080).
  void SetAscii(size_t i, std::string_view ascii);

  // Calls ascii(std::string_view) or wide(std::u16string_view) for each of
  // the lines [first, last), in order.
  template <class Ascii, class Wide>
  void Visit(size_t first, size_t last, Ascii&& ascii, Wide&& wide) const {
    for (size_t i = first; i < last; ++i) {
      const Slot& s = slots_[i];
      const size_t n = s.units & kUnitsMask;
      if ((s.units & kWideFlag) != 0) {
        wide(std::u16string_view(Units(s), n));
      } else {
        ascii(std::string_view(Bytes(s), n));
      }
    }
  }

 private:
  // Where a line's characters are: a block and the byte position in it,
  // the count of characters and whether they are UTF-16 code units. The
  // zero slot is the empty line.
  struct Slot {
    uint32_t block = 0;
    uint32_t pos = 0;
    uint32_t units = 0;
  };
  static constexpr uint32_t kWideFlag = uint32_t{1} << 31;
  static constexpr uint32_t kUnitsMask = kWideFlag - 1;
  // Size of a shared block of characters; a longer line gets a block of its own.
  static constexpr size_t kBlockBytes = size_t{1} << 20;

  struct Block {
    std::unique_ptr<char16_t[]> data;  // char16_t, so wide lines are read in place
    size_t bytes = 0;                  // capacity
  };

  const char* Bytes(const Slot& s) const {
    return reinterpret_cast<const char*>(blocks_[s.block].data.get()) + s.pos;
  }
  const char16_t* Units(const Slot& s) const {
    return blocks_[s.block].data.get() + s.pos / sizeof(char16_t);
  }
  // Room for `bytes` bytes at an even position; returns the slot's place.
  char* Reserve(size_t bytes, Slot& s);
  // Drops the characters of a line that is being replaced or removed.
  void Forget(const Slot& s);
  // Copies the live lines into fresh blocks once most of the blocks is dead.
  void CompactIfWasteful();

  std::vector<Slot> slots_;
  std::vector<Block> blocks_;
  size_t current_ = SIZE_MAX;  // the shared block being filled
  size_t used_ = 0;            // bytes used in it
  size_t liveBytes_ = 0;       // bytes of the lines in the array
  size_t deadBytes_ = 0;       // bytes of replaced or removed lines
};

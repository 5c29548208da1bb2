// The reply lines of TJGdata (t_Mem): an array of UTF-16 lines that callers
// index, size, resize, read and assign like a std::vector<std::u16string>,
// held compactly. A line of a command word and numbers (most of a reply) is
// kept as its numbers and written out when it is read or saved; any other
// line of ASCII characters only is kept as one byte per character, and the
// rest as UTF-16 code units. Everything lives in large shared blocks, so a
// million lines cost a few blocks instead of a million allocations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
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
    char16_t operator[](size_t k) const { return str()[k]; }
    Ref& operator+=(std::u16string_view s) { return *this = str().append(s); }
    friend std::u16string operator+(const Ref& a, std::u16string_view b) { return a.str().append(b); }
    friend std::u16string operator+(std::u16string_view a, const Ref& b) {
      return std::u16string(a).append(b.str());
    }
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
  Ref front() { return Ref(this, 0); }
  Ref back() { return Ref(this, size() - 1); }
  std::u16string front() const { return Get(0); }
  std::u16string back() const { return Get(size() - 1); }
  void push_back(std::u16string_view s) {
    slots_.emplace_back();
    Set(size() - 1, s);
  }
  void pop_back() { resize(size() - 1); }
  void reserve(size_t n) { slots_.reserve(n); }
  size_t capacity() const { return slots_.capacity(); }

  // Iteration in order: a non-const array yields each line's Ref, a const one
  // the lines' texts.
  template <class Owner, class Value>
  class Iter {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::u16string;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Value;
    Iter() = default;
    Iter(Owner* lines, size_t i) : lines_(lines), i_(i) {}
    Value operator*() const { return (*lines_)[i_]; }
    Iter& operator++() {
      ++i_;
      return *this;
    }
    Iter operator++(int) {
      Iter old = *this;
      ++i_;
      return old;
    }
    friend bool operator==(const Iter& a, const Iter& b) { return a.i_ == b.i_; }

   private:
    Owner* lines_ = nullptr;
    size_t i_ = 0;
  };
  using iterator = Iter<TReplyLines, Ref>;
  using const_iterator = Iter<const TReplyLines, std::u16string>;
  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size()}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // To and from a plain array of strings.
  TReplyLines& operator=(const std::vector<std::u16string>& lines);
  operator std::vector<std::u16string>() const;

  // --- one line (i < size()) ---
  std::u16string Get(size_t i) const;
  size_t LineSize(size_t i) const;
  bool Equals(size_t i, std::u16string_view s) const;
  void Set(size_t i, std::u16string_view s);
  // A line known to hold ASCII characters only (below U+0080).
  void SetAscii(size_t i, std::string_view ascii);
  // The line `word`, then each value after one blank in Dbl2Str's form, then
  // `tail` after one blank when given (an integer, Int2Str's form); without a
  // word the first value begins the line. At most kMaxNumbers values, a word
  // of at most kMaxWord characters.
  void SetNumbers(size_t i, std::string_view word, std::initializer_list<double> values,
                  const int32_t* tail = nullptr);
  static constexpr size_t kMaxNumbers = 8;
  static constexpr size_t kMaxWord = 8;
  // Room for the text of a line of numbers (see FormatNumbers).
  static constexpr size_t kNumberLineMax = 320;
  // Writes such a line into `out` (kNumberLineMax bytes); returns its length.
  static size_t FormatNumbers(char* out, std::string_view word, const double* values, size_t count,
                              const int32_t* tail);

  // Calls ascii(std::string_view) or wide(std::u16string_view) for each of
  // the lines [first, last), in order. Lines of numbers are written out on
  // the way. Several threads may visit the lines at once.
  template <class Ascii, class Wide>
  void Visit(size_t first, size_t last, Ascii&& ascii, Wide&& wide) const {
    char text[kNumberLineMax];
    for (size_t i = first; i < last; ++i) {
      const Slot& s = slots_[i];
      const size_t n = s.units & kSizeMask;
      switch (s.units & kKindMask) {
        case kWide:
          wide(std::u16string_view(Units(s), n));
          break;
        case kNumbers:
          ascii(std::string_view(text, WriteNumbers(s, text)));
          break;
        default:
          ascii(std::string_view(Bytes(s), n));
          break;
      }
    }
  }

 private:
  // Where a line is: a block and the byte position in it, its kind and its
  // size (code units of text, or bytes of the record of numbers). The zero
  // slot is the empty line.
  struct Slot {
    uint32_t block = 0;
    uint32_t pos = 0;
    uint32_t units = 0;  // kind in the top two bits, size below
  };
  static constexpr uint32_t kAscii = 0, kWide = uint32_t{1} << 30, kNumbers = uint32_t{2} << 30;
  static constexpr uint32_t kKindMask = uint32_t{3} << 30;
  static constexpr uint32_t kSizeMask = ~kKindMask;
  // Size of a shared block; a longer line gets a block of its own.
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
  // The text of a line of numbers into `out` (kNumberLineMax bytes).
  size_t WriteNumbers(const Slot& s, char* out) const;
  // Bytes the slot takes in its block.
  static size_t StoredBytes(const Slot& s);
  // Stores `bytes` bytes as line i of the given kind and size.
  void Store(size_t i, const void* bytes, size_t count, uint32_t kind, size_t size);
  // Room for `bytes` bytes at an even position; returns the slot's place.
  char* Reserve(size_t bytes, Slot& s);
  // Drops the storage of a line that is being replaced or removed.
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

// The file's bytes of the lines [0, count) of `lines`, each followed by
// CR LF, in UTF-8 or else the ANSI code page, handed to `sink` in order and
// in pieces. A large reply is encoded by two threads, with the same bytes.
void EncodeReplyLines(const TReplyLines& lines, size_t count, bool utf8,
                      const std::function<void(std::string_view)>& sink);

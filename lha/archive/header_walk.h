// The walk over an archive's headers behind read_archive and walk_archive:
// from the first header to the end, reading on after damage. The checks a
// header must pass to be read after damage, and the budget that keeps the
// walk linear in the file, are in header_walk.cpp.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lha/archive/archive.h"

namespace lha::archive_detail {

// The walk's budget: bytes read from the archive, searched for a header (in
// what was read) and decoded, at most
// this many per byte of the file, and kWorkBase more.
constexpr uint64_t kWorkPerByte = 16;
constexpr uint64_t kWorkBase = 64 * 1024;
// What a whole read costs at most (Archive::work): the budget, the step that
// spends it, and the plain walk forward that is all the walk does after it.
constexpr uint64_t kWorkMaxPerByte = 24;

// Whether e's data lies within a file of file_size bytes. Sizes are the
// archive's to claim (a 64-bit one can wrap an offset around), so no sum is
// formed before this.
inline bool fits(const Entry& e, uint64_t file_size) {
  return e.data_offset <= file_size && e.packed_size <= file_size - e.data_offset;
}

// The bytes of a header that are checked before it is parsed at all: a
// method id's dashes, a small letter after the first, a known header level;
// PMarc's CP/M self-extractor starts with a "-pms-" header over its own code,
// never an entry. p holds at least 22 bytes.
bool looks_like_header(const uint8_t* p);

// The archive as the walk sees it: every byte read through it is counted.
// Small reads come from a few blocks kept here, so that a walk going back and
// forth between an entry's header and where its data ends (a chain of
// entries that end early) does not go to the file each time.
class MeteredFile final : public File {
 public:
  MeteredFile(File& f, uint64_t size) : f_(f), size_(size) {}
  size_t read(uint8_t* buf, size_t n) override;
  void write(const uint8_t*, size_t) override;  // refused: the walk only reads
  uint64_t size() override { return size_; }
  void seek(uint64_t pos) override { pos_ = pos; }
  uint64_t tell() override { return pos_; }
  void flush() override {}
  void truncate(uint64_t) override;
  uint64_t bytes_read() const { return read_; }
  uint64_t bytes_fetched() const { return fetched_; }

 private:
  static constexpr size_t kBlock = 4096, kBlocks = 4;
  struct Block {
    uint64_t at = UINT64_MAX, used = 0;
    size_t size = 0;
    uint8_t bytes[kBlock];
  };
  size_t fetch(uint64_t at, uint8_t* buf, size_t n);
  const Block& block_at(uint64_t at);

  File& f_;
  const uint64_t size_;
  uint64_t pos_ = 0, read_ = 0, fetched_ = 0, clock_ = 0;
  Block blocks_[kBlocks];
  Block* last_ = nullptr;  // the block read last: most reads go on in it
};

class HeaderWalk {
 public:
  HeaderWalk(File& f, uint64_t file_size);

  // What finding the start reads goes through here too, so it counts.
  File& file() { return file_; }
  Archive::Work work() const {
    return {file_.bytes_read(), searched_, decoded_, file_.bytes_fetched()};
  }
  // The budget is used up: no more searching, and no looking back inside an
  // entry; the walk only goes forward.
  bool spent() const { return work_done() > budget_; }

  // Walks from a.start. Each entry goes to take() (a scratch Entry, names as
  // stored; path set only where it is ASCII); a.end, a.trailing, a.damaged
  // and a.damage are filled. take() may move from the entry.
  void run(Archive& a, const std::function<void(Entry&)>& take);

  // The first header at or after `from` (and before `before`) that passes
  // every check of a header met after damage (see the .cpp), or nullopt.
  std::optional<uint64_t> find_header(uint64_t from, uint64_t before = UINT64_MAX);

  // Walks from start without reading on after damage and without taking
  // anything, at most max_entries headers: where the end mark is, when the
  // walk meets one.
  std::optional<uint64_t> plain_end(uint64_t start, size_t max_entries);

  // Whether the bytes from offset to the end are all zeros or Ctrl-Z
  // (padding from old transfer programs) and no more than a few KiB.
  bool only_padding(uint64_t offset);

 private:
  using Kind = HeaderRead;
  Kind probe(uint64_t offset, Entry*& e, const char** why);
  bool candidate_at(uint64_t offset, Entry& e, const uint8_t* p, size_t n);
  bool confirmed(const Entry& e);
  const uint8_t* window(uint64_t base, size_t need, size_t want, size_t& got);
  std::optional<uint64_t> next_candidate(uint64_t from, uint64_t limit, Entry& e);
  void mark_clean(uint64_t begin, uint64_t end);
  uint64_t skip_clean(uint64_t offset) const;
  uint64_t next_clean(uint64_t offset) const;
  uint64_t zero_run_end(uint64_t offset);
  bool zeroed_header_at(uint64_t offset);
  void add_damage(Archive& a, uint64_t offset, uint64_t length, std::string_view what,
                  const char* header_why = nullptr, std::string_view tail = {});

  // The last entry read where the previous one ended: what its data check needs.
  struct Previous {
    Method method;
    std::optional<uint16_t> crc;
    uint64_t header, data, packed, original, next;
  };
  bool data_checks(const Previous& p);
  std::optional<uint64_t> inside_short_entry(uint64_t offset);
  bool read_on_inside_short_entry(Archive& a, uint64_t& offset);
  std::optional<Previous> prev_;

  // A header the search parsed that the walk reads next: the header found,
  // and the one after it that confirmed() looked at. The entries stay where
  // they were parsed (an Entry is large to move): the search parses into
  // *candidate_, keeps one in reserve in *reserve_, and swaps the two.
  struct Parsed {
    uint64_t offset = UINT64_MAX;
    Kind kind = Kind::kBad;
    Entry* e = nullptr;
    const char* why = "";
  };
  Entry entries_[3], walk_entry_;
  Entry* candidate_ = &entries_[0];
  Entry* reserve_ = &entries_[1];
  Parsed found_, after_{UINT64_MAX, Kind::kBad, &entries_[2], ""};

  MeteredFile file_;
  const uint64_t size_;
  const uint64_t budget_;
  uint64_t searched_ = 0, decoded_ = 0;
  uint64_t work_done() const { return file_.bytes_read() + searched_ + decoded_; }
  std::vector<uint8_t> buf_, probe_buf_, scan_, check_buf_;
  uint64_t scan_at_ = 0;                // where the bytes in scan_ begin
  using Stretch = std::pair<uint64_t, uint64_t>;  // [first, second)
  std::vector<Stretch> clean_;                    // stretches that hold no candidate
  uint64_t zeros_from_ = UINT64_MAX, zeros_to_ = 0;  // a run of zeros, and where it ends
  std::optional<uint64_t> padding_from_;             // where the padding at the end begins
  bool gave_up_ = false;
};

}  // namespace lha::archive_detail

// Laying a program out around an archive; see sfx_frame.h.
//
// PE (little-endian): e_lfanew at 0x3C; COFF header after "PE\0\0" (number of
// sections +2, symbol table +8, optional header size +16); optional header:
// SectionAlignment +32, FileAlignment +36, SizeOfHeaders +60, CheckSum +64,
// data directories at +112 (PE32+) or +96 (PE32), of which 4 (certificates)
// holds a file offset and 6 (debug) points at file offsets; section entries
// of 40 bytes, PointerToRawData at +20.
// ELF64 (little-endian): e_phoff 0x20, e_shoff 0x28, e_phnum 0x38, e_shnum
// 0x3C; program headers of 56 bytes (type +0, offset +8, filesz +32, align
// +48), section headers of 64 bytes (type +4, offset +24, size +32).
#include "lha/archive/sfx_frame.h"

#include <algorithm>
#include <cstring>

#include "lha/common/result.h"

namespace lha {
namespace {

using Bytes = std::vector<uint8_t>;

uint64_t get(const Bytes& b, uint64_t at, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}
void put(Bytes& b, uint64_t at, int n, uint64_t v) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
bool fits(const Bytes& b, uint64_t at, uint64_t n) { return at <= b.size() && n <= b.size() - at; }
uint64_t round_up(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

struct Plan {
  uint64_t head_end, insert_at, align;
};

// ---- PE ----

struct Pe {
  uint64_t coff, opt, sections, nsec;
};

std::optional<Pe> pe_headers(const Bytes& p) {
  if (!fits(p, 0, 0x40) || p[0] != 'M' || p[1] != 'Z') return std::nullopt;
  uint64_t pe = get(p, 0x3C, 4);
  if (!fits(p, pe, 24) || std::memcmp(&p[pe], "PE\0\0", 4) != 0) return std::nullopt;
  Pe h{pe + 4, pe + 24, 0, get(p, pe + 6, 2)};
  h.sections = h.opt + get(p, pe + 20, 2);
  if (!fits(p, h.opt, 112) || !fits(p, h.sections, h.nsec * 40)) return std::nullopt;
  return h;
}

uint64_t first_raw_pointer(const Bytes& p, const Pe& h) {
  uint64_t first = UINT64_MAX;
  for (uint64_t i = 0; i < h.nsec; ++i)
    if (uint64_t ptr = get(p, h.sections + 40 * i + 20, 4)) first = std::min(first, ptr);
  return first;
}

std::optional<Plan> plan_pe(const Bytes& p) {
  auto h = pe_headers(p);
  if (!h) return std::nullopt;
  uint64_t magic = get(p, h->opt, 2);
  uint64_t dirs = h->opt + (magic == 0x20B ? 112 : 96);
  uint64_t ndirs = get(p, h->opt + (magic == 0x20B ? 108 : 92), 4);
  auto dir_size = [&](uint64_t i) { return i < ndirs && fits(p, dirs + 8 * i, 8) ? get(p, dirs + 8 * i + 4, 4) : 0; };
  uint64_t file_align = get(p, h->opt + 36, 4);
  uint64_t head_end = get(p, h->opt + 60, 4);
  if (get(p, h->coff + 8, 4) != 0 || dir_size(4) != 0 || dir_size(6) != 0) return std::nullopt;
  if (file_align == 0 || (file_align & (file_align - 1)) || file_align > 65536) return std::nullopt;
  if (head_end == 0 || head_end > 16384 || first_raw_pointer(p, *h) != head_end) return std::nullopt;
  // 7-Zip reads what lies between the headers and the first section from
  // the first page on, so that is where the archive begins.
  return Plan{head_end, round_up(head_end, 4096), file_align};
}

// Moves every section that starts at or past `from`; the checksum is not
// worth a second pass over the file, and 0 means "none".
void shift_pe(Bytes& p, uint64_t from, int64_t by) {
  auto h = pe_headers(p);
  for (uint64_t i = 0; i < h->nsec; ++i) {
    uint64_t at = h->sections + 40 * i + 20;
    uint64_t ptr = get(p, at, 4);
    if (ptr >= from) put(p, at, 4, ptr + by);
  }
  put(p, h->opt + 64, 4, 0);
}

// ---- ELF ----

struct Elf {
  uint64_t phoff, phnum, shoff, shnum;
};

std::optional<Elf> elf_headers(const Bytes& p) {
  if (!fits(p, 0, 64) || std::memcmp(p.data(), "\x7F" "ELF", 4) != 0 || p[4] != 2 || p[5] != 1)
    return std::nullopt;
  Elf e{get(p, 0x20, 8), get(p, 0x38, 2), get(p, 0x28, 8), get(p, 0x3C, 2)};
  if (get(p, 0x36, 2) != 56 || (e.shnum && get(p, 0x3A, 2) != 64)) return std::nullopt;
  if (!fits(p, e.phoff, e.phnum * 56)) return std::nullopt;
  return e;
}

// The page-rounded end of the segment that holds the ELF headers.
std::optional<uint64_t> elf_head_end(const Bytes& p, const Elf& e, uint64_t* align) {
  uint64_t end = 0, page = 0;
  for (uint64_t i = 0; i < e.phnum; ++i) {
    uint64_t ph = e.phoff + 56 * i;
    if (get(p, ph, 4) != 1) continue;  // PT_LOAD
    page = std::max(page, get(p, ph + 48, 8));
    if (get(p, ph + 8, 8) == 0) end = get(p, ph + 32, 8);
  }
  if (end == 0 || page == 0 || (page & (page - 1)) || page > 65536) return std::nullopt;
  *align = page;
  return round_up(end, page);
}

std::optional<Plan> plan_elf(const Bytes& p) {
  auto e = elf_headers(p);
  if (!e || e->phoff + e->phnum * 56 > 4096) return std::nullopt;
  uint64_t align = 0;
  auto head_end = elf_head_end(p, *e, &align);
  if (!head_end || *head_end > 32768 || *head_end >= p.size()) return std::nullopt;
  // Nothing may straddle the cut, and something must begin right at it (so
  // the cut can be found again when the file is taken apart).
  bool something_at_cut = false;
  auto check = [&](uint64_t off, uint64_t size) {
    if (off < *head_end && off + size > *head_end) return false;
    something_at_cut = something_at_cut || off == *head_end;
    return true;
  };
  for (uint64_t i = 0; i < e->phnum; ++i) {
    uint64_t ph = e->phoff + 56 * i;
    if (!check(get(p, ph + 8, 8), get(p, ph + 32, 8))) return std::nullopt;
  }
  if (e->shnum && !fits(p, e->shoff, e->shnum * 64)) return std::nullopt;
  for (uint64_t i = 0; i < e->shnum; ++i) {
    uint64_t sh = e->shoff + 64 * i;
    uint64_t size = get(p, sh + 4, 4) == 8 ? 0 : get(p, sh + 32, 8);  // SHT_NOBITS has no bytes
    if (!check(get(p, sh + 24, 8), size)) return std::nullopt;
  }
  if (!something_at_cut) return std::nullopt;
  return Plan{*head_end, *head_end, align};
}

void shift_elf(Bytes& p, uint64_t from, int64_t by) {
  auto e = elf_headers(p);
  for (uint64_t i = 0; i < e->phnum; ++i) {
    uint64_t at = e->phoff + 56 * i + 8;
    if (get(p, at, 8) >= from) put(p, at, 8, get(p, at, 8) + by);
  }
  // The section table lies in p where the program (not the file) has it:
  // before the shift when moving out, after it when moving back.
  uint64_t shoff = e->shoff;
  if (shoff >= from) {
    put(p, 0x28, 8, shoff + by);
    shoff = std::min(shoff, shoff + by);
  }
  if (!fits(p, shoff, e->shnum * 64)) throw Error(kErrBadHeader, "damaged program headers");
  for (uint64_t i = 0; i < e->shnum; ++i) {
    uint64_t at = shoff + 64 * i + 24;
    if (get(p, at, 8) >= from) put(p, at, 8, get(p, at, 8) + by);
  }
}

std::optional<Plan> plan_for(const Bytes& p) {
  if (auto plan = plan_pe(p)) return plan;
  return plan_elf(p);
}

void shift(Bytes& p, uint64_t from, int64_t by) {
  if (pe_headers(p))
    shift_pe(p, from, by);
  else
    shift_elf(p, from, by);
}

Bytes read_range(File& f, uint64_t begin, uint64_t end) {
  Bytes b(end - begin);
  f.seek(begin);
  size_t got = 0;
  while (got < b.size()) {
    size_t k = f.read(b.data() + got, b.size() - got);
    if (k == 0) throw Error(kErrBadHeader, "the self-extracting program is cut short");
    got += k;
  }
  return b;
}

void write_zeros(File& out, uint64_t n) {
  static const uint8_t zeros[4096] = {};
  while (n > 0) {
    size_t k = static_cast<size_t>(std::min<uint64_t>(n, sizeof zeros));
    out.write(zeros, k);
    n -= k;
  }
}

}  // namespace

std::optional<SfxProgram> program_of(File& f, const Archive& a) {
  if (a.start == 0) return std::nullopt;
  SfxProgram prog;
  prog.bytes = read_range(f, 0, a.start);
  prog.archive_inside = false;
  // Ours: the headers in front, the rest of the program after the end mark.
  uint64_t head_end = 0, tail = 0;
  if (auto h = pe_headers(prog.bytes)) {
    head_end = get(prog.bytes, h->opt + 60, 4);
    tail = first_raw_pointer(prog.bytes, *h);
  } else if (auto e = elf_headers(prog.bytes)) {
    uint64_t align = 0;
    if (auto end = elf_head_end(prog.bytes, *e, &align)) {
      head_end = *end;
      tail = UINT64_MAX;
      for (uint64_t i = 0; i < e->phnum; ++i) {
        uint64_t off = get(prog.bytes, e->phoff + 56 * i + 8, 8);
        if (get(prog.bytes, e->phoff + 56 * i, 4) == 1 && off >= head_end) tail = std::min(tail, off);
      }
    }
  }
  uint64_t size = f.size();
  if (head_end == 0 || head_end > a.start || tail == UINT64_MAX || tail <= a.end || tail >= size)
    return prog;
  Bytes whole = read_range(f, 0, head_end);
  Bytes rest = read_range(f, tail, size);
  whole.insert(whole.end(), rest.begin(), rest.end());
  shift(whole, head_end, -static_cast<int64_t>(tail - head_end));
  prog.bytes = std::move(whole);
  prog.archive_inside = true;
  return prog;
}

SfxFrame::SfxFrame(SfxProgram program) : program_(std::move(program)) {
  std::optional<Plan> plan;
  if (program_.archive_inside) plan = plan_for(program_.bytes);
  inside_ = plan.has_value();
  if (plan) {
    head_end_ = plan->head_end;
    insert_at_ = plan->insert_at;
    align_ = plan->align;
  } else {
    head_end_ = insert_at_ = program_.bytes.size();
  }
}

void SfxFrame::write_head(File& out) {
  frame_start_ = out.tell();
  out.write(program_.bytes.data(), static_cast<size_t>(head_end_));
  write_zeros(out, insert_at_ - head_end_);
}

void SfxFrame::write_tail(File& out) {
  if (!inside_) return;
  uint64_t used = out.tell() - frame_start_ - head_end_;
  uint64_t by = round_up(used, align_);
  write_zeros(out, by - used);
  Bytes patched = program_.bytes;
  shift(patched, head_end_, static_cast<int64_t>(by));
  out.write(patched.data() + head_end_, patched.size() - static_cast<size_t>(head_end_));
  uint64_t end = out.tell();
  out.seek(frame_start_);
  out.write(patched.data(), static_cast<size_t>(head_end_));
  out.seek(end);
}

}  // namespace lha

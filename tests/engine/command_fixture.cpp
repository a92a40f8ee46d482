// Implementation of the command-test helpers. The SHA-256 is the plain
// FIPS 180-4 compression loop: the corpus manifest gives digests, and the
// tests must not depend on a crypto library.
#include "command_fixture.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace lha_test {

namespace {

constexpr uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void compress(std::array<uint32_t, 8>& h, const uint8_t* p) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 |
           p[4 * i + 3];
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 =
        k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kK[i] + w[i];
    uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    k = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
  }
  h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
}

uint16_t crc16(const std::string& s) {
  uint16_t crc = 0;
  for (unsigned char c : s) {
    crc ^= c;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

void put16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

}  // namespace

Sha256::Sha256()
    : h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::update(std::string_view data) {
  length_ += data.size();
  while (!data.empty()) {
    size_t take = std::min(data.size(), 64 - fill_);
    std::memcpy(block_ + fill_, data.data(), take);
    fill_ += take;
    data.remove_prefix(take);
    if (fill_ == 64) {
      compress(h_, block_);
      fill_ = 0;
    }
  }
}

std::string Sha256::hex() {
  uint64_t bits = length_ * 8;
  uint8_t pad[72] = {0x80};
  size_t n = (fill_ < 56 ? 56 : 120) - fill_;
  for (int i = 0; i < 8; ++i) pad[n + i] = uint8_t(bits >> (56 - 8 * i));
  update(std::string_view(reinterpret_cast<const char*>(pad), n + 8));
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (uint32_t v : h_)
    for (int i = 28; i >= 0; i -= 4) out += kHex[(v >> i) & 15];
  return out;
}

std::string sha256_hex(std::string_view data) {
  Sha256 s;
  s.update(data);
  return s.hex();
}

std::string corpus_dir() {
  if (const char* env = std::getenv("SORVANE_CORPUS");
      env && *env && std::filesystem::exists(from_u8(env)))
    return env;
#ifdef SORVANE_CORPUS_DEFAULT
  if (std::filesystem::exists(from_u8(SORVANE_CORPUS_DEFAULT))) return SORVANE_CORPUS_DEFAULT;
#endif
  return {};
}

std::string u8(const std::filesystem::path& p) {
  std::u8string s = p.generic_u8string();
  return std::string(s.begin(), s.end());
}

std::filesystem::path from_u8(const std::string& s) {
  return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  path_ = std::filesystem::temp_directory_path() /
          ("unlha-test-" + std::to_string(stamp) + "-" + std::to_string(++counter));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::base() const { return u8(path_) + "/"; }

std::string build_lzh(const std::vector<FixtureEntry>& entries) {
  std::string out;
  for (const FixtureEntry& e : entries) {
    // A link is "name|target"; the whole text is split at its last '/' into
    // the folder block (0xFF between folders) and the name block, the way
    // Unix archives store it (regression/symlink2.lzh).
    std::string full = e.link.empty() ? e.name : e.name + "|" + e.link;
    size_t slash = full.rfind('/');
    std::string folder = slash == std::string::npos ? "" : full.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
    for (char& c : folder)
      if (c == '/') c = char(0xFF);
    std::vector<std::pair<uint8_t, std::string>> blocks = {{0x00, std::string("\0\0", 2)},
                                                           {0x01, name}};
    if (!folder.empty()) blocks.emplace_back(0x02, folder);
    // Each extended header is preceded by its size (type + payload + the next
    // size field); a size of 0 ends the chain. Block 0 holds the header CRC.
    std::string mode;
    // A folder keeps 040755 unless its mode says folder (or link: a -lhd-
    // link entry without its target) itself.
    const uint32_t kind = e.mode & 0170000;
    const uint32_t dir_mode = kind == 040000 || kind == 0120000 ? e.mode : 040755;
    put16(mode, e.link.empty() ? (e.dir ? dir_mode : e.mode) : 0120777);
    if (e.os == 'U') blocks.emplace_back(0x50, mode);
    std::string data = e.dir || !e.link.empty() ? std::string() : e.data;
    std::string h;
    put16(h, 0);  // total header size, patched
    h += (e.dir || !e.link.empty()) ? "-lhd-" : "-lh0-";
    put32(h, uint32_t(data.size()));
    put32(h, uint32_t(data.size()));
    put32(h, e.mtime);
    h += char(0x20);
    h += char(2);
    put16(h, e.bad_crc ? crc16(data) ^ 0x5555 : crc16(data));
    h += e.os;
    size_t crc_at = 0;
    for (auto& [type, payload] : blocks) {
      put16(h, uint32_t(1 + payload.size() + 2));
      if (type == 0x00) crc_at = h.size() + 1;
      h += char(type);
      h += payload;
    }
    put16(h, 0);
    if ((h.size() & 0xFF) == 0) h += '\0';  // a size that is a multiple of 256 reads as the end
    h[0] = char(h.size() & 0xFF);
    h[1] = char(h.size() >> 8);
    uint16_t hc = crc16(h);
    h[crc_at] = char(hc & 0xFF);
    h[crc_at + 1] = char(hc >> 8);
    out += h;
    out += data;
  }
  out += '\0';
  return out;
}

void write_file(const std::filesystem::path& p, std::string_view data) {
  std::ofstream f(p, std::ios::binary);
  f.write(data.data(), std::streamsize(data.size()));
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

lha::CommandOutput run(const std::string& line) {
  lha::CommandContext ctx;
  ctx.io_charset = lha::Charset::kUtf8;
  return lha::run_command(line, ctx);
}

std::map<std::string, TreeItem> scan_tree(const std::filesystem::path& root) {
  std::map<std::string, TreeItem> out;
  namespace fs = std::filesystem;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    std::string rel = u8(it->path().lexically_relative(root));  // relative() follows links
    fs::file_status st = it->symlink_status();
    if (fs::is_symlink(st)) {
      out[rel] = {'l', 0, u8(fs::read_symlink(it->path()))};
    } else if (fs::is_directory(st)) {
      out[rel] = {'d', 0, ""};
    } else {
      // Streamed: an archive may hold files far larger than memory.
      std::ifstream f(it->path(), std::ios::binary);
      Sha256 sha;
      std::vector<char> buf(1 << 16);
      uint64_t size = 0;
      while (f.read(buf.data(), std::streamsize(buf.size())) || f.gcount() > 0) {
        sha.update(std::string_view(buf.data(), size_t(f.gcount())));
        size += uint64_t(f.gcount());
      }
      out[rel] = {'f', size, sha.hex()};
    }
  }
  return out;
}

}  // namespace lha_test

// libFuzzer target for the encoders: whatever goes in must come back out.
// Byte 0 picks the method (-lh5-/-lh6-/-lh7-) and level, byte 1 how often
// the rest is repeated (0..7 extra copies, up to 640 KiB in all, each copy
// with one byte changed), so that inputs reach past the parser's 256 KiB
// segments and its block limits while staying cheap to mutate (an input of
// 1 MiB takes over 10 s at the max level under the sanitizers); byte 2 sets
// the size of the pieces handed to write(). The packed data is decoded by
// our own decoder and compared; any exception or difference is a finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lha/common/result.h"
#include "lha/decode/decoder.h"
#include "lha/encode/encoder.h"
#include "tests/fuzz/mem_file.h"

namespace {

class Sink final : public lha::OutStream {
 public:
  void write(const uint8_t* buf, size_t n) override { data.insert(data.end(), buf, buf + n); }
  std::vector<uint8_t> data;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const lha::Method kMethods[] = {lha::Method::kLh5, lha::Method::kLh6, lha::Method::kLh7};
  const lha::Method method = kMethods[data[0] % 3];
  const auto level = static_cast<lha::Level>(data[0] / 3 % 3);
  const unsigned copies = data[1] & 7;
  const size_t piece = 1 + (size_t{data[2]} << 6);
  data += 3;
  size -= 3;

  std::vector<uint8_t> input(data, data + size);
  for (unsigned c = 0; c < copies && size && input.size() + size <= (size_t{640} << 10); ++c) {
    input.insert(input.end(), data, data + size);
    input[input.size() - 1 - (c * 7919) % size] ^= static_cast<uint8_t>(c + 1);
  }

  Sink packed;
  auto enc = lha::make_encoder(method, level, packed);
  for (size_t done = 0; done < input.size();) {
    size_t n = std::min(piece, input.size() - done);
    enc->write(input.data() + done, n);
    done += n;
  }
  enc->finish();
  if (enc->packed_size() != packed.data.size()) std::abort();

  lha_fuzz::MemIn in(packed.data.data(), packed.data.size());
  auto dec = lha::make_decoder(method, in, packed.data.size(), input.size());
  std::vector<uint8_t> out(input.size() + 1);
  size_t got = 0;
  for (size_t n; (n = dec->read(out.data() + got, out.size() - got)) != 0;) got += n;
  if (got != input.size() || std::memcmp(out.data(), input.data(), got) != 0) std::abort();
  return 0;
}

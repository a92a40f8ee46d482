// make_decoder: picks the codec for a method; stored methods copy through.
#include "lha/decode/decoder.h"

#include <string>

#include "lha/common/result.h"
#include "lha/decode/bitreader.h"
#include "lha/decode/codecs.h"

namespace lha {

namespace {

// -lh0- -lz4- -pm0-: the data is the file. Both sizes must agree; a stream
// that ends early is truncated data.
class StoredDecoder final : public Decoder {
 public:
  StoredDecoder(InStream& in, uint64_t packed, uint64_t original)
      : in_(in), left_(original < packed ? original : packed), short_(packed < original) {}

  size_t read(uint8_t* out, size_t n) override {
    size_t done = 0;
    while (done < n && left_ > 0) {
      size_t want = n - done;
      if (want > left_) want = static_cast<size_t>(left_);
      const size_t got = in_.read(out + done, want);
      if (got == 0) throw_corrupt("truncated stream");
      done += got;
      left_ -= got;
    }
    if (done < n && short_) throw_corrupt("truncated stream");
    return done;
  }

 private:
  InStream& in_;
  uint64_t left_;
  bool short_;
};

// -lhd-: a folder, no data.
class EmptyDecoder final : public Decoder {
 public:
  size_t read(uint8_t*, size_t) override { return 0; }
};

}  // namespace

std::unique_ptr<Decoder> make_decoder(Method m, InStream& packed, uint64_t packed_size,
                                      uint64_t original_size) {
  switch (m) {
    case Method::kLh0:
    case Method::kLz4:
    case Method::kPm0:
      return std::make_unique<StoredDecoder>(packed, packed_size, original_size);
    case Method::kLhd:
      return std::make_unique<EmptyDecoder>();
    case Method::kLh1:
      return make_lh1_decoder(packed, packed_size, original_size);
    case Method::kLh4:
    case Method::kLh5:
    case Method::kLh6:
    case Method::kLh7:
    case Method::kLk7:
      return make_lh_decoder(m, packed, packed_size, original_size);
    case Method::kLzs:
    case Method::kLz5:
      return make_lz_decoder(m, packed, packed_size, original_size);
    case Method::kPm1:
    case Method::kPm2:
      return make_pm_decoder(m, packed, packed_size, original_size);
    default:
      break;
  }
  throw Error(kErrUnsupported, std::string("unsupported method ") + method_name(m));
}

}  // namespace lha

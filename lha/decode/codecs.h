// The decoders make_decoder chooses from, one factory per codec file.
#pragma once
#include <cstdint>
#include <memory>

#include "lha/decode/decoder.h"

namespace lha {

// -lh4- -lh5- -lh6- -lh7- and LHARK's -lk7- (decode_lh.cpp).
std::unique_ptr<Decoder> make_lh_decoder(Method m, InStream& in, uint64_t packed, uint64_t original);
// -lh1- (decode_lh1.cpp).
std::unique_ptr<Decoder> make_lh1_decoder(InStream& in, uint64_t packed, uint64_t original);
// -lzs- -lz5- (decode_lz.cpp).
std::unique_ptr<Decoder> make_lz_decoder(Method m, InStream& in, uint64_t packed, uint64_t original);
// -pm1- -pm2- (decode_pm.cpp).
std::unique_ptr<Decoder> make_pm_decoder(Method m, InStream& in, uint64_t packed, uint64_t original);

}  // namespace lha

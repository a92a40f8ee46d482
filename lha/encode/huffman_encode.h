// Length-limited canonical Huffman codes for the LH encoders.
// Lengths come from package-merge, which gives the optimal code under the
// 16-bit limit every LH decoder assumes, and is always complete (the decoders
// build their tables expecting a full code). Codes are canonical: shorter
// codes first, equal lengths in symbol order, as the decoders rebuild them.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lha {

constexpr int kMaxCodeLen = 16;

// Fills len[0..n) with code lengths for freq[0..n), none above max_len.
// Unused symbols get 0. With fewer than two used symbols every length is 0
// (the LH format then stores the one symbol instead of a table).
// Returns the number of used symbols. n <= 1024.
int build_code_lengths(const uint32_t* freq, int n, int max_len, uint8_t* len);

// Canonical codes for len[0..n), MSB-first values in the low len[i] bits.
void build_codes(const uint8_t* len, int n, uint16_t* code);

}  // namespace lha

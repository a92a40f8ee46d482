// CRC-16 as LHA uses it (polynomial 0x8005, reflected: 0xA001, initial 0).
#pragma once
#include <cstddef>
#include <cstdint>

namespace lha {

uint16_t crc16(uint16_t crc, const uint8_t* p, size_t n);

}  // namespace lha

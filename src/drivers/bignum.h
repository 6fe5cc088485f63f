// Division of a multi-limb number by a small divisor, shared by the toolbox
// and the code that reads numbers stored in limbs (key records).
#pragma once

#include <cstdint>
#include <span>

namespace korvex::drivers {

// Divides the number (least significant limb first, each limb below
// limb_base) in place, walking from the most significant limb with 32-bit
// arithmetic; returns the low 16 bits of the remainder. A divisor of 0
// leaves the number alone and returns 0.
uint32_t bignum_div_small(std::span<uint32_t> limbs, uint32_t divisor, uint32_t limb_base);

}  // namespace korvex::drivers

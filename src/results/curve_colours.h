#pragma once

#include <array>
#include <cstdint>

namespace sonavel::results {

// The qualitative ten-colour cycle ("tab10", RGB) of curves drawn side by side: it stays
// distinguishable in print and for most colour-blind readers. The chamber's preview, the results
// browser and the comparison sheet draw their curves in these colours, in this order.
inline constexpr std::array<std::uint32_t, 10> curveColours{0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd,
                                                            0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf};

} // namespace sonavel::results

#pragma once
// BGRX (32-bit, blue first) to planar YUV 4:2:0, BT.601 studio range, the
// colours FFmpeg's scaler gives for a same-size conversion. The screen's own
// pixel format needs no scaling, and loops of our own on the processor's vector
// registers do it in a fraction of the time the general scaler takes.

#include <cstddef>
#include <cstdint>

namespace slatix::lensix {

// Converts picture rows [top, bottom) of a BGRX picture `width` pixels wide,
// row r at first + r * stride (stride may be negative for bottom-up pictures),
// into the planes of a YUV 4:2:0 picture. `width`, `top` and `bottom` are even;
// each chroma sample is the mean of its 2 × 2 pixels.
void BgrxToYuv420(const std::uint8_t* first, std::ptrdiff_t stride, int width, int top, int bottom,
                  std::uint8_t* const planes[3], const int linesizes[3]);

// The loops that can do it; all give the same bytes. BgrxToYuv420 takes the
// widest this processor has; tests and benchmarks name one.
enum class ConversionLoop {
    Plain,
    Sse2,
    Avx2,
};
bool ConversionLoopAvailable(ConversionLoop loop);
void BgrxToYuv420(ConversionLoop loop, const std::uint8_t* first, std::ptrdiff_t stride, int width, int top, int bottom,
                  std::uint8_t* const planes[3], const int linesizes[3]);

}  // namespace slatix::lensix

/*
 * Converts rows of 4-byte BGRX pixels (blue first, fourth byte ignored) into planar 4:2:0 YUV,
 * using 8-bit fixed-point BT.601 studio-range weights. Each luma sample comes from one pixel and
 * each chroma sample from the sum of a 2×2 block, so BgrxToYuv420 walks the image two rows at a
 * time. The plain, SSE2 and AVX2 row functions compute the same integer formulas. Each wider one
 * handles whole blocks and passes the rest of the row to the next narrower one, ending in the
 * plain loop. Rows picks the pair of row functions, and Widest picks the widest loop the CPU
 * supports.
 */
#include "Lensix/writer/rgb_to_yuv.h"

#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
// Defined only for x86-64 builds, where SSE2 is part of the base instruction set; AVX2 is still
// checked at run time.
#define SLATIX_X86_SIMD 1
#endif

namespace slatix::lensix {

namespace {

// 8-bit fixed point BT.601 weights (studio range: luma 16–235, chroma 16–240).
constexpr int kYr = 66, kYg = 129, kYb = 25;
// The U weights and the V weights each sum to zero, so grey input gives chroma 128.
constexpr int kUr = -38, kUg = -74, kUb = 112;
constexpr int kVr = 112, kVg = -94, kVb = -18;
// 16 << 8 lifts luma to studio black, and the extra 128 rounds the shift by 8. White gives 220 ×
// 255 + 4224 = 60324, and 60324 >> 8 = 235; black gives 4224 >> 8 = 16.
constexpr int kLumaOffset = (16 << 8) + 128;
// Chroma weighs sums of four pixels, so it is shifted by 10; the offset keeps
// the sum positive before the shift.
constexpr int kChromaOffset = (128 << 10) + 512;

// The plain luma loop for pixels from `from` up to `to`; the SIMD functions also use it for their
// leftover pixels.
void LumaPixels(const std::uint8_t* in, int from, int to, std::uint8_t* out)
{
    for (int x = from; x < to; ++x) {
        const int b = in[4 * x], g = in[4 * x + 1], r = in[4 * x + 2];
        // The result always lies in 16..235, so the uint8 cast never wraps and matches the
        // saturating packs in the SIMD paths.
        out[x] = std::uint8_t((kYr * r + kYg * g + kYb * b + kLumaOffset) >> 8);
    }
}

// from and to count 2×2 blocks. Block x covers pixels 2x and 2x+1 (bytes 8x to 8x+7) of both rows.
void ChromaPixels(const std::uint8_t* top, const std::uint8_t* below, int from, int to, std::uint8_t* u,
                  std::uint8_t* v)
{
    for (int x = from; x < to; ++x) {
        const int b = top[8 * x] + top[8 * x + 4] + below[8 * x] + below[8 * x + 4];
        const int g = top[8 * x + 1] + top[8 * x + 5] + below[8 * x + 1] + below[8 * x + 5];
        const int r = top[8 * x + 2] + top[8 * x + 6] + below[8 * x + 2] + below[8 * x + 6];
        // The extra 512 rounds the shift by 10. Results stay in 16..240: pure blue sums b = 1020,
        // giving (112 × 1020 + 131584) >> 10 = 240, and white gives 131584 >> 10 = 128.
        u[x] = std::uint8_t((kUr * r + kUg * g + kUb * b + kChromaOffset) >> 10);
        v[x] = std::uint8_t((kVr * r + kVg * g + kVb * b + kChromaOffset) >> 10);
    }
}

#if defined(SLATIX_X86_SIMD)
// Pixels are widened to 16-bit B, G, R, X lanes; one multiply-add against
// (b, g, r, 0) weights leaves each pixel's sum in two neighbouring 32-bit
// lanes, which the shuffles below add up.
__m128i Weights(int b, int g, int r)
{
    // The lane order matches the BGRX bytes once widened, and the 0 weight on the fourth lane
    // drops the X byte.
    return _mm_setr_epi16(short(b), short(g), short(r), 0, short(b), short(g), short(r), 0);
}

// Lanes (a0 + a1, a2 + a3, b0 + b1, b2 + b3).
__m128i PairSums(__m128i a, __m128i b)
{
    const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
    // The two shuffles pick the even and the odd 32-bit lanes of a and b; adding them sums each
    // neighbouring pair. The float casts only reinterpret the bits.
    return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
                         _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Luma of 4 pixels as 32-bit lanes, before the shift.
__m128i Luma4(__m128i pixels, __m128i weights)
{
    const __m128i zero = _mm_setzero_si128();
    // unpacklo widens pixels 0 and 1 and unpackhi pixels 2 and 3. madd leaves each pixel two
    // partial sums, b·wb + g·wg and r·wr, which PairSums joins in pixel order.
    return PairSums(_mm_madd_epi16(_mm_unpacklo_epi8(pixels, zero), weights),
                    _mm_madd_epi16(_mm_unpackhi_epi8(pixels, zero), weights));
}

void LumaRowSse2(const std::uint8_t* in, int x, int width, std::uint8_t* out)
{
    const __m128i weights = Weights(kYb, kYg, kYr);
    const __m128i offset = _mm_set1_epi32(kLumaOffset);
    // Handles 16 pixels per iteration: 64 input bytes in four loads, all within the row's width.
    for (; x + 16 <= width; x += 16) {
        __m128i sums[4];
        for (int i = 0; i < 4; ++i) {
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * (x + 4 * i)));
            sums[i] = _mm_srai_epi32(_mm_add_epi32(Luma4(px, weights), offset), 8);
        }
        // Packs to signed 16-bit, then to unsigned 8-bit. The values are already in 16..235, so
        // saturation never changes them.
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(sums[0], sums[1]), _mm_packs_epi32(sums[2], sums[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), packed);
    }
    // The last width % 16 pixels, from x on, go to the plain loop.
    LumaPixels(in, x, width, out);
}

// One chroma sample of 4 pairs of pixels (2 across, 2 down) as 32-bit lanes, before the shift.
__m128i Chroma4(const __m128i columns[4], __m128i weights)
{
    __m128i m[4];
    for (int i = 0; i < 4; ++i) m[i] = _mm_madd_epi16(columns[i], weights);
    // The first level of PairSums turns each pixel's two partials into pixel totals. The second
    // adds neighbouring pixels, giving p0+p1, p2+p3, p4+p5 and p6+p7: four 2×2 samples from
    // columns 0 to 3.
    return PairSums(PairSums(m[0], m[1]), PairSums(m[2], m[3]));
}

void ChromaRowSse2(const std::uint8_t* top, const std::uint8_t* below, int x, int pairs, std::uint8_t* u,
                   std::uint8_t* v)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i uWeights = Weights(kUb, kUg, kUr), vWeights = Weights(kVb, kVg, kVr);
    const __m128i offset = _mm_set1_epi32(kChromaOffset);
    // Handles eight blocks (16 pixels) per iteration.
    for (; x + 8 <= pairs; x += 8) {
        __m128i columns[8];  // two pixels of both rows each, summed down the column
        for (int i = 0; i < 4; ++i) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 8 * x + 16 * i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + 8 * x + 16 * i));
            // A column sum of two 8-bit values fits in 16 bits (at most 510), and products such as
            // 112 × 510 fit madd's 32-bit results.
            columns[2 * i] = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
            columns[2 * i + 1] = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        }
        const auto plane = [&](__m128i weights, std::uint8_t* out) {
            const __m128i lo = _mm_srai_epi32(_mm_add_epi32(Chroma4(columns, weights), offset), 10);
            const __m128i hi = _mm_srai_epi32(_mm_add_epi32(Chroma4(columns + 4, weights), offset), 10);
            // The eight samples land in the low 8 bytes; the zero half is not stored.
            const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(lo, hi), zero);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), packed);
        };
        plane(uWeights, u);
        plane(vWeights, v);
    }
    // The leftover blocks, fewer than eight, go to the plain loop.
    ChromaPixels(top, below, x, pairs, u, v);
}

// The same sums on 256-bit registers. Their unpacks, multiply-adds and
// shuffles work within each 128-bit half, so results come out with the halves'
// groups interleaved; one cross-half permute puts them back in order.
#define SLATIX_AVX2 __attribute__((target("avx2")))

// Both halves get the same 128-bit weights, because each half is processed on its own.
SLATIX_AVX2 __m256i Weights256(int b, int g, int r) { return _mm256_broadcastsi128_si256(Weights(b, g, r)); }

SLATIX_AVX2 __m256i PairSums256(__m256i a, __m256i b)
{
    const __m256 fa = _mm256_castsi256_ps(a), fb = _mm256_castsi256_ps(b);
    return _mm256_add_epi32(_mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
                            _mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Luma of 8 pixels as 32-bit lanes in order, before the shift.
SLATIX_AVX2 __m256i Luma8(__m256i pixels, __m256i weights)
{
    const __m256i zero = _mm256_setzero_si256();
    return PairSums256(_mm256_madd_epi16(_mm256_unpacklo_epi8(pixels, zero), weights),
                       _mm256_madd_epi16(_mm256_unpackhi_epi8(pixels, zero), weights));
}

SLATIX_AVX2 void LumaRowAvx2(const std::uint8_t* in, int width, std::uint8_t* out)
{
    const __m256i weights = Weights256(kYb, kYg, kYr);
    const __m256i offset = _mm256_set1_epi32(kLumaOffset);
    // The packs leave 4-pixel groups in the order 0, 2, 4, 6, 1, 3, 5, 7.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int x = 0;
    // Handles 32 pixels per iteration. The rest, from x on, go to the SSE2 loop, which passes its
    // own leftover pixels to the plain loop.
    for (; x + 32 <= width; x += 32) {
        __m256i sums[4];
        for (int i = 0; i < 4; ++i) {
            const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * (x + 8 * i)));
            sums[i] = _mm256_srai_epi32(_mm256_add_epi32(Luma8(px, weights), offset), 8);
        }
        const __m256i packed =
            _mm256_packus_epi16(_mm256_packs_epi32(sums[0], sums[1]), _mm256_packs_epi32(sums[2], sums[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permutevar8x32_epi32(packed, order));
    }
    LumaRowSse2(in, x, width, out);
}

// Sums of 8 pairs of columns, as 32-bit lanes ordered 0, 1, 4, 5 | 2, 3, 6, 7, before the shift.
SLATIX_AVX2 __m256i Chroma8(const __m256i columns[4], __m256i weights)
{
    __m256i m[4];
    for (int i = 0; i < 4; ++i) m[i] = _mm256_madd_epi16(columns[i], weights);
    return PairSums256(PairSums256(m[0], m[1]), PairSums256(m[2], m[3]));
}

SLATIX_AVX2 void ChromaRowAvx2(const std::uint8_t* top, const std::uint8_t* below, int pairs, std::uint8_t* u,
                               std::uint8_t* v)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i uWeights = Weights256(kUb, kUg, kUr), vWeights = Weights256(kVb, kVg, kVr);
    const __m256i offset = _mm256_set1_epi32(kChromaOffset);
    // After the 32-bit pack, pairs of samples come in the order 0, 4, 1, 5, 2, 6, 3, 7.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int x = 0;
    // Handles 16 blocks per iteration: 32 pixels, or 128 bytes of each row.
    for (; x + 16 <= pairs; x += 16) {
        __m256i columns[8];  // two pixels of both rows each, summed down the column
        for (int i = 0; i < 4; ++i) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + 8 * x + 32 * i));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + 8 * x + 32 * i));
            columns[2 * i] = _mm256_add_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero));
            columns[2 * i + 1] = _mm256_add_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero));
        }
        const auto plane = [&](__m256i weights, std::uint8_t* out) SLATIX_AVX2 {
            const __m256i lo = _mm256_srai_epi32(_mm256_add_epi32(Chroma8(columns, weights), offset), 10);
            const __m256i hi = _mm256_srai_epi32(_mm256_add_epi32(Chroma8(columns + 4, weights), offset), 10);
            const __m256i words = _mm256_permutevar8x32_epi32(_mm256_packs_epi32(lo, hi), order);
            // packus repeats each half's eight bytes. The qword shuffle brings together the low
            // qword of each half, so the lower 128 bits hold samples 0 to 15 in order.
            const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), _MM_SHUFFLE(3, 1, 2, 0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(bytes));
        };
        plane(uWeights, u);
        plane(vWeights, v);
    }
    // The leftover blocks, from x on, go down the SSE2 and then the plain loop.
    ChromaRowSse2(top, below, x, pairs, u, v);
}
#endif

using RowFns = std::pair<void (*)(const std::uint8_t*, int, std::uint8_t*),
                         void (*)(const std::uint8_t*, const std::uint8_t*, int, std::uint8_t*, std::uint8_t*)>;

// Lambdas without captures convert to the plain function pointers of RowFns. They adapt the SSE2
// and plain functions, which take a starting index, to the shared signature that always starts at
// 0.
RowFns Rows(ConversionLoop loop)
{
#if defined(SLATIX_X86_SIMD)
    if (loop == ConversionLoop::Avx2) return {LumaRowAvx2, ChromaRowAvx2};
    if (loop == ConversionLoop::Sse2) {
        return {[](const std::uint8_t* in, int width, std::uint8_t* out) { LumaRowSse2(in, 0, width, out); },
                [](const std::uint8_t* top, const std::uint8_t* below, int pairs, std::uint8_t* u, std::uint8_t* v) {
                    ChromaRowSse2(top, below, 0, pairs, u, v);
                }};
    }
#endif
    // Reached for Plain, and for any loop on builds without x86 SIMD.
    return {[](const std::uint8_t* in, int width, std::uint8_t* out) { LumaPixels(in, 0, width, out); },
            [](const std::uint8_t* top, const std::uint8_t* below, int pairs, std::uint8_t* u, std::uint8_t* v) {
                ChromaPixels(top, below, 0, pairs, u, v);
            }};
}

ConversionLoop Widest()
{
#if defined(SLATIX_X86_SIMD)
    // SSE2 needs no check, since every x86-64 CPU has it.
    return __builtin_cpu_supports("avx2") ? ConversionLoop::Avx2 : ConversionLoop::Sse2;
#else
    return ConversionLoop::Plain;
#endif
}

}  // namespace

bool ConversionLoopAvailable(ConversionLoop loop)
{
#if defined(SLATIX_X86_SIMD)
    // On x86-64, Plain and Sse2 are always available, and Avx2 only when the CPU reports it.
    return loop != ConversionLoop::Avx2 || __builtin_cpu_supports("avx2");
#else
    return loop == ConversionLoop::Plain;
#endif
}

void BgrxToYuv420(ConversionLoop loop, const std::uint8_t* first, std::ptrdiff_t stride, int width, int top, int bottom,
                  std::uint8_t* const planes[3], const int linesizes[3])
{
    // An unavailable loop falls back to plain, instead of running instructions the CPU lacks.
    if (!ConversionLoopAvailable(loop)) loop = ConversionLoop::Plain;
    const auto [luma, chroma] = Rows(loop);
    // Steps through rows in pairs from top. For top 0 and bottom 5, pairs 0–1 and 2–3 are
    // converted and row 4 is not written, because a chroma row needs two source rows.
    for (int row = top; row + 1 < bottom; row += 2) {
        const std::uint8_t* upper = first + stride * row;
        const std::uint8_t* lower = upper + stride;
        // The linesize is widened to ptrdiff_t before the multiply, so the offset is computed at
        // pointer width, not in int.
        luma(upper, width, planes[0] + std::ptrdiff_t(linesizes[0]) * row);
        luma(lower, width, planes[0] + std::ptrdiff_t(linesizes[0]) * (row + 1));
        // Uses width / 2 blocks, so with an odd width the last pixel gets luma but no chroma. The
        // chroma row is row / 2: rows 4 and 5 write chroma row 2.
        chroma(upper, lower, width / 2, planes[1] + std::ptrdiff_t(linesizes[1]) * (row / 2),
               planes[2] + std::ptrdiff_t(linesizes[2]) * (row / 2));
    }
}

void BgrxToYuv420(const std::uint8_t* first, std::ptrdiff_t stride, int width, int top, int bottom,
                  std::uint8_t* const planes[3], const int linesizes[3])
{
    // A function-local static, so CPU detection runs once, on the first call, and C++ makes that
    // initialisation thread-safe.
    static const ConversionLoop widest = Widest();
    BgrxToYuv420(widest, first, stride, width, top, bottom, planes, linesizes);
}

}  // namespace slatix::lensix

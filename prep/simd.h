// What prep's vector kernels need to be compiled for AVX2 on any x86-64
// build (they are picked at run time, so no -march flag is needed). Internal
// to prep.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELT_X86 1
#define VELT_AVX2 __attribute__((target("avx2")))
// Helpers that take or return 256-bit values are always inlined: an
// out-of-line call would pass them through the stack, which Windows builds
// do not align to 32 bytes.
#define VELT_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#endif

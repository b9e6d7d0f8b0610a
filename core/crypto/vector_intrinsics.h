#ifndef BRIMLOCK_CORE_VECTOR_INTRINSICS_H
#define BRIMLOCK_CORE_VECTOR_INTRINSICS_H

// The processor's vector intrinsics, for the units built with the instruction sets they use.
// GCC 12's header gives unmasked operations an intentionally undefined pass-through register and
// then warns that it may be uninitialised: quiet that, for the header only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif

// The portable bitsliced triple DES compiled with AVX2 (built with -mavx2; used only where the
// processor has it).
#define BRIMLOCK_FASTDES_NAME "AVX2"
#define BRIMLOCK_FASTDES_IMPLEMENTATION Avx2Implementation
#include "core/crypto/fastdes_portable.cpp"

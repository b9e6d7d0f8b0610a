#ifndef BRIMLOCK_TESTS_FUZZ_FUZZ_CREDENTIALS_H
#define BRIMLOCK_TESTS_FUZZ_FUZZ_CREDENTIALS_H

// The user the seeds are made for and the fuzzer signs in with.
#define FUZZ_USER "fuzz"
#define FUZZ_PASSWORD "fuzz-password"

#endif

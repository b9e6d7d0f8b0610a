// Bytes from a seeded generator, for tests that compare two ways of encrypting the same texts.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

inline std::vector<unsigned char> RandomBytes(std::mt19937& random, size_t n)
{
    std::vector<unsigned char> v(n);
    for (auto& b : v)
        b = static_cast<unsigned char>(random());
    return v;
}

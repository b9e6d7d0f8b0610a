#!/usr/bin/env python3
"""Writes core/crypto/blowfish_pi.inc: Blowfish's initial P-array and S-boxes, the fractional part of pi in
hexadecimal (18 + 4 x 256 words of 32 bits), computed here with integers (Machin's formula).

Run from the repository's folder:  python3 tools/blowfish_pi.py
"""
import os

WORDS = 18 + 4 * 256


def arctan_inverse(x, one):
    """arctan(1/x) scaled by `one`."""
    total = term = one // x
    x2, n, sign = x * x, 3, -1
    while term:
        term //= x2
        total += sign * (term // n)
        n, sign = n + 2, -sign
    return total


def main():
    bits = 32 * WORDS + 64  # guard bits
    one = 1 << bits
    pi = 16 * arctan_inverse(5, one) - 4 * arctan_inverse(239, one)
    fraction = (pi - 3 * one) >> 64  # 32 x WORDS bits of the fraction
    words = [(fraction >> (32 * (WORDS - 1 - i))) & 0xFFFFFFFF for i in range(WORDS)]
    assert words[0] == 0x243F6A88 and words[18] == 0xD1310BA6, 'pi went wrong'
    lines = ['// Written by tools/blowfish_pi.py: do not edit.',
             '// The fractional part of pi in hexadecimal: Blowfish\'s P-array (18 words), then its four S-boxes.',
             'const uint32_t BlowfishPi[%d] = {' % WORDS]
    for i in range(0, WORDS, 6):
        lines.append('    ' + ', '.join('0x%08X' % w for w in words[i:i + 6]) + ',')
    lines.append('};')
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'core', 'blowfish_pi.inc')
    with open(out, 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Writes core/crypto/fastdes_round.inc: the round function of the bitsliced DES (core/crypto/fastdes_kernel.h).

Each S-box is a circuit of three-input lookups (a single instruction where the processor has one,
otherwise a minimal circuit of and/or/xor/andnot/not, found here by exhaustive search). An output
bit is made by splitting on the input that costs least (a selection of two functions of the other
five), down to functions of four inputs, which take one lookup, or two (a lookup of three of them,
then one over that and two inputs) where the four-input forms found here allow, or else a selection
of two three-input lookups. Every function made once serves every output that needs it or its
complement. (A lookup over any three of the functions made already, tried for every function of five
and six inputs, found none cheaper.) The outputs
are made in the order that needs fewest lookups. Every circuit is checked here against the S-box
tables before anything is written; the C++ tests check the cipher against Crypto++.

Run from the repository's folder:  python3 tools/des_sboxes.py
"""
import itertools
import os

# The DES tables (the standard's numbering: bit 1 is the most significant).
S = [
    [[14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7], [0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8],
     [4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0], [15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13]],
    [[15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10], [3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5],
     [0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15], [13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9]],
    [[10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8], [13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1],
     [13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7], [1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12]],
    [[7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15], [13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9],
     [10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4], [3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14]],
    [[2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9], [14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6],
     [4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14], [11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3]],
    [[12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11], [10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8],
     [9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6], [4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13]],
    [[4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1], [13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6],
     [1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2], [6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12]],
    [[13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7], [1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2],
     [7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8], [2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11]],
]
E = [32, 1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9, 8, 9, 10, 11, 12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21,
     20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1]
P = [16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10, 2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22,
     11, 4, 25]

A, B, C = 0xF0, 0xCC, 0xAA  # truth tables of a lookup's three arguments (a is the index's high bit)
M = (1 << 64) - 1  # a function of the six inputs: bit x is its value for input x (bit 5 - i = input i)
X = [sum(1 << x for x in range(64) if (x >> (5 - i)) & 1) for i in range(6)]


def truth(box, out):
    """Output bit `out` (0 = most significant) of S-box `box` as a function of the six inputs."""
    table = 0
    for x in range(64):
        b = [(x >> (5 - i)) & 1 for i in range(6)]
        row, col = (b[0] << 1) | b[5], (b[1] << 3) | (b[2] << 2) | (b[3] << 1) | b[4]
        table |= ((S[box][row][col] >> (3 - out)) & 1) << x
    return table


def lookup_table(target, a, b, c):
    """The three-input lookup (index a*4 + b*2 + c) that makes target from a, b, c, or None."""
    imm, seen = 0, {}
    for x in range(64):
        index = (((a >> x) & 1) << 2) | (((b >> x) & 1) << 1) | ((c >> x) & 1)
        value = (target >> x) & 1
        if seen.setdefault(index, value) != value:
            return None
        imm |= value << index
    return imm


def apply(imm, a, b, c):
    return sum((a if i & 4 else a ^ M) & (b if i & 2 else b ^ M) & (c if i & 1 else c ^ M)
               for i in range(8) if (imm >> i) & 1)


def depends(f, i):
    bit = 1 << (5 - i)
    return any(((f >> x) & 1) != ((f >> (x | bit)) & 1) for x in range(64) if not x & bit)


def restrict(f, i, v):
    """f with input i fixed to v (then independent of it)."""
    bit = 1 << (5 - i)
    return sum(((f >> ((x | bit) if v else (x & ~bit))) & 1) << x for x in range(64))


def four_input_forms():
    """For functions of four inputs, which take one lookup over three of them, and which take two: a
    lookup h over three inputs, then a lookup over h, the fourth input and one of the three."""
    var = [sum(1 << p for p in range(16) if (p >> (3 - i)) & 1) for i in range(4)]
    m16 = 0xFFFF
    def make(imm, a, b, c):
        return sum((a if i & 4 else a ^ m16) & (b if i & 2 else b ^ m16) & (c if i & 1 else c ^ m16)
                   for i in range(8) if (imm >> i) & 1)
    one, two = {}, {}
    for trio in itertools.combinations(range(4), 3):
        for imm in range(256):
            one.setdefault(make(imm, *(var[i] for i in trio)), (imm, trio))
    for trio in itertools.combinations(range(4), 3):
        d = [i for i in range(4) if i not in trio][0]
        inner = {}
        for imm in range(256):
            inner.setdefault(make(imm, *(var[i] for i in trio)), imm)
        for h, himm in inner.items():
            for y in trio:
                minterms = [(h if i & 4 else h ^ m16) & (var[d] if i & 2 else var[d] ^ m16) & (var[y] if i & 1 else var[y] ^ m16)
                            for i in range(8)]
                for gimm in range(256):
                    f = 0
                    for i in range(8):
                        if (gimm >> i) & 1:
                            f |= minterms[i]
                    if f not in one and f not in two:
                        two[f] = (himm, trio, d, y)
    return one, two


class Circuit:
    """Lookups of one S-box, each made once: ops[n] = (table, (three arguments), function), an argument
    ('x', i) for input i or ('t', n) for lookup n. A function and its complement are one lookup: the
    lookups that use it take it either way."""

    def __init__(self):
        self.ops, self.made = [], {}

    def copy(self):
        other = Circuit()
        other.ops, other.made = list(self.ops), dict(self.made)
        return other

    def function(self, ref):
        return X[ref[1]] if ref[0] == 'x' else self.ops[ref[1]][2]

    def find(self, f):
        for g in (f, f ^ M):
            if g in self.made:
                return self.made[g]
            if g in X:
                return ('x', X.index(g))
        return None

    def lookup(self, f, args):
        ref = self.find(f)
        if ref is None:
            imm = lookup_table(f, *(self.function(a) for a in args))
            assert imm is not None
            ref = ('t', len(self.ops))
            self.ops.append((imm, tuple(args), f))
            self.made[f] = ref
        return ref


def make(circuit, f, forms):
    """A lookup that gives f (or its complement), the fewest new ones found: reuse, one lookup over
    the inputs it depends on, the two-lookup form of four inputs, or a selection on the input that
    costs least."""
    ref = circuit.find(f)
    if ref is not None:
        return ref
    one, two = forms
    inputs = [i for i in range(6) if depends(f, i)]
    if len(inputs) <= 3:
        args = [('x', i) for i in inputs] or [('x', 0)]  # (a constant: any input serves)
        return circuit.lookup(f, args + [args[0]] * (3 - len(args)))
    options = []
    if len(inputs) == 4:
        small = sum(((f >> sum(1 << (5 - inputs[j]) for j in range(4) if (p >> (3 - j)) & 1)) & 1) << p for p in range(16))
        if small in one:
            return circuit.lookup(f, [('x', inputs[j]) for j in one[small][1]])
        if small in two:
            himm, trio, d, y = two[small]
            trial = circuit.copy()
            h = make(trial, apply(himm, *(X[inputs[j]] for j in trio)), forms)
            options.append((trial, trial.lookup(f, [h, ('x', inputs[d]), ('x', inputs[y])])))
    for i in inputs:
        trial = circuit.copy()
        lo, hi = make(trial, restrict(f, i, 0), forms), make(trial, restrict(f, i, 1), forms)
        options.append((trial, trial.lookup(f, [('x', i), lo, hi])))
    best, ref = min(options, key=lambda o: len(o[0].ops))
    circuit.ops, circuit.made = best.ops, best.made
    return ref


def plan(box, forms):
    """The lookups of one S-box and the one giving each output (made in the order that needs fewest)."""
    best = None
    for order in itertools.permutations(range(4)):
        circuit, outputs = Circuit(), [None] * 4
        for out in order:
            outputs[out] = make(circuit, truth(box, out), forms)
        if best is None or len(circuit.ops) < len(best[0].ops):
            best = (circuit, outputs)
    return best


def minimal_circuits():
    """The cheapest circuit of and, or, xor, andnot (~x & y) and not for each 3-input truth table."""
    found = {A: ('a',), B: ('b',), C: ('c',)}
    frontier, seen = [((A, B, C), ())], set()
    while len(found) < 256:
        grown = []
        for values, gates in frontier:
            n = len(values)
            for i in range(n):
                steps = [((~values[i]) & 0xFF, ('not', i))]
                for k in range(n):
                    if k != i:
                        steps.append(((~values[i]) & values[k] & 0xFF, ('andnot', i, k)))
                    if k > i:
                        steps += [(values[i] & values[k], ('and', i, k)), (values[i] | values[k], ('or', i, k)),
                                  (values[i] ^ values[k], ('xor', i, k))]
                for value, gate in steps:
                    if value in values:
                        continue
                    circuit = (values + (value,), gates + (gate,))
                    found.setdefault(value, circuit)
                    key = frozenset(circuit[0])
                    if key not in seen:
                        seen.add(key)
                        grown.append(circuit)
        frontier = grown
    return found


def permuted(imm, order):
    """The table of the same function with its arguments in another order: argument i of the new
    call is argument order[i] of the old one."""
    out = 0
    for index in range(8):
        new = [(index >> 2) & 1, (index >> 1) & 1, index & 1]
        old = [0, 0, 0]
        for i in range(3):
            old[order[i]] = new[i]
        out |= ((imm >> ((old[0] << 2) | (old[1] << 1) | old[2])) & 1) << index
    return out


def ordered(circuit, outputs):
    """Each lookup as (table, arguments) with an argument that is used for the last time first where
    there is one: a ternary-logic instruction overwrites its first argument, so a first argument
    that is still needed afterwards costs a register copy."""
    last = {}
    for n, (_, args, _) in enumerate(circuit.ops):
        for ref in args:
            last[ref] = n
    for out in outputs:
        last[out] = len(circuit.ops)  # still needed for the round's output
    result = []
    for n, (imm, args, _) in enumerate(circuit.ops):
        dying = [i for i, ref in enumerate(args) if last[ref] == n and args.count(ref) == 1]
        if not dying or dying[0] == 0:
            result.append((imm, args))
            continue
        order = [dying[0]] + [i for i in range(3) if i != dying[0]]
        result.append((permuted(imm, order), tuple(args[i] for i in order)))
    return result


def main():
    circuits = minimal_circuits()
    forms = four_input_forms()
    boxes, used = [], set()
    for box in range(8):
        circuit, outputs = plan(box, forms)
        written = ordered(circuit, outputs)
        # Check the lookups as they are written against the table, every input.
        for x in range(64):
            bits = [(x >> (5 - i)) & 1 for i in range(6)]
            vals = []
            get = lambda r: bits[r[1]] if r[0] == 'x' else vals[r[1]]
            for imm, args in written:
                a, b, c = (get(r) for r in args)
                vals.append((imm >> ((a << 2) | (b << 1) | c)) & 1)
            flips = [circuit.function(o) != truth(box, k) for k, o in enumerate(outputs)]
            assert [get(o) ^ flip for o, flip in zip(outputs, flips)] == [(truth(box, k) >> x) & 1 for k in range(4)]
        boxes.append((written, outputs, flips))
        used |= {imm for imm, _ in written}

    ref = lambda r: 'x%d' % r[1] if r[0] == 'x' else 't%d' % r[1]
    lines = ['// Written by tools/des_sboxes.py: do not edit.',
             '// The f function of one DES round on bitsliced words: l[i] ^= f(r, key)[i]. Each S-box is a',
             '// circuit of three-input lookups (Ops::Lut<table>), %d over the eight S-boxes.' % sum(len(w) for w, _, _ in boxes),
             '',
             'template <class Ops>',
             'BRIMLOCK_DES_INLINE void RoundF(typename Ops::V* l, const typename Ops::V* r, const uint64_t* key)',
             '{',
             '    using V = typename Ops::V;']
    pinv = {p - 1: k for k, p in enumerate(P)}
    for box, (written, outputs, flips) in enumerate(boxes):
        lines.append('    {  // S%d' % (box + 1))
        for m in range(6):
            lines.append('        const V x%d = Ops::Xor(r[%d], key[%d]);' % (m, E[6 * box + m] - 1, 6 * box + m))
        for n, (imm, args) in enumerate(written):
            lines.append('        const V t%d = Ops::template Lut<0x%02X>(%s, %s, %s);' % ((n, imm) + tuple(ref(a) for a in args)))
        for o, out in enumerate(outputs):
            k = pinv[4 * box + o]
            if flips[o]:  # the lookup gives the complement: l = ~(l ^ t)
                used.add(0x81)
                lines.append('        l[%d] = Ops::template Lut<0x81>(l[%d], %s, %s);' % (k, k, ref(out), ref(out)))
            else:
                lines.append('        l[%d] = Ops::Xor(l[%d], %s);' % (k, k, ref(out)))
        lines.append('    }')
    lines.append('}')
    lines += ['', '// Each three-input lookup above as and/or/xor/andnot/not, for processors without a lookup',
              '// instruction (a, b, c: the first, second and third argument; table index a*4 + b*2 + c).',
              'template <unsigned Table, class V>',
              'BRIMLOCK_DES_INLINE V GenericLut(V a, V b, V c)',
              '{']
    first = True
    for imm in sorted(used):
        values, gates = circuits[imm]
        names = ['a', 'b', 'c']
        body = []
        for g, gate in enumerate(gates):
            name = 'g%d' % g
            if gate[0] == 'not':
                body.append('V %s = ~%s;' % (name, names[gate[1]]))
            elif gate[0] == 'andnot':
                body.append('V %s = ~%s & %s;' % (name, names[gate[1]], names[gate[2]]))
            else:
                body.append('V %s = %s %s %s;' % (name, names[gate[1]], {'and': '&', 'or': '|', 'xor': '^'}[gate[0]], names[gate[2]]))
            names.append(name)
        lines.append('    %sif constexpr (Table == 0x%02X) {' % ('' if first else '} else ', imm))
        lines += ['        ' + b for b in body]
        lines.append('        return %s;' % names[-1])
        first = False
    lines += ['    } else {', '        static_assert(Table != Table, "no circuit for this table");', '    }', '}', '']
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'core', 'crypto', 'fastdes_round.inc')
    with open(out, 'w') as f:
        f.write('\n'.join(lines))


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Writes core/crypto/fastdes_round.inc: the round function of the bitsliced DES (core/crypto/fastdes_kernel.h).

Each output bit of an S-box is a tree of bit-selections ("mux": s ? hi : lo) over three of its six
inputs, whose leaves are functions of the other three. Every leaf is one three-input lookup (a
single instruction where the processor has one, otherwise a minimal circuit of and/or/xor/andnot/not,
found here by exhaustive search). The inputs each S-box uses for its leaves and the order of its
selections are chosen to need the fewest operations. Every circuit is checked here against the
S-box tables before anything is written; the C++ tests check the cipher against Crypto++.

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

A, B, C = 0xF0, 0xCC, 0xAA  # truth tables of the three leaf inputs (a is the index's high bit)


def truth(box, out):
    """Output bit `out` (0 = most significant) of S-box `box` for each 6-bit input x (bit 5 = input 1)."""
    table = []
    for x in range(64):
        b = [(x >> (5 - i)) & 1 for i in range(6)]
        row, col = (b[0] << 1) | b[5], (b[1] << 3) | (b[2] << 2) | (b[3] << 1) | b[4]
        table.append((S[box][row][col] >> (3 - out)) & 1)
    return table


def plan(box, leaf, order):
    """Operations (lookups and selections, shared where equal) for the four outputs of one S-box."""
    ids, ops = {}, []

    def node(op):
        if op not in ids:
            ids[op] = len(ops)
            ops.append(op)
        return ('t', ids[op])

    outputs = []
    for out in range(4):
        table = truth(box, out)

        def build(level, fixed):
            if level < 0:
                imm = 0
                for index in range(8):
                    value = dict(fixed)
                    value.update({leaf[0]: (index >> 2) & 1, leaf[1]: (index >> 1) & 1, leaf[2]: index & 1})
                    imm |= table[sum(value[i] << (5 - i) for i in range(6))] << index
                trivial = {0x00: ('zero',), 0xFF: ('ones',), A: ('x', leaf[0]), B: ('x', leaf[1]), C: ('x', leaf[2])}
                return trivial.get(imm) or node(('lut', imm, leaf))
            lo = build(level - 1, {**fixed, order[level]: 0})
            hi = build(level - 1, {**fixed, order[level]: 1})
            return lo if lo == hi else node(('mux', order[level], lo, hi))

        outputs.append(build(2, {}))
    return ops, outputs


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


def evaluate(ops, outputs, x):
    """Checks a plan: the four output bits for input bits x[0..5]."""
    vals = []
    def get(ref):
        kind = ref[0]
        return {'zero': 0, 'ones': 1}.get(kind) if kind in ('zero', 'ones') else (x[ref[1]] if kind == 'x' else vals[ref[1]])
    for op in ops:
        if op[0] == 'lut':
            _, imm, leaf = op
            vals.append((imm >> ((x[leaf[0]] << 2) | (x[leaf[1]] << 1) | x[leaf[2]])) & 1)
        else:
            _, sel, lo, hi = op
            vals.append(get(hi) if x[sel] else get(lo))
    return [get(o) for o in outputs]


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


def ordered(ops, outputs):
    """Each operation as (table, arguments), or ('mux', (s, lo, hi)), with an argument that is used
    for the last time first where there is one: a ternary-logic instruction overwrites its first
    argument, so a first argument that is still needed afterwards costs a register copy."""
    args = []
    for op in ops:
        if op[0] == 'lut':
            args.append((op[1], [('x', i) for i in op[2]]))
        else:
            _, sel, lo, hi = op
            args.append((0xCA, [('x', sel), hi, lo]))  # s ? hi : lo
    last = {}
    for n, (_, a) in enumerate(args):
        for ref in a:
            last[ref] = n
    for out in outputs:
        last[out] = len(args)  # still needed for the round's output
    result = []
    for n, (imm, a) in enumerate(args):
        dying = [i for i, ref in enumerate(a) if ref[0] in ('t', 'x') and last[ref] == n and a.count(ref) == 1]
        if ops[n][0] == 'mux' and not dying:
            _, sel, lo, hi = ops[n]
            result.append(('mux', (('x', sel), lo, hi)))
            continue
        if not dying or dying[0] == 0:
            result.append((imm, tuple(a)))
            continue
        order = [dying[0]] + [i for i in range(3) if i != dying[0]]
        result.append((permuted(imm, order), tuple(a[i] for i in order)))
    return result


def main():
    circuits = minimal_circuits()
    cost = lambda ops: sum(3 if op[0] == 'mux' else len(circuits[op[1]][1]) for op in ops)
    boxes, used = [], set()
    for box in range(8):
        best = None
        for leaf in itertools.combinations(range(6), 3):
            rest = [i for i in range(6) if i not in leaf]
            for order in itertools.permutations(rest):
                ops, outputs = plan(box, leaf, order)
                key = (len(ops), cost(ops))
                if best is None or key < best[0]:
                    best = (key, ops, outputs)
        _, ops, outputs = best
        for x in range(64):
            bits = [(x >> (5 - i)) & 1 for i in range(6)]
            assert evaluate(ops, outputs, bits) == [truth(box, o)[x] for o in range(4)]
        # The same with the arguments in the order they are written.
        for x in range(64):
            bits = [(x >> (5 - i)) & 1 for i in range(6)]
            vals = []
            get = lambda r: bits[r[1]] if r[0] == 'x' else vals[r[1]]
            for imm, args in ordered(ops, outputs):
                a, b, c = (get(r) for r in args)
                vals.append((c if a else b) if imm == 'mux' else (imm >> ((a << 2) | (b << 1) | c)) & 1)
            assert [get(o) for o in outputs] == [truth(box, o)[x] for o in range(4)]
        boxes.append((ops, outputs))
        used |= {op[1] for op in ops if op[0] == 'lut'}

    ref = lambda r: {'zero': 'Ops::Zero()', 'ones': 'Ops::Ones()'}.get(r[0]) or ('x%d' % r[1] if r[0] == 'x' else 't%d' % r[1])
    lines = ['// Written by tools/des_sboxes.py: do not edit.',
             '// The f function of one DES round on bitsliced words: l[i] ^= f(r, key)[i]. Each S-box is a tree',
             '// of selections over three inputs with three-input lookups (Ops::Lut<table>) as leaves.',
             '// Lookups %d, selections %d, over the eight S-boxes.' % (
                 sum(op[0] == 'lut' for ops, _ in boxes for op in ops), sum(op[0] == 'mux' for ops, _ in boxes for op in ops)),
             '',
             'template <class Ops>',
             'BRIMLOCK_DES_INLINE void RoundF(typename Ops::V* l, const typename Ops::V* r, const uint64_t* key)',
             '{',
             '    using V = typename Ops::V;']
    pinv = {p - 1: k for k, p in enumerate(P)}
    for box, (ops, outputs) in enumerate(boxes):
        lines.append('    {  // S%d' % (box + 1))
        for m in range(6):
            lines.append('        const V x%d = Ops::Xor(r[%d], key[%d]);' % (m, E[6 * box + m] - 1, 6 * box + m))
        for n, (imm, args) in enumerate(ordered(ops, outputs)):
            if imm == 'mux':
                expr = 'Ops::Mux(%s, %s, %s)' % tuple(ref(a) for a in args)
            else:
                expr = 'Ops::template Lut<0x%02X>(%s, %s, %s)' % ((imm,) + tuple(ref(a) for a in args))
                used.add(imm)
            lines.append('        const V t%d = %s;' % (n, expr))
        for o, out in enumerate(outputs):
            k = pinv[4 * box + o]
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

#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/ from the input layouts the
targets read (see docs/fuzzing.md). Run from anywhere; rewrites the seeds."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
BASE_SIZES = [4, 8, 1, 2, 4, 8, 1, 2, 4, 8, 8, 1, 2, 4, 8, 1, 127, 8, 8, 8]
# The fuzz program's table: direct kinds, the no-type entry, pointer, output.
SIZES = BASE_SIZES + [0] + BASE_SIZES + BASE_SIZES
STRING = 16


def u16(v):
    return struct.pack('<H', v)


def u32(v):
    return struct.pack('<I', v)


def write(target, name, data):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def retained_size(mask):
    return sum(s for i, s in enumerate(SIZES) if mask >> i & 1)


def plc_id(text):
    return b'\x80' if text is None else bytes([len(text)]) + text


def built(mask, fill, extra=b''):
    return bytes([0x03 | extra[0] if extra else 0x03]) + \
        bytes([fill]) * retained_size(mask) + extra[1:]


def retain_seeds():
    every = (1 << 61) - 1
    write('retain_startup', 'no_retained_cells', plc_id(b'') + bytes(16))
    write('retain_startup', 'valid_file_no_id',
          plc_id(None) + u32(every & 0xFFFFFFFF) + u32(every >> 32) + bytes(8) +
          built(every, 0x5A) + b'\x00')
    mask = 0b1011_0000_0000_0001_0001_0000_1111_1111
    write('retain_startup', 'damaged_file_good_backup_with_id',
          plc_id(b'0a1B2') + u32(mask) + u32(0) + u32(0x0F) + u32(0) +
          bytes([0x07]) + bytes([0x11]) * retained_size(mask) + u16(3) + b'\x40' +
          built(mask, 0x22))
    write('retain_startup', 'other_stored_size',
          plc_id(b'c0ffee') + u32(mask) + u32(1) + bytes(8) +
          bytes([0x0B]) + bytes([0x33]) * retained_size(mask | 1 << 32) +
          u32(4) + b'\x00')
    write('retain_startup', 'raw_files',
          plc_id(b'zz 1-') + u32(0xFF) + u32(0) + bytes(8) +
          b'\x02' + u16(20) + bytes(range(20)) + b'\x01' + u16(4) + bytes(4))


def log_write(level, length, fill, tick=7, big=False):
    return b'\x03' + bytes([level]) + u32(tick) + bytes([1 if big else 0]) + \
        u16(length) + bytes([fill]) * length


def log_write_repeated(level, length, fill, tick=9):
    return b'\x03' + bytes([level]) + u32(tick) + b'\x02' + u16(length) + \
        bytes([fill])


def log_read(level, back=0, max_size=64):
    return b'\x04' + bytes([level << 4]) + bytes([back]) + u16(max_size)


def log_seeds():
    write('log_reader', 'write_and_read_back',
          log_write(2, 10, 0x41) + log_read(2) + b'\x05\x02')
    wrap = b''.join(log_write_repeated(1, 1500, 0x30 + i) for i in range(14))
    write('log_reader', 'wrap_the_ring',
          wrap + b''.join(log_read(1, back) for back in range(14)))
    write('log_reader', 'message_too_big',
          log_write(3, 0, 0, big=True) + b'\x03\x03' + u32(1) + b'\x01' +
          u16(0) + b'\x03' + log_read(0))
    write('log_reader', 'planted_chain',
          b'\x01\x00' + u32(0x00054000 | 300) + u32(9) +
          b'\x02\x00' + bytes([0]) + u16(40) + u32(1) * 3 +
          b'\x02\x10' + u16(60) + bytes([1]) + u16(0) + u32(2) * 3 +
          log_read(0) + log_read(0, 1) + log_write(0, 5, 0x61) + log_read(0))
    write('log_reader', 'reset_between',
          log_write(0, 30, 0x20) + b'\x06' + log_write(0, 3, 0x21) +
          log_read(0) + b'\x04\x07\xff' + u32(0) + u32(0xFFFFFFFF))


def cell_bytes(flags, value_of):
    out = b''
    for i, size in enumerate(SIZES):
        if size == 0:
            continue
        value = value_of(i, size)
        out += bytes([flags(i)]) + value
        if i > 20:
            out += value
    return out


def string_value(length):
    def value(i, size):
        if i % 21 == STRING or (i > 20 and (i - 21) % 20 == STRING):
            return bytes([length]) + bytes(range(1, size))
        return bytes([(i * 13 + b) & 0xFF for b in range(size)])
    return value


def debug_seeds():
    write('debug_sample', 'all_watched',
          b'\x00' + u32(5) + cell_bytes(lambda i: 1, string_value(3)))
    write('debug_sample', 'everything_long_strings',
          b'\x00' + u32(6) + cell_bytes(lambda i: 7, string_value(200)))
    write('debug_sample', 'debugging_off_final_cycle',
          b'\x09' + u32(7) + cell_bytes(lambda i: i % 8, string_value(126)))
    write('debug_sample', 'section_and_sample_held',
          b'\x0e' + u32(8) + cell_bytes(lambda i: 3 if i > 40 else 4,
                                        string_value(127)))


# The call sequence target's calls, by their opcode.
START, STOP, CYCLES, REGISTER, RESET, SUSPEND_OR_RESUME = 0, 1, 2, 3, 4, 5
SAMPLE, LOG, PYTHON, ALIGN, REARM = 6, 7, 8, 9, 10


def register(index, forces):
    return bytes([REGISTER]) + u16(index) + bytes([forces]) + bytes(range(128))


def call_seeds():
    write('call_sequence', 'watch_cycle_sample_stop',
          bytes([START]) + register(3, 0) + register(16, 1) +
          bytes([CYCLES, 3, SAMPLE, CYCLES, 0, SAMPLE, STOP, SAMPLE]))
    write('call_sequence', 'suspended_around_cycles',
          bytes([START, SUSPEND_OR_RESUME, 0]) + register(40, 1) +
          bytes([CYCLES, 2, SUSPEND_OR_RESUME, 0, CYCLES, 1, SAMPLE, RESET,
                 CYCLES, 1, SAMPLE]))
    write('call_sequence', 'log_align_rearm_restart',
          bytes([START, LOG, 1, 5]) + b'hello' +
          bytes([ALIGN, 0x9c, ALIGN, 30, CYCLES, 2, REARM]) + u32(7) + u32(9) +
          bytes([STOP, PYTHON, START, START, CYCLES, 1, STOP, STOP]))


retain_seeds()
log_seeds()
debug_seeds()
call_seeds()

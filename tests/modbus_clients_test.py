"""The Modbus server with real clients: mbpoll and pymodbus read and write
through qx_modbus_test_server, which serves real project descriptions with
synthetic samples (every value derived from one counter, see
tests/support/modbus_test_server.cpp).

Usage: modbus_clients_test.py --lib-dir DIR --fixture-dir DIR
[--path-prefix Z:] -- SERVER...
(SERVER: the test server's command, e.g. under wine for the Windows build,
which sees the folders behind the path prefix).
"""
import argparse
import json
import os
import re
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from pymodbus.client import ModbusTcpClient

ARGS = None
SERVER = []

ILLEGAL_FUNCTION, ILLEGAL_ADDRESS, ILLEGAL_VALUE = 1, 2, 3
DEVICE_FAILURE, DEVICE_BUSY, GATEWAY_PATH = 4, 6, 10

TIME_TYPES = {"TIME", "DATE", "TOD", "DT"}
SIZES = {"REAL": 4, "LREAL": 8, "SINT": 1, "INT": 2, "DINT": 4, "LINT": 8,
         "USINT": 1, "UINT": 2, "UDINT": 4, "ULINT": 8, "BYTE": 1,
         "WORD": 2, "DWORD": 4, "LWORD": 8}


def description(folder, name):
    with open(os.path.join(folder, name + ".json"), encoding="utf-8") as f:
        return json.load(f)["variables"]


def default_map(variables):
    """(name, type, index, table, address, count) in the default map."""
    entries, next_free = [], {"coil": 0, "holding": 0}
    for v in variables:
        if v["type"] == "BOOL":
            table, count = "coil", 1
        elif v["type"] in TIME_TYPES:
            table, count = "holding", 4
        elif v["type"] in SIZES:
            table, count = "holding", max(1, SIZES[v["type"]] // 2)
        else:
            continue
        entries.append((v["name"], v["type"], v["index"], table,
                        next_free[table], count))
        next_free[table] += count
    return entries


def expected(type_name, index, c):
    """The synthetic value of the test server's sample c."""
    if type_name == "BOOL":
        return (c + index) % 2
    return {"SINT": -(c % 100), "INT": -(c % 30000), "DINT": -c * 1000,
            "LINT": -c * 10**12, "USINT": c % 256, "BYTE": c % 256,
            "UINT": c % 65536, "WORD": c % 65536, "UDINT": c * 100000,
            "DWORD": c * 100000, "ULINT": c << 40 | c, "LWORD": c << 40 | c,
            "REAL": c + 0.5, "LREAL": c + 0.25}.get(type_name, (c, 250000000))


def decode(type_name, registers):
    """A value from its registers, most significant first."""
    raw = b"".join(struct.pack(">H", r) for r in registers)
    if type_name in TIME_TYPES:
        return struct.unpack(">ii", raw)
    size = SIZES[type_name]
    signed = type_name in ("SINT", "INT", "DINT", "LINT")
    if type_name == "REAL":
        return struct.unpack(">f", raw)[0]
    if type_name == "LREAL":
        return struct.unpack(">d", raw)[0]
    value = int.from_bytes(raw, "big", signed=signed)
    if size == 1 and signed:
        assert -128 <= value <= 127, value
    return value


class TestServer:
    """The test server, started with a free port; stopped by closing its
    standard input."""

    def __init__(self, *options, folder=None):
        self.log, self.writes = [], []
        self.process = subprocess.Popen(
            SERVER + ["--lib-dir", ARGS.path_prefix + (folder or ARGS.lib_dir),
                      "--port", "0"] + list(options),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True)
        self.port = None
        ready = threading.Event()

        def read_log():
            for line in self.process.stderr:
                self.log.append(line.strip())
                m = re.search(r"modbus: listening on 127\.0\.0\.1:(\d+)", line)
                if m:
                    self.port = int(m.group(1))
                    ready.set()
            ready.set()

        def read_writes():
            for line in self.process.stdout:
                self.writes.append(line.strip())

        self.threads = [threading.Thread(target=read_log, daemon=True),
                        threading.Thread(target=read_writes, daemon=True)]
        for t in self.threads:
            t.start()
        ready.wait(60)
        if self.port is None:
            self.stop()
            raise RuntimeError("server did not start: %s" % self.log)

    def client(self):
        c = ModbusTcpClient("127.0.0.1", port=self.port, timeout=5, retries=0)
        assert c.connect()
        return c

    def wait_for(self, lines, pattern, seconds=10):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if any(re.search(pattern, line) for line in lines):
                return True
            time.sleep(0.05)
        return False

    def stop(self):
        try:
            self.process.stdin.close()
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for t in self.threads:
            t.join(5)
        self.process.stdout.close()
        self.process.stderr.close()
        return self.process.returncode

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        # A clean exit: no sanitizer report, no error of its own.
        code = self.stop()
        if code != 0 and not exc[0]:
            raise AssertionError("server exited with %s: %s" % (code, self.log[-20:]))


def raw_exchange(port, unit, pdu, transaction=1):
    """One request as raw bytes; the reply's PDU, or b'' when closed."""
    with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
        s.sendall(struct.pack(">HHHB", transaction, 0, len(pdu) + 1, unit) + pdu)
        return read_reply(s)


def read_reply(s):
    header = b""
    while len(header) < 7:
        chunk = s.recv(7 - len(header))
        if not chunk:
            return b""
        header += chunk
    length = struct.unpack(">H", header[4:6])[0] - 1
    body = b""
    while len(body) < length:
        chunk = s.recv(length - len(body))
        if not chunk:
            break
        body += chunk
    return body


def exception_of(reply):
    return reply[1] if reply and reply[0] & 0x80 else None


def read_registers(client, unit, address, count):
    """Holding registers in chunks of at most 125."""
    out = []
    while count > 0:
        n = min(count, 125)
        r = client.read_holding_registers(address, n, slave=unit)
        assert not r.isError(), r
        out += r.registers
        address, count = address + n, count - n
    return out


class ModbusWithRealClients(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.brelloc = default_map(description(ARGS.lib_dir, "brelloc1"))
        cls.mixed = default_map(description(ARGS.fixture_dir, "mixed_cells"))
        cls.tmp = tempfile.TemporaryDirectory()
        cls.map_file = os.path.join(cls.tmp.name, "brelloc1.toml")
        with open(cls.map_file, "w", encoding="utf-8") as f:
            f.write('[[variable]]\nname = "START_REQ"\nwritable = true\n'
                    '[[variable]]\nname = "STOP_REQ"\n'
                    '[[variable]]\nname = "MOISTURE"\naddress = 10\nwritable = true\n'
                    '[[variable]]\nname = "MOISTURE_RAW"\n'
                    '[[variable]]\nname = "DOSE_CTU.PV"\nwritable = true\n'
                    '[[variable]]\nname = "SOAK_TIMER.PT"\naddress = 20\nwritable = true\n')

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def check_unit(self, client, unit, entries, c):
        registers = [e for e in entries if e[3] == "holding"]
        coils = [e for e in entries if e[3] == "coil"]
        top = max(e[4] + e[5] for e in registers)
        held = read_registers(client, unit, 0, top)
        read_only = client.read_input_registers(0, min(top, 125), slave=unit)
        self.assertEqual(read_only.registers, held[:min(top, 125)])
        for name, type_name, index, _, address, count in registers:
            value = decode(type_name, held[address:address + count])
            self.assertEqual(value, expected(type_name, index, c), name)
        bits = client.read_coils(0, len(coils), slave=unit).bits[:len(coils)]
        inputs = client.read_discrete_inputs(0, len(coils), slave=unit)
        self.assertEqual(inputs.bits[:len(coils)], bits)
        for name, type_name, index, _, address, _ in coils:
            self.assertEqual(bits[address], bool(expected("BOOL", index, c)), name)

    def test_pymodbus_reads_every_type(self):
        # brelloc1: INT, SINT, WORD, REAL, TIME; mixed_cells: DINT, LINT,
        # LREAL, TIME and a STRING, which is left out.
        types = {e[1] for e in self.mixed}
        self.assertTrue({"DINT", "LINT", "LREAL", "TIME", "INT"} <= types, types)
        self.assertNotIn("STRING", types)
        for folder, name, entries, c in (
                (ARGS.lib_dir, "brelloc1", self.brelloc, 7),
                (ARGS.fixture_dir, "mixed_cells", self.mixed, 1234)):
            with self.subTest(name), TestServer(
                    "--unit", name, "--start", str(c), folder=folder) as server:
                client = server.client()
                self.check_unit(client, 1, entries, c)
                client.close()

    def test_units_by_unit_id(self):
        fennick = default_map(description(ARGS.lib_dir, "fennick2"))
        with TestServer("--unit", "brelloc1", "--unit", "fennick2",
                        "--start", "3") as server:
            client = server.client()
            self.check_unit(client, 1, self.brelloc, 3)
            self.check_unit(client, 2, fennick, 3)
            r = client.read_holding_registers(0, 1, slave=3)
            self.assertEqual(r.exception_code, GATEWAY_PATH)
            client.close()

    def test_every_reply_comes_from_one_sample(self):
        # A new sample every millisecond; all values of one reply must
        # come from the same counter.
        registers = [e for e in self.brelloc if e[3] == "holding"]
        top = max(e[4] + e[5] for e in registers)
        self.assertLessEqual(top, 125)
        with TestServer("--unit", "brelloc1", "--period-ms", "1") as server:
            client = server.client()
            seen = set()
            for _ in range(300):
                held = read_registers(client, 1, 0, top)
                word = [e for e in registers if e[1] == "WORD"][0]
                c = held[word[4]]
                seen.add(c)
                for name, type_name, index, _, address, count in registers:
                    self.assertEqual(decode(type_name, held[address:address + count]),
                                     expected(type_name, index, c), name)
            client.close()
            self.assertGreater(len(seen), 10)

    def test_refusals_get_the_right_exception(self):
        with TestServer("--unit", "brelloc1", "--map", "brelloc1=" + ARGS.path_prefix + self.map_file) as server:
            port = server.port
            cases = [
                # (what, unit, pdu, exception)
                ("unmapped read", 1, struct.pack(">BHH", 3, 500, 2), ILLEGAL_ADDRESS),
                ("read past the last register", 1, struct.pack(">BHH", 3, 10, 30), ILLEGAL_ADDRESS),
                ("unmapped coil", 1, struct.pack(">BHH", 1, 2, 1), ILLEGAL_ADDRESS),
                ("too many registers", 1, struct.pack(">BHH", 3, 0, 126), ILLEGAL_VALUE),
                ("read-only register", 1, struct.pack(">BHH", 6, 11, 5), ILLEGAL_ADDRESS),
                ("read-only coil", 1, struct.pack(">BHH", 5, 1, 0xFF00), ILLEGAL_ADDRESS),
                ("half a TIME", 1, struct.pack(">BHHBHH", 16, 20, 2, 4, 0, 1), ILLEGAL_ADDRESS),
                ("a bad coil value", 1, struct.pack(">BHH", 5, 0, 0x1234), ILLEGAL_VALUE),
                ("nanoseconds beyond a second", 1,
                 struct.pack(">BHHB4H", 16, 20, 4, 8, 0, 1, 0x3B9A, 0xCA00), ILLEGAL_VALUE),
                ("read/write multiple", 1, struct.pack(">BHHHHBH", 23, 10, 1, 10, 1, 2, 0), ILLEGAL_FUNCTION),
                ("diagnostics", 1, struct.pack(">BHH", 8, 0, 0), ILLEGAL_FUNCTION),
                ("unknown unit", 9, struct.pack(">BHH", 3, 10, 1), GATEWAY_PATH),
            ]
            for what, unit, pdu, code in cases:
                with self.subTest(what):
                    self.assertEqual(exception_of(raw_exchange(port, unit, pdu)), code)
            self.assertTrue(server.wait_for(
                server.log, r"refused write from 127\.0\.0\.1:\d+ to unit 1 \(brelloc1\): "
                r"function 6 address 11: MOISTURE_RAW is read-only \(ILLEGAL DATA ADDRESS\)"))
            self.assertEqual(server.writes, [])
        # Nothing writable at all: writes are not a function of this unit.
        with TestServer("--unit", "brelloc1") as server:
            client = server.client()
            self.assertEqual(client.write_register(1, 5, slave=1).exception_code, ILLEGAL_FUNCTION)
            self.assertEqual(client.write_coil(0, True, slave=1).exception_code, ILLEGAL_FUNCTION)
            client.close()

    def test_a_sint_written_beyond_its_range_is_refused(self):
        sint = [e for e in self.brelloc if e[1] == "SINT"][0][0]
        map_file = os.path.join(self.tmp.name, "sint.toml")
        with open(map_file, "w", encoding="utf-8") as f:
            f.write('[[variable]]\nname = "%s"\nwritable = true\n' % sint)
        with TestServer("--unit", "brelloc1", "--map", "brelloc1=" + ARGS.path_prefix + map_file) as server:
            client = server.client()
            for value, code in ((128, ILLEGAL_VALUE), (0xFF7F, ILLEGAL_VALUE),
                                (0xFF80, None), (127, None)):
                r = client.write_register(0, value, slave=1)
                self.assertEqual(getattr(r, "exception_code", None), code, value)
            client.close()
            self.assertTrue(server.wait_for(server.writes, " bytes 7f$"))
            self.assertEqual(server.writes, ["write unit 1 %s bytes 80" % sint,
                                             "write unit 1 %s bytes 7f" % sint])

    def test_written_values_arrive_as_bytes(self):
        with TestServer("--unit", "brelloc1", "--map", "brelloc1=" + ARGS.path_prefix + self.map_file) as server:
            client = server.client()
            self.assertFalse(client.write_coil(0, True, slave=1).isError())
            self.assertFalse(client.write_register(10, 0xFFFB, slave=1).isError())
            # MOISTURE, MOISTURE_RAW is read-only: a write over both is refused.
            self.assertEqual(client.write_registers(10, [1, 2], slave=1).exception_code,
                             ILLEGAL_ADDRESS)
            # T#2.5s: seconds 2, nanoseconds 500000000, most significant first.
            ns = 500000000
            r = client.write_registers(20, [0, 2, ns >> 16, ns & 0xFFFF], slave=1)
            self.assertFalse(r.isError(), r)
            # DOSE_CTU.PV follows MOISTURE_RAW at 12, START_REQ at coil 0.
            self.assertFalse(client.write_registers(12, [300], slave=1).isError())
            client.close()
            self.assertTrue(server.wait_for(server.writes, "DOSE_CTU.PV"))
            self.assertEqual(server.writes, [
                "write unit 1 START_REQ bytes 01",
                "write unit 1 MOISTURE bytes fb ff",
                "write unit 1 SOAK_TIMER.PT bytes 02 00 00 00 00 65 cd 1d",
                "write unit 1 DOSE_CTU.PV bytes 2c 01"])
        with TestServer("--unit", "brelloc1", "--map", "brelloc1=" + ARGS.path_prefix + self.map_file,
                        "--refuse-writes") as server:
            client = server.client()
            self.assertEqual(client.write_register(10, 1, slave=1).exception_code, DEVICE_FAILURE)
            client.close()
            self.assertTrue(server.wait_for(server.log, r"writes refused by the test \(SERVER DEVICE FAILURE\)"))

    def test_reads_before_the_first_sample_are_busy(self):
        with TestServer("--unit", "brelloc1", "--no-samples") as server:
            client = server.client()
            self.assertEqual(client.read_holding_registers(0, 1, slave=1).exception_code,
                             DEVICE_BUSY)
            client.close()

    def test_clients_beyond_the_limit_are_closed(self):
        with TestServer("--unit", "brelloc1", "--max-clients", "2") as server:
            first, second = server.client(), server.client()
            for c in (first, second):
                self.assertFalse(c.read_coils(0, 4, slave=1).isError())
            with socket.create_connection(("127.0.0.1", server.port), timeout=10) as s:
                self.assertEqual(s.recv(16), b"")
            self.assertTrue(server.wait_for(server.log, r"refused: already 2 clients"))
            first.close()
            self.assertTrue(server.wait_for(server.log, r"disconnected"))
            third = server.client()
            self.assertFalse(third.read_coils(0, 4, slave=1).isError())
            for c in (second, third):
                c.close()

    def test_a_silent_client_is_closed(self):
        with TestServer("--unit", "brelloc1", "--idle-timeout", "1") as server:
            with socket.create_connection(("127.0.0.1", server.port), timeout=20) as s:
                self.assertEqual(s.recv(16), b"")
            self.assertTrue(server.wait_for(server.log, r"closed after 1 s without a request"))

    def test_malformed_frames_do_no_harm(self):
        with TestServer("--unit", "brelloc1") as server:
            frames = [
                b"\x00\x01\x00\x00\xff\xff\x01\x03\x00\x00",   # length beyond any frame
                b"\x00\x01\x00\x00\x00\x06\x01\x03\x00",        # cut short
                b"\x00\x01\x00\x00\x00\x01\x01",                # no function code
                b"\x00\x01\x00\x07\x00\x06\x01\x03\x00\x00\x00\x01",  # other protocol
                bytes(range(256)) * 4,
                b"\x00\x01\x00\x00\x00\x09\x01\x10\x00\x00\x00\x05\xff\x00\x00",  # byte count lies
            ]
            for frame in frames:
                with socket.create_connection(("127.0.0.1", server.port), timeout=5) as s:
                    s.sendall(frame)
                    s.settimeout(2)
                    try:
                        s.recv(512)
                    except (socket.timeout, ConnectionResetError):
                        pass
            client = server.client()
            self.check_unit(client, 1, self.brelloc, 1)
            client.close()
            self.assertEqual(server.process.poll(), None)
        self.assertEqual(server.process.returncode, 0)

    def test_mbpoll_reads_the_same_values(self):
        with TestServer("--unit", "brelloc1", "--start", "42") as server:
            def mbpoll(*options):
                out = subprocess.run(
                    ["mbpoll", "-m", "tcp", "-p", str(server.port), "-0", "-1",
                     "-a", "1"] + list(options) + ["127.0.0.1"],
                    capture_output=True, text=True, timeout=30)
                # "[1]: 65494 (-42)": the signed reading in brackets.
                found = re.findall(r"\[(\d+)\]:\s+(\S+)(?: \((\S+)\))?", out.stdout)
                return {int(a): signed or v for a, v, signed in found}, out
            ints = [e for e in self.brelloc if e[1] == "INT"]
            reals = [e for e in self.brelloc if e[1] == "REAL"]
            for name, _, index, _, address, _ in ints:
                values, out = mbpoll("-t", "4", "-r", str(address))
                self.assertEqual(int(values[address]), -42, (name, out))
            for name, _, index, _, address, _ in reals:
                values, out = mbpoll("-t", "4:float", "-B", "-r", str(address))
                self.assertEqual(float(values[address]), 42.5, (name, out))
            coil = self.brelloc[0]
            values, out = mbpoll("-t", "0", "-r", str(coil[4]))
            self.assertEqual(int(values[coil[4]]), expected("BOOL", coil[2], 42), out)
            # An unmapped address: mbpoll reports the exception.
            _, out = mbpoll("-t", "4", "-r", "60000")
            self.assertIn("Illegal data address", out.stdout + out.stderr)


def main():
    global ARGS, SERVER
    parser = argparse.ArgumentParser()
    parser.add_argument("--lib-dir", required=True)
    parser.add_argument("--fixture-dir", required=True)
    parser.add_argument("--path-prefix", default="")
    argv = sys.argv[1:]
    split = argv.index("--")
    ARGS = parser.parse_args(argv[:split])
    SERVER = argv[split + 1:]
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()

"""A service of three deliverables from a run file, read and written over
Modbus TCP with real clients (pymodbus and mbpoll) on loopback, stopped with
a signal: dorvik1's outputs follow two written inputs, kestova1's output
rises two seconds after its written input, writes to anything not writable
are refused, each deliverable answers on its own unit id, and each one's
retained values end in its own folder. Map files that do not fit are
refused with one line before anything starts.

Usage: service_modbus_test.py --lib-dir DIR [--stop-signal INT|TERM]
       -- HOST...
(HOST: the command that runs quabrix-host, with its emulator if any.)
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from pymodbus.client import ModbusTcpClient

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from service_process import service_arguments, service_process, wait_until  # noqa: E402

ARGS = None
HOST = []

ILLEGAL_FUNCTION, ILLEGAL_ADDRESS, GATEWAY_PATH = 1, 2, 10

DORVIK1_MAP = """
[[variable]]
name = "IN_A"
writable = true
[[variable]]
name = "IN_B"
writable = true
[[variable]]
name = "AND_OUT1"
[[variable]]
name = "AND_OUT2"
"""

KESTOVA1_MAP = """
[[variable]]
name = "TIMER_IN"
writable = true
[[variable]]
name = "OUT1"
[[variable]]
name = "DELAY_TON.PT"
address = 10
"""

RUN_FILE = """
state_dir = "state"
tick_ns = 20000000

[modbus]
port = 0
max_clients = 4

[web]
enabled = false

[[deliverable]]
name = "dorvik1"
unit = 1
map = "dorvik1.toml"

[[deliverable]]
name = "kestova1"
unit = 2
map = "kestova1.toml"

[[deliverable]]
name = "orvanta2"
unit = 3
"""


def write_file(folder, name, text):
    with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
        f.write(text)




class service(service_process):
    def __init__(self, folder, *args):
        super().__init__(HOST + ["serve", "-L", ARGS.lib_dir] + list(args),
                         folder, ARGS.stop_signal)

    def port(self):
        found = []

        def listening():
            found.extend(re.findall(r"modbus: listening on 127\.0\.0\.1:(\d+)",
                                    self.text()))
            return found or self.process.poll() is not None

        wait_until(listening, 60)
        if not found:
            raise AssertionError("no port announced:\n" + self.text())
        return int(found[0])



def mbpoll(port, unit, table, address, *values, count=1):
    """mbpoll once, PDU addressing; (exit code, output)."""
    command = ["mbpoll", "-m", "tcp", "-p", str(port), "-a", str(unit),
               "-t", table, "-0", "-r", str(address), "-1", "-o", "2"]
    if not values:
        command += ["-c", str(count)]
    command += ["127.0.0.1"] + [str(v) for v in values]
    done = subprocess.run(command, capture_output=True, text=True, timeout=30)
    return done.returncode, done.stdout + done.stderr


def mbpoll_values(output):
    return [int(v) for v in re.findall(r"^\[\d+\]:\s+(-?\d+)", output, re.M)]


class a_service_over_modbus(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="qx-service-modbus-")
        write_file(cls.folder, "dorvik1.toml", DORVIK1_MAP)
        write_file(cls.folder, "kestova1.toml", KESTOVA1_MAP)
        write_file(cls.folder, "plant.toml", RUN_FILE)
        cls.service = service(cls.folder, "--run-file", "plant.toml")
        cls.port = cls.service.port()
        cls.client = ModbusTcpClient("127.0.0.1", port=cls.port, timeout=5)
        if not cls.client.connect():
            raise AssertionError("cannot connect:\n" + cls.service.text())
        # Each unit reads as busy until its first sample with the mapped
        # variables has come.
        for unit in (1, 2, 3):
            if not wait_until(lambda: not cls.client.read_coils(
                    0, 1, slave=unit).isError(), 30):
                raise AssertionError("unit %d stays busy" % unit)

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.service.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def coils(self, unit, address, count):
        reply = self.client.read_coils(address, count, slave=unit)
        self.assertFalse(reply.isError(), reply)
        return [int(bit) for bit in reply.bits[:count]]

    def exception_of(self, reply):
        self.assertTrue(reply.isError(), reply)
        return reply.exception_code

    def test_dorvik1_follows_its_written_inputs(self):
        self.assertFalse(self.client.write_coils(0, [True, True],
                                                 slave=1).isError())
        # A written input keeps its value; the outputs are the AND of both.
        self.assertTrue(wait_until(lambda: self.coils(1, 0, 4) == [1] * 4, 10),
                        self.coils(1, 0, 4))
        code, output = mbpoll(self.port, 1, "0", 2, count=2)
        self.assertEqual((code, mbpoll_values(output)), (0, [1, 1]), output)
        time.sleep(0.3)
        self.assertEqual(self.coils(1, 0, 2), [1, 1])
        code, output = mbpoll(self.port, 1, "0", 1, 0)
        self.assertEqual(code, 0, output)
        self.assertTrue(wait_until(lambda: self.coils(1, 0, 4) == [1, 0, 0, 0],
                                   10), self.coils(1, 0, 4))

    def test_kestova1_rises_two_seconds_after_its_input(self):
        reply = self.client.read_holding_registers(10, 4, slave=2)
        self.assertFalse(reply.isError(), reply)
        self.assertEqual(reply.registers, [0, 2, 0, 0])  # T#2s: 2 s, 0 ns
        written = time.monotonic()
        self.assertFalse(self.client.write_coil(0, True, slave=2).isError())
        self.assertTrue(wait_until(lambda: self.coils(2, 1, 1) == [1], 15))
        elapsed = time.monotonic() - written
        self.assertGreater(elapsed, 1.8)
        self.assertEqual(self.coils(2, 0, 1), [1])

    def test_writes_to_anything_not_writable_are_refused(self):
        # A read-only output, a table with nothing writable, an unmapped
        # address, an unknown unit.
        self.assertEqual(self.exception_of(
            self.client.write_coil(2, True, slave=1)), ILLEGAL_ADDRESS)
        self.assertEqual(self.exception_of(
            self.client.write_register(0, 1, slave=1)), ILLEGAL_FUNCTION)
        self.assertEqual(self.exception_of(
            self.client.write_register(0, 5, slave=3)), ILLEGAL_FUNCTION)
        self.assertEqual(self.exception_of(
            self.client.read_coils(4, 1, slave=1)), ILLEGAL_ADDRESS)
        self.assertEqual(self.exception_of(
            self.client.read_coils(0, 1, slave=9)), GATEWAY_PATH)
        code, output = mbpoll(self.port, 1, "0", 3, 1)
        self.assertNotEqual(code, 0, output)
        self.assertIn("Illegal data address", output)
        self.assertIn("refused write", self.service.text())

    def test_units_answer_for_their_own_deliverable(self):
        # orvanta2 on unit 3 with its default map: all of its BOOLs.
        code, output = mbpoll(self.port, 3, "1", 0, count=8)
        self.assertEqual(code, 0, output)
        self.assertEqual(len(mbpoll_values(output)), 8)
        self.assertEqual(self.exception_of(
            self.client.read_coils(20, 1, slave=2)), ILLEGAL_ADDRESS)


class a_stopped_service(unittest.TestCase):
    def test_each_deliverable_keeps_its_retained_values_in_its_folder(self):
        folder = tempfile.mkdtemp(prefix="qx-service-stop-")
        try:
            write_file(folder, "dorvik1.toml", DORVIK1_MAP)
            write_file(folder, "kestova1.toml", KESTOVA1_MAP)
            write_file(folder, "plant.toml", RUN_FILE)
            running = service(folder, "--run-file", "plant.toml")
            running.port()
            time.sleep(1.5)
            self.assertEqual(running.stop(), 0, running.text())
            self.assertRegex(running.text(), r"serve: stopped\n$")
            var = os.path.join(folder, "state", "var")
            self.assertTrue(os.path.isfile(
                os.path.join(var, "orvanta2", "retain_buffer_file")))
            for name in ("dorvik1", "kestova1"):
                self.assertFalse(os.path.exists(
                    os.path.join(var, name, "retain_buffer_file")), name)
        finally:
            shutil.rmtree(folder, ignore_errors=True)


BAD_MAPS = [
    ("unknown name", '[[variable]]\nname = "NOPE"\n', "NOPE"),
    ("overlap", '[[variable]]\nname = "IN_A"\naddress = 3\n'
     '[[variable]]\nname = "IN_B"\naddress = 3\n', "IN_B"),
    ("beyond the table", '[[variable]]\nname = "IN_A"\naddress = 65536\n',
     "IN_A"),
    ("unknown key", '[[variable]]\nname = "IN_A"\nwriteable = true\n',
     "writeable"),
]


class a_map_that_does_not_fit(unittest.TestCase):
    def test_is_one_line_and_exit_1_before_anything_starts(self):
        for case, text, named in BAD_MAPS:
            with self.subTest(case):
                folder = tempfile.mkdtemp(prefix="qx-service-map-")
                try:
                    write_file(folder, "bad.toml", text)
                    refused = service(folder, "dorvik1", "--modbus-port", "0",
                                      "--map", "dorvik1=bad.toml")
                    self.assertEqual(refused.process.wait(60), 1)
                    lines = refused.text().splitlines()
                    refused.stop()
                    self.assertEqual(len(lines), 1, lines)
                    self.assertIn("bad.toml", lines[0])
                    self.assertIn(named, lines[0])
                    self.assertFalse(os.path.exists(os.path.join(folder,
                                                                 "var")))
                finally:
                    shutil.rmtree(folder, ignore_errors=True)


def main():
    global ARGS, HOST
    parser = argparse.ArgumentParser()
    ARGS, HOST = service_arguments(parser)
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()

"""The service publishing to a private mosquitto broker on loopback as a
Sparkplug B edge node, watched by a subscriber that decodes the payloads
with the module protoc generated from the service's own schema: the births
(names, datatypes, values, bdSeq, seq), data of a changing output, DCMD
writes to a writable input taken and to anything else refused, NCMD
rebirth, births again with a new bdSeq after the broker restarts, the
NDEATH will when the service is killed, two services on one broker; and
bad input (a host that does not resolve, refused credentials, a malformed
DCMD), each one line in the service log while the PLCs keep running.

Usage: service_mqtt_test.py --lib-dir DIR --descriptions DIR --proto DIR
       [--stop-signal INT|TERM] [--no-tls] -- HOST...
(HOST: the command that runs quabrix-host, with its emulator if any;
--lib-dir as the host sees it, --descriptions as this script does.)
"""
import argparse
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import paho.mqtt.client as mqtt

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from service_process import service_arguments, service_process, wait_until  # noqa: E402

ARGS = None
HOST = []
pb = None

# Sparkplug datatypes of the IEC types.
DATATYPE = {"BOOL": 11, "SINT": 1, "INT": 2, "DINT": 3, "LINT": 4,
            "USINT": 5, "UINT": 6, "UDINT": 7, "ULINT": 8, "BYTE": 5,
            "WORD": 6, "DWORD": 7, "LWORD": 8, "REAL": 9, "LREAL": 10,
            "STRING": 12, "TIME": 4, "TOD": 4, "DATE": 13, "DT": 13}




def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def variables_of(name):
    with open(os.path.join(ARGS.descriptions, name + ".json"),
              encoding="utf-8") as f:
        return json.load(f)["variables"]


class broker:
    """A private mosquitto on 127.0.0.1; sessions and queued messages kept
    across a restart, so that a subscriber misses nothing."""

    def __init__(self, folder, password_file=None):
        self.folder = folder
        self.port = free_port()
        lines = ["listener %d 127.0.0.1" % self.port,
                 "persistence true",
                 "persistence_location %s/" % folder,
                 "queue_qos0_messages true",
                 "max_queued_messages 100000"]
        if os.getuid() == 0:
            # Root's mosquitto would be the mosquitto user, who cannot
            # enter this private folder.
            lines += ["user root"]
        if password_file:
            lines += ["allow_anonymous false", "password_file " + password_file]
        else:
            lines += ["allow_anonymous true"]
        self.config = os.path.join(folder, "mosquitto.conf")
        with open(self.config, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        self.process = None
        self.start()

    def start(self):
        self.log = open(os.path.join(self.folder, "broker.log"), "ab")
        self.process = subprocess.Popen(["mosquitto", "-c", self.config],
                                        stdout=self.log, stderr=self.log)

        def listening():
            try:
                socket.create_connection(("127.0.0.1", self.port), 0.2).close()
                return True
            except OSError:
                return False

        if not wait_until(listening, 10):
            raise AssertionError("mosquitto did not start")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.log.close()


class subscriber:
    """Every spBv1.0 message: (topic, decoded payload or None), in order.
    A lasting one's session (and the messages sent while it is away) is
    kept by the broker, also across a restart."""

    def __init__(self, port, user=None, password=None, client_id="qx-test",
                 lasting=False):
        self.messages = []
        self.lock = threading.Lock()
        self.client = mqtt.Client(client_id=client_id,
                                  clean_session=not lasting)
        if user:
            self.client.username_pw_set(user, password)
        self.client.on_message = self.on_message
        self.client.on_connect = lambda c, u, f, rc: c.subscribe(
            "spBv1.0/#", qos=0)
        self.client.reconnect_delay_set(0.1, 0.5)
        self.client.connect("127.0.0.1", port)
        self.client.loop_start()
        wait_until(self.client.is_connected, 10)

    def on_message(self, client, userdata, message):
        payload = pb.Payload()
        try:
            payload.ParseFromString(message.payload)
        except Exception:
            payload = None
        with self.lock:
            self.messages.append((message.topic, payload))

    def seen(self):
        with self.lock:
            return list(self.messages)

    def wait_for(self, match, seconds=30, after=0):
        """The first message from index after on for which match(topic,
        payload) holds, and its index."""
        found = []

        def look():
            for i, (topic, payload) in enumerate(self.seen()[after:], after):
                if match(topic, payload):
                    found.append((i, topic, payload))
                    return True
            return False

        if not wait_until(look, seconds):
            raise AssertionError("no such message among: %s" % [
                t for t, _ in self.seen()[-20:]])
        return found[0]

    def publish(self, topic, payload):
        self.client.publish(topic, payload).wait_for_publish()

    def stop(self):
        self.client.loop_stop()
        self.client.disconnect()


class service(service_process):
    def __init__(self, folder, *args):
        super().__init__(
            HOST + ["serve", "-L", ARGS.lib_dir, "--no-modbus", "--no-web"]
            + list(args), folder, ARGS.stop_signal)

    def stopped_tick(self, name):
        found = re.findall(name + r" stopped at tick (\d+)", self.text())
        return int(found[-1]) if found else -1


def metric(payload, name):
    for m in payload.metrics:
        if m.name == name:
            return m
    return None


def aliases(payload):
    return {m.alias: m for m in payload.metrics}


def topic_of(kind, node="n1", device=None, group="quabrix"):
    topic = "spBv1.0/%s/%s/%s" % (group, kind, node)
    return topic + "/" + device if device else topic


def command(name, value):
    payload = pb.Payload()
    payload.timestamp = int(time.time() * 1000)
    m = payload.metrics.add()
    m.name = name
    m.datatype = 11
    m.boolean_value = value
    return payload.SerializeToString()


def bd_seq(payload):
    return metric(payload, "bdSeq").long_value


DEVICES = ("dorvik1", "kestova1", "kestova2")


class edge_node(unittest.TestCase):
    """One broker, one subscriber, one service of DEVICES, the tests in the
    order of their names; the last kills the service."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="qx-mqtt-")
        cls.broker = broker(cls.folder)
        cls.sub = cls.service = None
        try:
            cls.sub = subscriber(cls.broker.port, lasting=True)
            cls.service = service(
                cls.folder, "dorvik1", "kestova1", "kestova2", "--mqtt-host",
                "127.0.0.1", "--mqtt-port", str(cls.broker.port),
                "--mqtt-node", "n1", "--mqtt-writable", "kestova1=TIMER_IN",
                "--mqtt-writable", "dorvik1=IN_A,IN_B")
            cls.sub.wait_for(
                lambda t, p: t == topic_of("DBIRTH", device="kestova1"))
        except BaseException:
            # tearDownClass does not run when this fails: leave nothing.
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.service:
            cls.service.stop()
        if cls.sub:
            cls.sub.stop()
        cls.broker.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def births(self, after=0):
        i, _, node = self.sub.wait_for(
            lambda t, p: t == topic_of("NBIRTH"), after=after)
        devices = {}
        for name in DEVICES:
            _, _, devices[name] = self.sub.wait_for(
                lambda t, p, n=name: t == topic_of("DBIRTH", device=n),
                after=i)
        return i, node, devices

    def test_1_births_name_every_variable_with_type_and_value(self):
        _, node, devices = self.births()
        self.assertEqual(node.seq, 0)
        self.assertEqual(bd_seq(node), 0)
        self.assertEqual(metric(node, "bdSeq").datatype, 4)
        rebirth = metric(node, "Node Control/Rebirth")
        self.assertEqual((rebirth.datatype, rebirth.boolean_value), (11, False))
        self.assertEqual(sorted(d.seq for d in devices.values()), [1, 2, 3])
        for name, birth in devices.items():
            variables = variables_of(name)
            self.assertEqual([m.name for m in birth.metrics],
                             [v["name"] for v in variables])
            for m, v in zip(birth.metrics, variables):
                self.assertEqual(m.alias, v["index"], m.name)
                self.assertEqual(m.datatype, DATATYPE[v["type"]], m.name)
                self.assertFalse(m.is_null, m.name)
                self.assertTrue(m.HasField(
                    "boolean_value" if v["type"] == "BOOL" else "long_value"
                    if v["type"] == "TIME" else "int_value"), m.name)
        pt = metric(devices["kestova1"], "DELAY_TON.PT")
        self.assertEqual(pt.long_value, 2000, "T#2s in ms")

    def test_2_a_written_input_raises_the_delayed_output(self):
        start = len(self.sub.seen())
        index = {v["name"]: v["index"] for v in variables_of("kestova1")}
        self.sub.publish(topic_of("DCMD", device="kestova1"),
                         command("TIMER_IN", True))
        kestova1 = topic_of("DDATA", device="kestova1")

        def holds(name, value):
            def match(t, p):
                m = aliases(p).get(index[name]) if t == kestova1 else None
                return m is not None and m.boolean_value == value
            return match

        i, _, written = self.sub.wait_for(holds("TIMER_IN", True), after=start)
        self.assertFalse(aliases(written)[index["TIMER_IN"]].HasField("name"))
        j, _, risen = self.sub.wait_for(holds("OUT1", True), after=i)
        # Two seconds at 20 ms: about a hundred data messages between them.
        between = [p for t, p in self.sub.seen()[i:j] if t == kestova1]
        self.assertGreater(len(between), 80)
        self.assertTrue(self.service.lines("mqtt: DCMD for kestova1 wrote "
                                           "TIMER_IN"))

    def test_3_writes_to_anything_not_writable_are_refused(self):
        start = len(self.sub.seen())
        self.sub.publish(topic_of("DCMD", device="dorvik1"),
                         command("AND_OUT1", True))
        self.sub.publish(topic_of("DCMD", device="kestova1"),
                         command("SPARE1", True))
        self.service.wait_log(r"mqtt: DCMD for dorvik1 refused: AND_OUT1 is "
                              r"not writable$")
        self.service.wait_log(r"mqtt: DCMD for kestova1 refused: SPARE1 is "
                              r"not writable$")
        # A write dorvik1 takes shows it is still read: IN_A, and AND_OUT1
        # stays as the program computes it.
        self.sub.publish(topic_of("DCMD", device="dorvik1"),
                         command("IN_A", True))
        self.sub.wait_for(lambda t, p: t == topic_of("DDATA", device="dorvik1")
                          and 0 in aliases(p), after=start)
        time.sleep(0.2)
        for t, p in self.sub.seen()[start:]:
            if t.endswith("/dorvik1") and p is not None:
                self.assertNotIn(2, {m.alias for m in p.metrics
                                     if m.boolean_value}, "AND_OUT1 rose")

    def test_4_a_malformed_command_is_one_line_and_the_plc_runs_on(self):
        self.sub.publish(topic_of("DCMD", device="dorvik1"), b"\xff\xff\xff")
        self.sub.publish(topic_of("NCMD"), b"\x0a")
        self.service.wait_log(r"mqtt: malformed DCMD for dorvik1: the payload "
                              r"does not decode$")
        self.service.wait_log(r"mqtt: malformed NCMD")
        start = len(self.sub.seen())
        self.sub.wait_for(lambda t, p: t == topic_of("DDATA", device="kestova1"),
                          after=start)

    def test_5_a_rebirth_command_sends_the_births_again(self):
        start = len(self.sub.seen())
        self.sub.publish(topic_of("NCMD"),
                         command("Node Control/Rebirth", True))
        _, node, devices = self.births(after=start)
        self.assertEqual(node.seq, 0)
        self.assertEqual(bd_seq(node), 0, "the same session keeps its bdSeq")
        self.assertEqual(metric(devices["kestova1"], "TIMER_IN").boolean_value,
                         True, "the births show the values of now")

    def test_6_after_the_broker_restarts_births_come_with_a_new_bd_seq(self):
        start = len(self.sub.seen())
        self.broker.stop()
        self.service.wait_log(r"mqtt: lost the connection to 127\.0\.0\.1")
        self.broker.start()
        self.service.wait_log(r"mqtt: connected to .* bdSeq 1$")
        _, node, devices = self.births(after=start)
        self.assertEqual((node.seq, bd_seq(node)), (0, 1))
        self.assertEqual(set(devices), set(DEVICES))
        # mosquitto 2.0.11 stops sending a restored session new QoS 0
        # messages once it has sent the queued ones: a new subscriber
        # watches on.
        type(self).sub.stop()
        type(self).sub = subscriber(self.broker.port, client_id="qx-test-on")

    def test_7_the_seq_counts_every_message_of_a_session(self):
        # Births, data and deaths count on by one, wrapping at 256 (an
        # NBIRTH starts at 0): kestova2's blinker sends data every cycle.
        self.assertTrue(wait_until(lambda: len(self.sub.seen()) > 300, 60))
        last = None
        checked = 0
        for topic, payload in self.sub.seen():
            kind = topic.split("/")[2]
            if kind == "NBIRTH":
                last = payload.seq
                continue
            if kind in ("NDEATH", "NCMD", "DCMD"):
                continue
            if last is not None:
                self.assertEqual(payload.seq, (last + 1) % 256, topic)
            last = payload.seq
            checked += 1
        self.assertGreater(checked, 256, "the seq wrapped at least once")

    def test_8_killed_the_service_leaves_its_will_the_ndeath(self):
        start = len(self.sub.seen())
        self.service.process.kill()
        self.service.process.wait(30)
        _, _, death = self.sub.wait_for(lambda t, p: t == topic_of("NDEATH"),
                                        after=start)
        self.assertEqual(bd_seq(death), 1, "the will of the last session")
        self.assertFalse(death.HasField("seq"))


class two_services(unittest.TestCase):
    """Two services on one machine, each with its own state folder and node
    id, publishing to one broker: births, data and deaths of both."""

    def test_both_nodes_are_born_publish_and_die(self):
        folder = tempfile.mkdtemp(prefix="qx-mqtt-two-")
        private = broker(folder)
        sub = None
        services = []
        try:
            sub = subscriber(private.port, client_id="qx-test-two")
            for node, plc in (("line1", "kestova2"), ("line2", "kestova3")):
                os.makedirs(os.path.join(folder, node))
                services.append(service(
                    os.path.join(folder, node), plc, "--mqtt-host",
                    "127.0.0.1", "--mqtt-port", str(private.port),
                    "--mqtt-node", node, "--mqtt-group", "plant"))
            for node, plc in (("line1", "kestova2"), ("line2", "kestova3")):
                for kind in ("NBIRTH", "DBIRTH", "DDATA"):
                    sub.wait_for(lambda t, p, k=kind, n=node, d=plc: t == topic_of(
                        k, n, d if k[0] == "D" else None, "plant"))
            for running in services:
                self.assertEqual(running.stop(), 0)
            for node, plc in (("line1", "kestova2"), ("line2", "kestova3")):
                sub.wait_for(lambda t, p, n=node, d=plc: t == topic_of(
                    "DDEATH", n, d, "plant"))
                sub.wait_for(lambda t, p, n=node: t == topic_of(
                    "NDEATH", n, None, "plant"))
        finally:
            for running in services:
                running.stop()
            if sub:
                sub.stop()
            private.stop()
            shutil.rmtree(folder, ignore_errors=True)


class least_interval(unittest.TestCase):
    """With min_interval_ms, a deliverable whose data changes every cycle
    sends one DDATA per interval, each holding the changes since the
    last."""

    def test_data_comes_at_most_once_per_interval(self):
        folder = tempfile.mkdtemp(prefix="qx-mqtt-interval-")
        private = broker(folder)
        sub = running = None
        try:
            sub = subscriber(private.port, client_id="qx-test-interval")
            running = service(folder, "kestova2", "--mqtt-host", "127.0.0.1",
                              "--mqtt-port", str(private.port), "--mqtt-node",
                              "n1", "--mqtt-min-interval-ms", "250")
            data = topic_of("DDATA", device="kestova2")
            sub.wait_for(lambda t, p: t == data)
            first = len(sub.seen())
            time.sleep(2)
            stamps = [p.timestamp for t, p in sub.seen()[first:] if t == data]
            # Every cycle changes something: about 2 s / 250 ms of them.
            self.assertGreaterEqual(len(stamps), 5)
            self.assertLessEqual(len(stamps), 9)
            # A payload's stamp is its sample's, which may have waited up
            # to a cycle (20 ms) for the interval to pass.
            gaps = [b - a for a, b in zip(stamps, stamps[1:])]
            self.assertGreaterEqual(min(gaps), 250 - 20 - 10, gaps)
        finally:
            if running:
                running.stop()
            if sub:
                sub.stop()
            private.stop()
            shutil.rmtree(folder, ignore_errors=True)


class bad_input(unittest.TestCase):
    """Each mistake is one line in the service log; the PLC runs on."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="qx-mqtt-bad-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def run_for(self, seconds, *args):
        running = service(self.folder, "dorvik1", *args)
        try:
            time.sleep(seconds)
        finally:
            self.assertEqual(running.stop(), 0)
        # At 20 ms a tick, well over half of the ticks of that time.
        self.assertGreater(running.stopped_tick("dorvik1"), seconds * 25)
        return running

    def test_a_broker_host_that_does_not_resolve(self):
        running = self.run_for(2, "--mqtt-host", "nosuch.invalid")
        lines = running.lines(r"mqtt: cannot connect")
        self.assertGreaterEqual(len(lines), 1)
        self.assertIn("nosuch.invalid:1883: ", lines[0])
        self.assertEqual(len(running.lines("resolve|cannot connect")),
                         len(lines), "one line each attempt")
        self.assertTrue(running.lines(r"mqtt: next attempt in 0\.5 s$"))

    def test_refused_credentials_and_accepted_ones(self):
        passwords = os.path.join(self.folder, "passwords")
        subprocess.run(["mosquitto_passwd", "-b", "-c", passwords, "plant",
                        "right-secret"], check=True, capture_output=True)
        private = broker(self.folder, passwords)
        try:
            for secret, expected in (("wrong-secret", r"mqtt: 127\.0\.0\.1:\d+ "
                                      r"refused the connection: (not "
                                      r"authorised|bad username or password)$"),
                                     ("right-secret", r"mqtt: connected to ")):
                with open(os.path.join(self.folder, "login.toml"), "w",
                          encoding="utf-8") as f:
                    f.write('username = "plant"\npassword = "%s"\n' % secret)
                running = self.run_for(
                    1.5, "--mqtt-host", "127.0.0.1", "--mqtt-port",
                    str(private.port), "--mqtt-credentials",
                    os.path.join(self.folder, "login.toml"))
                self.assertTrue(running.lines(expected), running.text())
                self.assertNotIn("secret", running.text())
        finally:
            private.stop()

    def test_a_bad_credentials_file_or_writable_name_stops_the_start(self):
        with open(os.path.join(self.folder, "bad.toml"), "w",
                  encoding="utf-8") as f:
            f.write('username = "plant"\n')
        with open(os.path.join(self.folder, "tls.toml"), "w",
                  encoding="utf-8") as f:
            f.write('ca_file = "missing-ca.crt"\n')
        for args, reason in (
                (["--mqtt-credentials", "bad.toml"],
                 "username and password come together"),
                (["--mqtt-credentials", "missing.toml"],
                 "cannot read credentials file missing.toml"),
                (["--mqtt-writable", "dorvik1=NOPE"],
                 "dorvik1 has no variable NOPE to make writable"),
                # The Windows build has no TLS at all.
                (["--mqtt-credentials", "tls.toml"],
                 "this build has no TLS" if ARGS.no_tls else "cannot read the credentials file's ca_file ")):
            running = service(self.folder, "dorvik1", "--mqtt-host",
                              "127.0.0.1", *args)
            self.assertEqual(running.process.wait(60), 1)
            running.log.close()
            lines = running.text().splitlines()
            self.assertEqual(len(lines), 1, lines)
            self.assertIn(reason, lines[0])


def main():
    global ARGS, HOST, pb
    parser = argparse.ArgumentParser()
    parser.add_argument("--descriptions", required=True)
    parser.add_argument("--proto", required=True)
    parser.add_argument("--no-tls", action="store_true",
                        help="the build's libmosquitto has no TLS")
    ARGS, HOST = service_arguments(parser)
    sys.path.insert(0, ARGS.proto)
    import sparkplug_b_pb2
    pb = sparkplug_b_pb2
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()

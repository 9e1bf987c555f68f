"""The web monitor in a real browser (headless Chromium through Selenium)
against quabrix-host serve on loopback: the variable browser lists the
description's names; forcing dorvik1's IN_A and IN_B from the page makes
AND_OUT1 TRUE; a write to kestova1's TIMER_IN shows OUT1 rise 2 s later on
the trend's data; a wrong token changes nothing; a bad literal shows the
value parser's message; dorvik4's message log shows by level; a second
service on the same port is refused. Saves a screenshot of the page.

Usage: web_monitor_test.py --lib-dir DIR --descriptions DIR
       [--stop-signal INT|TERM] [--screenshot FILE] -- HOST...
(HOST: the command that runs quabrix-host, with its emulator if any;
--descriptions: the same folder as this program sees it.)
"""
import argparse
import json
import os
import re
import shutil
import sys
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from service_process import service_arguments, service_process, wait_until  # noqa: E402

ARGS = None
HOST = []




class service(service_process):
    def __init__(self, folder, *args):
        super().__init__(HOST + ["serve", "-L", ARGS.lib_dir] + list(args),
                         folder, ARGS.stop_signal)

    def announced(self, token_file):
        """(URL, token): the URL from the start lines, which name the token
        file (a log that is not a terminal never shows the token itself)."""
        found = {}

        def listening():
            text = self.text()
            url = re.search(r"web: listening on (http://127\.0\.0\.1:\d+/)", text)
            named = re.search(r"web: token in (\S+); open ", text)
            if url and named:
                found.update(url=url.group(1))
            return found or self.process.poll() is not None

        wait_until(listening, 60)
        if not found:
            raise AssertionError("no URL and token file announced:\n" + self.text())
        with open(token_file, encoding="utf-8") as f:
            token = f.read().strip()
        if token in self.text():
            raise AssertionError("the token is in the log:\n" + self.text())
        return found["url"], token



def browser(profile):
    options = webdriver.ChromeOptions()
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--disable-dev-shm-usage", "--window-size=1500,1100",
                     "--user-data-dir=" + profile, "--no-proxy-server"):
        options.add_argument(argument)
    options.binary_location = "/usr/bin/chromium"
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"),
                            options=options)


def description_names(name):
    with open(os.path.join(ARGS.descriptions, name + ".json"),
              encoding="utf-8") as f:
        described = json.load(f)
    return [v["name"] for v in described["variables"]]


class the_web_monitor(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="qx-web-monitor-")
        cls.service = service(cls.folder, "dorvik1", "kestova1", "dorvik4",
                              "--no-modbus",
                              "--web-port", "0", "--state-dir", "state")
        cls.url, cls.token = cls.service.announced(
            os.path.join(cls.folder, "state", "web-token"))
        cls.driver = browser(os.path.join(cls.folder, "profile"))
        cls.driver.get(cls.url + "#token=" + cls.token)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        code = cls.service.stop()
        text = cls.service.text()
        shutil.rmtree(cls.folder, ignore_errors=True)
        if code != 0:
            raise AssertionError("exit %d:\n%s" % (code, text))

    def open_page(self, name):
        self.driver.get(self.url + "plc/" + name)
        self.assertTrue(wait_until(lambda: self.driver.find_elements(
            By.CSS_SELECTOR, "#tree li.leaf"), 20), "no variable tree")
        self.assertTrue(wait_until(lambda: self.text("#state") == "running",
                                   20), self.text("#state"))

    def text(self, selector):
        return self.driver.find_element(By.CSS_SELECTOR, selector).text

    def row(self, name):
        return self.driver.find_element(
            By.CSS_SELECTOR, '#watch-table tr[data-name="%s"]' % name)

    def cell(self, name, column):
        rows = self.driver.find_elements(
            By.CSS_SELECTOR, '#watch-table tr[data-name="%s"] td.%s'
            % (name, column))
        return rows[0].text if rows else None

    def watch(self, *names):
        for name in names:
            self.driver.find_element(
                By.CSS_SELECTOR, '#tree li.leaf[data-name="%s"]' % name).click()
            self.assertTrue(wait_until(
                lambda: self.cell(name, "value") not in (None, ""), 10),
                "%s never shows in the watch table; state %s, message '%s', "
                "service:\n%s" % (name, self.text("#state"), self.message(),
                                   self.service.text()))

    def edit(self, name, value, button=None):
        field = self.row(name).find_element(By.CSS_SELECTOR, "input.edit")
        field.clear()
        field.send_keys(value)
        if button:
            self.row(name).find_element(By.CSS_SELECTOR,
                                        "button." + button).click()
        else:
            field.send_keys(Keys.ENTER)

    def message(self):
        return self.text("#message")

    def test_0_the_token_is_in_a_file_for_the_user_alone_not_in_the_log(self):
        path = os.path.join(self.folder, "state", "web-token")
        self.assertRegex(self.token, r"^[0-9a-f]{64}$")
        self.assertIn("web: token in ", self.service.text())
        self.assertNotIn(self.token, self.service.text())
        if "wine" not in " ".join(HOST):
            self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)

    def test_1_index_lists_the_deliverables(self):
        self.driver.get(self.url)
        self.assertTrue(wait_until(lambda: len(self.driver.find_elements(
            By.CSS_SELECTOR, "#deliverables a")) == 3, 20))
        links = [a.text for a in self.driver.find_elements(
            By.CSS_SELECTOR, "#deliverables a")]
        self.assertEqual(links, ["dorvik1", "kestova1", "dorvik4"])

    def test_2_browser_lists_the_description(self):
        for name in ("dorvik1", "kestova1"):
            self.open_page(name)
            shown = [li.get_attribute("data-name") for li in
                     self.driver.find_elements(By.CSS_SELECTOR,
                                               "#tree li.leaf")]
            self.assertEqual(sorted(shown), sorted(description_names(name)))
        # The filter keeps the matching names and the blocks they are in.
        self.driver.find_element(By.ID, "filter").send_keys("pt")
        shown = [li.get_attribute("data-name") for li in
                 self.driver.find_elements(By.CSS_SELECTOR, "#tree li.leaf")]
        self.assertEqual(shown, [n for n in description_names("kestova1")
                                 if "PT" in n.upper()])

    def test_3_forcing_dorvik1_inputs_sets_its_output(self):
        self.open_page("dorvik1")
        self.watch("AND_OUT1", "IN_A", "IN_B")
        self.assertEqual(self.cell("AND_OUT1", "value"), "FALSE")
        self.edit("IN_A", "TRUE", "force")
        self.edit("IN_B", "TRUE", "force")
        self.assertTrue(wait_until(
            lambda: self.cell("AND_OUT1", "value") == "TRUE", 5),
            self.cell("AND_OUT1", "value"))
        self.assertEqual((self.cell("IN_A", "forced-marker"),
                          self.cell("AND_OUT1", "forced-marker")), ("F", ""))

        # A bad literal: the parser's message, and nothing changes.
        self.edit("IN_B", "7", "force")
        self.assertTrue(wait_until(lambda: "'7' is not a BOOL" in
                                   self.message(), 5), self.message())

        # A wrong token: refused, and IN_A stays forced.
        self.driver.execute_script(
            "sessionStorage.setItem('quabrix-web-token', 'f00d');")
        self.row("IN_A").find_element(By.CSS_SELECTOR, "button.release").click()
        self.assertTrue(wait_until(lambda: "(401)" in self.message(), 5),
                        self.message())
        time.sleep(0.5)
        self.assertEqual(self.cell("IN_A", "forced-marker"), "F")
        self.assertEqual(self.cell("AND_OUT1", "value"), "TRUE")
        answer = self.driver.execute_async_script("""
            const done = arguments[0];
            fetch('/api/plc/dorvik1/write', {method: 'POST',
              headers: {'Content-Type': 'application/json'},
              body: JSON.stringify({name: 'IN_B', value: 'FALSE'})})
              .then((r) => done(r.status));""")
        self.assertEqual(answer, 401)
        time.sleep(0.3)
        self.assertEqual(self.cell("AND_OUT1", "value"), "TRUE")

        # With the token again, releasing and writing work.
        self.driver.execute_script(
            "sessionStorage.setItem('quabrix-web-token', arguments[0]);",
            self.token)
        self.row("IN_A").find_element(By.CSS_SELECTOR, "button.release").click()
        self.assertTrue(wait_until(
            lambda: self.cell("IN_A", "forced-marker") == "", 5))
        self.edit("IN_A", "FALSE")
        self.assertTrue(wait_until(
            lambda: self.cell("AND_OUT1", "value") == "FALSE", 5),
            "%s; message '%s', service:\n%s" % (
                self.cell("AND_OUT1", "value"), self.message(),
                self.service.text()))

    def test_4_kestova1_output_rises_two_seconds_later_on_the_trend(self):
        self.open_page("kestova1")
        self.watch("TIMER_IN", "OUT1", "DELAY_TON.ET")
        for name in ("TIMER_IN", "OUT1", "DELAY_TON.ET"):
            self.row(name).find_element(By.CSS_SELECTOR, "input.on-trend").click()
        time.sleep(0.5)
        self.edit("TIMER_IN", "TRUE")
        self.assertTrue(wait_until(
            lambda: self.cell("OUT1", "value") == "TRUE", 6),
            self.cell("OUT1", "value"))
        time.sleep(0.5)
        data = self.driver.execute_script("return window.monitorTrend.data();")
        self.assertEqual(data["names"], ["TIMER_IN", "OUT1", "DELAY_TON.ET"])
        times, series = data["times"], data["series"]

        def first_time(values, wanted):
            for t, v in zip(times, values):
                if v == wanted:
                    return t
            self.fail("never %s: %s" % (wanted, values))

        rose_in = first_time(series[0], 1)
        rose_out = first_time(series[1], 1)
        # PLC time: ticks of 20 ms, so 2 s is 100 ticks, give or take one.
        self.assertAlmostEqual(rose_out - rose_in, 2.0, delta=0.021)
        self.assertEqual(first_time(series[2], 2000), rose_out)
        if ARGS.screenshot:
            self.driver.save_screenshot(ARGS.screenshot)


    def test_5_the_message_log_shows_with_its_levels(self):
        # dorvik4 starts with no retain file, which its log says at level 1.
        self.open_page("dorvik4")
        line = '#log li[data-level="1"]'
        self.assertTrue(wait_until(lambda: any(
            "RETAIN memory invalid - defaults used" in li.text
            for li in self.driver.find_elements(By.CSS_SELECTOR, line)), 10))
        self.driver.find_element(
            By.CSS_SELECTOR, '.log-levels input[data-level="1"]').click()
        self.assertFalse(any(li.is_displayed() for li in
                             self.driver.find_elements(By.CSS_SELECTOR, line)))


class a_second_service(unittest.TestCase):
    def test_on_the_same_port_is_refused(self):
        folder = tempfile.mkdtemp(prefix="qx-web-second-")
        try:
            first = service(folder, "dorvik1", "--no-modbus", "--web-port", "0",
                            "--state-dir", "first")
            url, _ = first.announced(os.path.join(folder, "first", "web-token"))
            port = re.search(r":(\d+)/$", url).group(1)
            second = service(folder, "dorvik4", "--no-modbus", "--web-port",
                             port, "--state-dir", "second")
            code = second.process.wait(60)
            second.log.close()
            self.assertEqual(code, 1, second.text())
            self.assertRegex(second.text(), r"serve: web: cannot listen on "
                             r"127\.0\.0\.1:%s \(in use" % port)
            self.assertEqual(first.stop(), 0, first.text())
        finally:
            shutil.rmtree(folder, ignore_errors=True)


def main():
    global ARGS, HOST
    parser = argparse.ArgumentParser()
    parser.add_argument("--descriptions", required=True)
    parser.add_argument("--screenshot")
    ARGS, HOST = service_arguments(parser)
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()

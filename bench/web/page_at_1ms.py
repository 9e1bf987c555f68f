"""Whether the web monitor's page stays responsive at a 1 ms tick: orvanta2
served at 1 ms with all 111 variables watched and 8 on the trend, the page
open in headless Chromium; the page's animation frames are timed for a few
seconds (their interval is how long the page's main thread keeps busy), and
the header's cycles and missed samples read before and after.

Usage: page_at_1ms.py --host BUILD/bin/quabrix-host --lib-dir BUILD/lib
       [--tick-ns 1000000] [--seconds 10]
"""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

FRAMES = """
const seconds = arguments[0], done = arguments[1];
const gaps = [];
let last = performance.now();
const end = last + seconds * 1000;
function frame(now) {
  gaps.push(now - last);
  last = now;
  if (now < end) requestAnimationFrame(frame); else done(gaps);
}
requestAnimationFrame(frame);
"""


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--lib-dir", required=True)
    parser.add_argument("--tick-ns", default="1000000")
    parser.add_argument("--seconds", type=float, default=10)
    args = parser.parse_args()
    args.host = os.path.abspath(args.host)
    args.lib_dir = os.path.abspath(args.lib_dir)
    folder = tempfile.mkdtemp(prefix="qx-web-page-")
    log = open(folder + "/serve.log", "wb")
    service = subprocess.Popen(
        [args.host, "serve", "-L", args.lib_dir, "orvanta2", "--no-modbus",
         "--web-port", "0", "--tick-ns", args.tick_ns], cwd=folder,
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
    driver = None
    try:
        for _ in range(100):
            text = open(folder + "/serve.log").read()
            found = re.search(r"listening on (http://127\.0\.0\.1:\d+/)", text)
            token = re.search(r"web: token ([0-9a-f]{64})", text)
            if found and token:
                break
            time.sleep(0.1)
        url, token = found.group(1), token.group(1)
        names = [v["name"] for v in json.load(
            open(args.lib_dir + "/orvanta2.json"))["variables"]]
        request = urllib.request.Request(
            url + "api/plc/orvanta2/watch", method="POST",
            data=json.dumps({"names": names}).encode(),
            headers={"Authorization": "Bearer " + token,
                     "Content-Type": "application/json"})
        urllib.request.urlopen(request).read()
        options = webdriver.ChromeOptions()
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                         "--window-size=1500,1100",
                         "--user-data-dir=" + folder + "/profile"):
            options.add_argument(argument)
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"),
                                  options=options)
        driver.set_script_timeout(args.seconds + 30)
        driver.get(url + "plc/orvanta2#token=" + token)
        for _ in range(200):
            if len(driver.find_elements(By.CSS_SELECTOR,
                                        "#watch-table tbody tr")) == len(names):
                break
            time.sleep(0.1)
        boxes = driver.find_elements(By.CSS_SELECTOR, "input.on-trend")
        for box in boxes[:8]:
            box.click()
        time.sleep(1)

        def header():
            return (int(driver.find_element(By.ID, "cycles").text),
                    int(driver.find_element(By.ID, "missed").text))

        before = header()
        gaps = driver.execute_async_script(FRAMES, args.seconds)
        after = header()
        points = driver.execute_script(
            "return window.monitorTrend.data().times.length;")
        cycles = after[0] - before[0]
        missed = after[1] - before[1]
        print("tick %s ns, 111 variables watched, 8 on the trend, %.0f s:"
              % (args.tick_ns, args.seconds))
        print("  animation frames: %d (%.1f/s), interval p50 %.1f ms, p99 %.1f "
              "ms, max %.1f ms" % (len(gaps), len(gaps) / args.seconds,
                                   percentile(gaps, 0.5),
                                   percentile(gaps, 0.99), max(gaps)))
        print("  cycles %d, samples this page missed %d (%.1f%%), trend "
              "points kept %d" % (cycles, missed, 100.0 * missed / cycles,
                                  points))
    finally:
        if driver:
            driver.quit()
        service.send_signal(signal.SIGINT)
        service.wait(30)
        log.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()

"""`pantoglide preview` as a user feels it, in Debian's Chromium: how soon a
control's change shows its new frame, the rate a clip plays at, and the
server's peak memory against one frame's.

    /usr/bin/python3 bench/preview_bench.py [PANTOGLIDE]

Footage is made here with ffmpeg: a 1080p picture, a 1080p clip and a 4K
clip (played at the ½ draft, as a host previews 4K), each with a sub-pixel
move. Pin it to two cores (taskset -c 4,5) to measure what two cores give.
"""
import os
import platform
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import Select

COMMAND = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else
                           "build/dev/tools/pantoglide/pantoglide")
CHANGES = 25
PROFILE = tempfile.mkdtemp(prefix="pantoglide-bench-")  # Chromium's, removed at the end
PLAY_SECONDS = 6


def processor():
    model = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                  if line.startswith("model name")), platform.processor())
    flags = next((line for line in open("/proc/cpuinfo") if line.startswith("flags")), "")
    widest = "AVX2" if " avx2" in flags else "baseline (SSE2)"
    return f"processor: {model}; kernels: {widest}, the widest they are built for; " \
           f"{len(os.sched_getaffinity(0))} cores for this process"


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *args], check=True)


def footage(folder):
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=24", "-frames:v", "1",
           os.path.join(folder, "still.png"))
    for name, size in [("hd.mp4", "1920x1080"), ("uhd.mp4", "3840x2160")]:
        ffmpeg("-f", "lavfi", "-i", f"testsrc2=size={size}:rate=24:duration=8", "-pix_fmt",
               "yuv420p", "-c:v", "libx264", "-preset", "veryfast", os.path.join(folder, name))


class Server:
    def __init__(self, *args):
        self.process = subprocess.Popen([COMMAND, "preview", *args], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        match = re.search(r"(http://\S+)", line)
        if match is None:
            self.process.kill()
            raise SystemExit("the preview did not start: " + line)
        self.url = match.group(1)

    def peak_mib(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            kib = next(int(line.split()[1]) for line in status if line.startswith("VmHWM"))
        return kib / 1024

    def stop(self):
        self.process.send_signal(signal.SIGINT)
        self.process.wait(timeout=20)


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--window-size=1400,900",
                     "--user-data-dir=" + PROFILE]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def settle(driver):
    while not driver.execute_script("return !!window.pantoglidePreview && "
                                    "window.pantoglidePreview.settled()"):
        time.sleep(0.01)


# A change typed into Distance, timed in the page from the change to the
# new frame decoded in the image.
CHANGE = """
const [value, done] = arguments;
const field = document.getElementById("control-distance");
const start = performance.now();
field.value = value;
field.dispatchEvent(new Event("change"));
const poll = () => window.pantoglidePreview.settled() ? done(performance.now() - start)
                                                       : setTimeout(poll, 1);
setTimeout(poll, 1);
"""


def change_latency(driver, server):
    driver.get(server.url)
    settle(driver)
    times = [driver.execute_async_script(CHANGE, f"{10 + i}.25") for i in range(CHANGES)]
    return statistics.median(times), max(times)


def playback(driver, server, draft):
    driver.get(server.url)
    settle(driver)
    if draft != "1":
        Select(driver.find_element("id", "draft")).select_by_value(draft)
        settle(driver)
    driver.execute_script("document.getElementById('play').click()")
    time.sleep(PLAY_SECONDS)
    played = driver.execute_script("const p = window.pantoglidePreview.played; "
                                   "document.getElementById('play').click(); return p")
    return (played["shown"] - 1) / played["seconds"]  # as the page says it


def main():
    print(processor())
    driver = browser()
    try:
        with tempfile.TemporaryDirectory() as folder:
            footage(folder)
            print("| what | measured | goal |")
            print("|---|---:|---:|")
            server = Server(os.path.join(folder, "still.png"), "--distance", "10.25")
            median, worst = change_latency(driver, server)
            server.stop()
            print(f"| a Distance change, 1080p 8-bit picture, to its frame shown "
                  f"(median of {CHANGES}; slowest {worst:.0f}) | {median:.1f} ms | 50 ms |")
            for name, draft, label in [("hd.mp4", "1", "1080p clip"),
                                       ("uhd.mp4", "2", "4K clip at the ½ draft")]:
                server = Server(os.path.join(folder, name), "--speed", "10.5",
                                "--direction", "30")
                rate = playback(driver, server, draft)
                peak = server.peak_mib()
                server.stop()
                frame_mib = (1920 * 1080 if name == "hd.mp4" else 3840 * 2160) * 4 / 2**20
                print(f"| playback, {label}, Speed 10.5 px/s at 30 degrees | "
                      f"{rate:.1f} fps | 24 fps |")
                print(f"| server's peak memory, {label} ({frame_mib:.0f} MiB a frame) | "
                      f"{peak:.0f} MiB | bounded |")
    finally:
        driver.quit()
        shutil.rmtree(PROFILE, ignore_errors=True)


if __name__ == "__main__":
    main()

"""`pantoglide preview` in Debian's Chromium, driven through ChromeDriver.

Each server and the browser are started here and stopped whatever the test
did. The frame the page shows is read back as the bytes it shows, decoded,
and compared with what the page's own "Copy as render" line makes.

Run by CTest with PANTOGLIDE naming the built command.
"""
import base64
import ctypes
import os
import pathlib
import re
import shlex
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

import numpy as np
import OpenImageIO as oiio
import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

COMMAND = os.environ.get("PANTOGLIDE", "pantoglide")
BLENDER_CONFIG = "/usr/share/blender/datafiles/colormanagement/config.ocio"


# Stopped from outside (CTest's timeout, a kill), the tests still stop the
# browser and the servers: SIGTERM unwinds pytest's fixtures as Ctrl-C does.
def _interrupted(signum, frame):
    raise KeyboardInterrupt(f"signal {signum}")


signal.signal(signal.SIGTERM, _interrupted)


def _end_with_the_tests(signum=signal.SIGINT):
    """A server gets Ctrl-C (ChromeDriver SIGTERM) when the test process
    ends, however it ends."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signum)  # PR_SET_PDEATHSIG


def write_picture(path, pixels):
    spec = oiio.ImageSpec(pixels.shape[1], pixels.shape[0], 4, oiio.TypeDesc(pixels.dtype.name
                          if pixels.dtype != np.float16 else "half"))
    spec.attribute("oiio:UnassociatedAlpha", 1)
    out = oiio.ImageOutput.create(str(path))
    assert out.open(str(path), spec), oiio.geterror()
    assert out.write_image(pixels), out.geterror()
    out.close()


def read_pixels(path):
    straight = oiio.ImageSpec()
    straight.attribute("oiio:UnassociatedAlpha", 1)
    image = oiio.ImageBuf(str(path), 0, 0, straight)
    assert not image.has_error, image.geterror()
    return image.get_pixels(image.spec().format), image.spec()


@pytest.fixture(scope="module")
def footage(tmp_path_factory):
    """An 8-bit and a 16-bit picture with partial alpha, a linear EXR plate
    with values above 1, and a ten-frame video."""
    folder = tmp_path_factory.mktemp("footage")
    rng = np.random.default_rng(7)
    card = rng.integers(0, 256, (37, 61, 4), dtype=np.uint8)
    card[:, :, 3] = np.where(card[:, :, 3] < 60, 0, card[:, :, 3])  # see-through patches
    write_picture(folder / "card.png", card)
    deep = rng.integers(0, 65536, (29, 43, 4), dtype=np.uint16)
    write_picture(folder / "card16.png", deep)
    plate = (rng.random((24, 40, 4)) * 4.0).astype(np.float32)
    plate[:, :, 3] = 1.0
    write_picture(folder / "plate.exr", plate)
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                    "testsrc2=size=64x48:rate=24:duration=0.5", "-pix_fmt", "yuv444p",
                    "-c:v", "libx264", "-qp", "0", str(folder / "clip.mp4")], check=True)
    return folder


class Preview:
    """A `pantoglide preview` server of the test's own."""

    def __init__(self, args, cwd):
        self.process = subprocess.Popen([COMMAND, "preview", *args], cwd=cwd, text=True,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        preexec_fn=_end_with_the_tests)
        line = self.process.stdout.readline()
        match = re.search(r"at (http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+)) \(Ctrl-C", line)
        if match is None:
            self.process.kill()
            raise AssertionError("the preview did not start: " + line +
                                 self.process.communicate()[1])
        self.url, self.port, self.token = match.group(1), int(match.group(2)), match.group(3)
        self.base = self.url.split("?")[0]
        self.cwd = cwd

    def stop(self):
        """Ctrl-C: one line, and a clean exit (the same answer when asked again)."""
        if hasattr(self, "stopped"):
            return self.stopped
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
        try:
            _, err = self.process.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.communicate()
            raise AssertionError("the preview did not stop on Ctrl-C")
        self.stopped = (self.process.returncode, err)
        return self.stopped


@pytest.fixture
def preview(footage):
    started = []

    def start(*args):
        server = Preview(list(args), footage)
        started.append(server)
        return server

    yield start
    for server in started:
        code, err = server.stop()
        assert code == 0 and "pantoglide: preview stopped" in err, err


@pytest.fixture(scope="module")
def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    profile = tempfile.mkdtemp(prefix="pantoglide-chromium-")
    for argument in ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--window-size=1400,900", "--user-data-dir=" + profile]:
        options.add_argument(argument)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium will not start as root without it
    service = Service("/usr/bin/chromedriver",
                      popen_kw={"preexec_fn": lambda: _end_with_the_tests(signal.SIGTERM)})
    driver = webdriver.Chrome(service=service, options=options)
    try:
        yield driver
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


def settle(driver, timeout=30):
    """Waits until the frame on screen is the one the controls ask for."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if driver.execute_script("return !!window.pantoglidePreview && "
                                 "window.pantoglidePreview.settled()"):
            return
        error = driver.execute_script("return window.pantoglidePreview ? "
                                      "window.pantoglidePreview.error() : ''")
        assert not error, error
        time.sleep(0.02)
    raise AssertionError("the page did not show the frame asked for")


def shown_frame(driver, folder, name):
    """The bytes of the picture on screen, as a file."""
    data = driver.execute_async_script("""
        const done = arguments[0];
        fetch(document.getElementById("frame").src).then((r) => r.arrayBuffer()).then((b) => {
          let text = ""; const bytes = new Uint8Array(b);
          for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
          done(btoa(text));
        }).catch((error) => done("failed: " + error));""")
    assert not data.startswith("failed"), data
    path = pathlib.Path(folder) / name
    path.write_bytes(base64.b64decode(data))
    return path


def copied_render(driver, server, folder, name):
    """Runs the page's "Copy as render" line, into `name`."""
    time.sleep(0.05)
    end = time.monotonic() + 10
    line = ""
    while time.monotonic() < end:
        line = driver.find_element(By.ID, "copy-render").text
        if line and f"--frame={driver.execute_script('return window.pantoglidePreview.state.frame')}" in line:
            break
        time.sleep(0.02)
    args = shlex.split(line)
    assert args[:2] == ["pantoglide", "render"], line
    args[0] = COMMAND
    args[3] = str(pathlib.Path(folder) / name)
    subprocess.run(args, cwd=server.cwd, check=True, capture_output=True)
    return line, pathlib.Path(folder) / name


def assert_same_pixels(shown, rendered):
    a, spec_a = read_pixels(shown)
    b, spec_b = read_pixels(rendered)
    assert spec_a.format == spec_b.format and a.shape == b.shape
    assert np.array_equal(a, b), f"{np.count_nonzero(a != b)} samples differ"


def assert_same_colour_opaque(shown, rgba):
    """An opaque frame stored as RGB against the same frame as RGBA."""
    a, _ = read_pixels(shown)
    b, _ = read_pixels(rgba)
    assert a.shape[:2] == b.shape[:2] and b.shape[2] == 4 and (b[:, :, 3] == 255).all()
    assert np.array_equal(a[:, :, :3], b[:, :, :3]), f"{np.count_nonzero(a[:, :, :3] != b[:, :, :3])} differ"


def type_into(driver, element_id, text):
    """Types over what a field holds, as a user selecting it all would."""
    field = driver.find_element(By.ID, element_id)
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys(text, Keys.ENTER)


def test_every_tiling_and_a_draft_show_the_frame_render_makes(browser, preview, tmp_path):
    server = preview("card.png", "--distance", "13.5", "--direction", "30")
    browser.get(server.url)
    settle(browser)
    for mode in ["off", "repeat", "mirror", "slide"]:
        Select(browser.find_element(By.ID, "control-tiling")).select_by_value(mode)
        settle(browser)
        line, rendered = copied_render(browser, server, tmp_path, mode + ".png")
        assert "--tiling=" + mode in line or (mode == "repeat" and "--tiling" not in line), line
        assert "--distance=13.5 --direction=30" in line
        assert_same_pixels(shown_frame(browser, tmp_path, mode + "-shown.png"), rendered)
    # Half resolution, through the effect's own downsampling.
    Select(browser.find_element(By.ID, "draft")).select_by_value("2")
    type_into(browser, "control-distance", "-7.25")
    settle(browser)
    line, rendered = copied_render(browser, server, tmp_path, "draft.png")
    assert "--downsample=2" in line and "--distance=-7.25" in line
    shown = shown_frame(browser, tmp_path, "draft-shown.png")
    assert read_pixels(shown)[1].width == 31
    assert_same_pixels(shown, rendered)
    # The server stopped: the page says so, and keeps its frame.
    code, err = server.stop()
    assert code == 0 and err.strip().endswith("pantoglide: preview stopped"), err
    type_into(browser, "control-distance", "3")
    end = time.monotonic() + 20
    while "does not answer" not in browser.find_element(By.ID, "status").text:
        assert time.monotonic() < end, browser.find_element(By.ID, "status").text
        time.sleep(0.05)


def test_arrow_keys_step_a_blurred_move(browser, preview, tmp_path):
    server = preview("card.png", "--speed", "48", "--tiling", "mirror", "--motion-blur",
                     "--direction", "90@0,135@2:ease")
    browser.get(server.url)
    settle(browser)
    assert browser.find_element(By.ID, "motion-blur").is_selected()
    # The command line's keys are on their control, as text.
    direction = browser.find_element(By.ID, "control-direction")
    assert direction.get_attribute("value") == "90@0,135@2:ease"
    type_into(browser, "control-samples", "5")
    settle(browser)
    body = browser.find_element(By.TAG_NAME, "body")
    body.click()
    for key in [Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_LEFT]:
        body.send_keys(key)
    settle(browser)
    assert browser.find_element(By.ID, "frame").get_attribute("data-frame") == "2"
    assert browser.find_element(By.ID, "frame-number").get_attribute("value") == "2"
    line, rendered = copied_render(browser, server, tmp_path, "blurred.png")
    assert "--motion-blur" in line and "--samples=5" in line and "--frame=2" in line
    assert "--direction=90@0,135@2:ease" in line
    assert_same_pixels(shown_frame(browser, tmp_path, "blurred-shown.png"), rendered)
    python = browser.find_element(By.ID, "copy-python").text
    assert python == ('pantoglide.render(picture, direction="90@0,135@2:ease", speed=48, '
                      'tiling="mirror", time=0.08333333333333333, '
                      "motion_blur=True, shutter_angle=180, shutter_phase=-90, samples=5)")
    # frei0r takes no keys: said, instead of values that would not be the frame.
    assert browser.find_element(By.ID, "copy-ffmpeg").text == ""
    assert "not keys" in browser.find_element(By.ID, "copy-notes").text


def test_a_sixteen_bit_picture_and_a_video_stepped_back(browser, preview, tmp_path):
    server = preview("card16.png", "--distance", "2.5", "--tiling", "slide")
    browser.get(server.url)
    settle(browser)
    line, rendered = copied_render(browser, server, tmp_path, "deep.png")
    shown = shown_frame(browser, tmp_path, "deep-shown.png")
    assert read_pixels(shown)[1].format == oiio.UINT16
    assert_same_pixels(shown, rendered)

    # A video read on to frame 9 goes back to frame 3 (it is opened again).
    server = preview("clip.mp4", "--distance", "5", "--direction", "200", "--tiling", "repeat",
                     "--frame", "4")
    browser.get(server.url)
    settle(browser)
    # --frame is where the page starts; the time spans the clip's twelve frames.
    assert browser.find_element(By.ID, "frame").get_attribute("data-frame") == "4"
    assert browser.find_element(By.ID, "time").get_attribute("max") == "11"
    for frame in ["9", "3"]:
        type_into(browser, "frame-number", frame)
        settle(browser)
    assert browser.find_element(By.ID, "frame").get_attribute("data-frame") == "3"
    line, rendered = copied_render(browser, server, tmp_path, "clip3.png")
    shown = shown_frame(browser, tmp_path, "clip3-shown.png")
    assert_same_pixels(shown, rendered)
    # The frei0r values in ffmpeg give the same frame (where the build has
    # the filter: sanitizer builds leave it out).
    if "PANTOGLIDE_FREI0R_DIR" not in os.environ:
        return
    args = shlex.split(browser.find_element(By.ID, "copy-ffmpeg").text)
    assert args[:3] == ["ffmpeg", "-i", "clip.mp4"], args
    args[-1:] = ["-v", "error", "-start_number", "0", str(tmp_path / "ffmpeg%d.png")]
    subprocess.run(args, cwd=server.cwd, check=True, capture_output=True,
                   env=dict(os.environ, FREI0R_PATH=os.environ["PANTOGLIDE_FREI0R_DIR"]))
    assert_same_colour_opaque(shown, tmp_path / "ffmpeg3.png")


def test_a_linear_plate_through_a_display_view(browser, preview, tmp_path):
    server = preview("plate.exr", "--distance", "3", "--ocio-config", BLENDER_CONFIG)
    browser.get(server.url)
    settle(browser)
    views = Select(browser.find_element(By.ID, "view"))
    assert [o.text for o in views.options] == ["Standard", "Filmic", "Filmic Log", "Raw",
                                                "False Color"]
    views.select_by_value("Filmic")
    settle(browser)
    line, rendered = copied_render(browser, server, tmp_path, "plate.png")
    assert "--display=sRGB --view=Filmic" in line
    assert_same_pixels(shown_frame(browser, tmp_path, "plate-shown.png"), rendered)
    # A different view shows different pixels: the view was applied.
    views.select_by_value("Standard")
    settle(browser)
    standard = read_pixels(shown_frame(browser, tmp_path, "standard-shown.png"))[0]
    assert not np.array_equal(standard, read_pixels(rendered)[0])


def get(url):
    try:
        with urllib.request.urlopen(url, timeout=30) as response:
            return response.status, response.read()
    except urllib.error.HTTPError as error:
        return error.code, error.read()


def test_requests_without_the_token_or_beyond_the_page_are_refused(preview):
    server = preview("card.png")
    frame = server.base + "frame.png?frame=0&token="
    assert get(server.base)[0] == 403
    assert get(frame)[0] == 403
    assert get(frame + "0" * len(server.token))[0] == 403
    assert get(server.url)[0] == 200
    status, body = get(frame + server.token)
    assert status == 200 and body.startswith(b"\x89PNG")
    # No other path, and no parameter that names a file.
    assert get(server.base + "etc/passwd?token=" + server.token)[0] == 404
    status, body = get(frame + server.token + "&input=/etc/passwd")
    assert status == 422 and b"'input' is not a setting of the preview" in body
    status, body = get(frame + server.token + "&distance=1e9")
    assert status == 422 and b"outside" in body
    # A page that goes away while its frame is on its way: the server goes on.
    for _ in range(3):
        with socket.create_connection(("127.0.0.1", server.port)) as connection:
            connection.sendall(f"GET /frame.png?frame=1&distance=9&token={server.token} HTTP/1.1\r\n"
                               "Host: 127.0.0.1\r\n\r\n".encode())
    assert get(frame + server.token + "&distance=4")[0] == 200
    # A second preview on the same port is refused, not handed half the requests.
    second = subprocess.run([COMMAND, "preview", "card.png", "--port", str(server.port)],
                            cwd=server.cwd, capture_output=True, text=True, timeout=60)
    assert second.returncode == 2 and "cannot listen there" in second.stderr, second.stderr


def test_bad_footage_is_one_line_before_any_server(footage):
    (footage / "broken.png").write_bytes(b"\x89PNG\r\n\x1a\nnot a picture")
    result = subprocess.run([COMMAND, "preview", "broken.png"], cwd=footage, capture_output=True,
                            text=True, timeout=60)
    assert result.returncode != 0 and result.stdout == ""
    assert len(result.stderr.strip().splitlines()) == 1 and "broken.png" in result.stderr

"""pantoglide.render against worked values and against `pantoglide render`.

Run by CTest with PYTHONPATH naming the built module and PANTOGLIDE the
built command.
"""
import ast
import inspect
import os
import pathlib
import re
import subprocess
import sys
import threading

import numpy as np
import OpenImageIO as oiio
import pytest

import pantoglide

COMMAND = os.environ.get("PANTOGLIDE", "pantoglide")


def dot(dtype, value, alpha):
    """A 4 x 5 transparent image with one pixel at column 2, row 1."""
    image = np.zeros((4, 5, 4), dtype)
    image[1, 2] = [value, value // 2 if dtype != np.float32 else value / 2, 0, alpha]
    return image


@pytest.mark.parametrize(
    "dtype, full, half_alpha",
    [
        (np.uint8, 255, 128),  # 255 x 0.5 = 127.5, rounded up
        (np.uint16, 65535, 32768),  # 65535 -> 32768 in the effect, 16384 after, 32768 back
        (np.float32, 1.0, 0.5),
    ],
)
def test_half_a_pixel_right_splits_alpha_and_keeps_colour(dtype, full, half_alpha):
    image = dot(dtype, full, full)
    moved = pantoglide.render(image, distance=0.5, direction=90)
    assert moved.dtype == image.dtype and moved.shape == image.shape
    for column in (2, 3):
        # Colour is weighted by alpha: the straight colour stays whole.
        assert moved[1, column, 0] == full
        assert moved[1, column, 3] == half_alpha
    assert not moved[[0, 2, 3]].any() and not moved[1, [0, 1, 4]].any()


def test_every_16_bit_sample_comes_back_as_the_command_returns_it():
    # In: (v x 32768 + 32767) // 65535; out: min(65535, (h x 65535 + 16384) // 32768),
    # checked by hand at a few values and for all 65536 in every channel.
    values = np.arange(65650, dtype=np.uint32) % 65536
    image = np.stack([np.roll(values, 1000 * c) for c in range(4)], axis=1)
    image = image.astype(np.uint16).reshape(650, 101, 4)  # rows of an odd number of pixels
    inside = (image.astype(np.uint64) * 32768 + 32767) // 65535
    expected = np.minimum((inside * 65535 + 16384) // 32768, 65535).astype(np.uint16)
    worked = {0: 0, 1: 2, 3: 4, 32767: 32768, 65534: 65533, 65535: 65535, 40000: 39999}
    assert all(expected.reshape(-1, 4)[v, 0] == w for v, w in worked.items())
    for picture in (image, np.repeat(image, 2, axis=1)[:, ::2]):  # in one piece, and strided
        assert np.array_equal(pantoglide.render(picture, distance=0), expected)


def test_whole_moves_and_tiling_fill():
    image = dot(np.uint8, 200, 255)
    # 90 degrees is right, 180 down; Speed x time adds to Distance.
    assert pantoglide.render(image, distance=1, direction=90)[1, 3, 0] == 200
    assert pantoglide.render(image, distance=2, direction=180)[3, 2, 0] == 200
    assert pantoglide.render(image, speed=24, time=1 / 24, direction=90)[1, 3, 0] == 200
    # Off leaves what the move uncovers transparent; Repeat wraps around.
    assert not pantoglide.render(image, distance=3, direction=90, tiling="off")[1].any()
    assert pantoglide.render(image, distance=3, direction=90, tiling="repeat")[1, 0, 0] == 200


def test_bad_arguments_raise_one_clear_error():
    good = np.zeros((2, 2, 4), np.uint8)
    cases = [
        (TypeError, "numpy array", dict(image=[[0, 0, 0, 0]])),
        (TypeError, "dtype", dict(image=np.zeros((2, 2, 4), np.int32))),
        (ValueError, "shape", dict(image=np.zeros((2, 2, 3), np.uint8))),
        (ValueError, "shape", dict(image=np.zeros((2, 2), np.uint8))),
        (ValueError, "1 to 30000", dict(image=np.zeros((0, 2, 4), np.uint8))),
        (ValueError, "tiling 'wrap'", dict(image=good, tiling="wrap")),
        (TypeError, "tiling must be a name", dict(image=good, tiling=2)),
        (TypeError, "distance must be a number, or keys", dict(image=good, distance=[10])),
        (ValueError, "distance: 'ten' is not a finite decimal number", dict(image=good, distance="ten")),
        (ValueError, r"speed: the keys' times must increase \('5@0'\)", dict(image=good, speed="0@1,5@0")),
        (ValueError, "direction: 'wobble' is not linear, hold or ease", dict(image=good, direction="0@0:wobble,9@1")),
        (ValueError, "tiling: a menu has no in-betweens", dict(image=good, tiling="off@0:ease,repeat@1")),
        (TypeError, "samples must be a whole number, not str", dict(image=good, samples="4")),
        (ValueError, "shutter_angle 1.5 is not a whole number of degrees", dict(image=good, shutter_angle=1.5)),
        (ValueError, "finite", dict(image=good, distance=float("nan"))),
        (ValueError, "finite", dict(image=good, time=float("inf"))),
        (ValueError, "speed 40000 is outside -30000 to 30000 pixels per second", dict(image=good, speed=40000)),
        (ValueError, "direction", dict(image=good, direction=1e9)),
        (ValueError, "samples", dict(image=good, motion_blur=True, samples=0)),
        (ValueError, "fps", dict(image=good, fps=-24)),
        (ValueError, "threads", dict(image=good, threads=-1)),
        (TypeError, "^render\\(\\) has no argument 'distanse'; did you mean 'distance'\\?$",
         dict(image=good, distanse=3)),
        (TypeError, "^render\\(\\) has no argument 'colour'$", dict(image=good, colour=1)),
        (TypeError, "motion_blur must be True or False, not str", dict(image=good, motion_blur="False")),
        (TypeError, "motion_blur must be True or False, not int", dict(image=good, motion_blur=1)),
    ]
    for error, words, arguments in cases:
        with pytest.raises(error, match=words) as raised:
            pantoglide.render(**arguments)
        # One sentence naming the argument, never the image's contents.
        assert "array(" not in str(raised.value) and "\n" not in str(raised.value)
    # A big image and a wrong argument: the message stays a line.
    with pytest.raises(TypeError) as raised:
        pantoglide.render(np.zeros((300, 300, 4), np.uint8), tiling=2)
    assert len(str(raised.value)) < 100


def test_the_image_by_position_the_rest_by_name_and_the_version():
    good = np.zeros((2, 2, 4), np.uint8)
    for call in (lambda: pantoglide.render(good, 3.0), lambda: pantoglide.render()):
        with pytest.raises(TypeError) as raised:
            call()
        assert "\n" not in str(raised.value) and str(raised.value).startswith("render() ")
    # numpy's booleans are booleans too.
    assert pantoglide.render(good, motion_blur=np.bool_(True), speed=5).shape == good.shape
    # The effect's version, as the plug-in reports it.
    assert re.fullmatch(r"\d+\.\d+\.\d+", pantoglide.__version__)
    version = subprocess.run([COMMAND, "--version"], capture_output=True, text=True).stdout
    assert f" {pantoglide.__version__}," in version


def test_the_plug_ins_defaults_names_in_any_case_and_any_byte_order():
    image = dot(np.uint8, 200, 255)
    # The plug-in's defaults: Direction 90 (right), Tiling Repeat.
    assert np.array_equal(pantoglide.render(image, distance=4),
                          pantoglide.render(image, distance=4, direction=90, tiling="repeat"))
    assert pantoglide.render(image, distance=4)[1, 1, 0] == 200  # 2 + 4 wraps to 1 of 5
    for name in ("Mirror", "MIRROR", "mirror"):
        assert np.array_equal(pantoglide.render(image, distance=3, tiling=name),
                              pantoglide.render(image, distance=3, tiling="mirror"))
    picture = random_picture(np.uint16)
    big_endian = picture.astype(">u2")
    moved = pantoglide.render(big_endian, distance=2.5, direction=10)
    assert moved.dtype == np.dtype(np.uint16)
    assert np.array_equal(moved, pantoglide.render(picture, distance=2.5, direction=10))
    floats = random_picture(np.float32)
    assert np.array_equal(pantoglide.render(floats.astype(">f4"), distance=2.5),
                          pantoglide.render(floats, distance=2.5))


@pytest.mark.parametrize("dtype", [np.uint8, np.uint16, np.float32], ids=["8", "16", "float"])
def test_out_receives_the_frame_a_new_array_would_hold(dtype):
    image = random_picture(dtype)
    expected = pantoglide.render(image, distance=7.3, direction=-33.5, tiling="mirror")
    out = np.empty_like(image)
    for blur in (False, True):
        returned = pantoglide.render(image, distance=7.3, direction=-33.5, tiling="mirror",
                                     out=out, speed=40 * blur, motion_blur=blur, samples=3)
        assert returned is out
        assert np.array_equal(out.view(np.uint8),
                              pantoglide.render(image, distance=7.3, direction=-33.5,
                                                tiling="mirror", speed=40 * blur,
                                                motion_blur=blur, samples=3).view(np.uint8))
    pantoglide.render(image, distance=7.3, direction=-33.5, tiling="mirror", out=out)
    assert np.array_equal(out.view(np.uint8), expected.view(np.uint8))


def test_out_must_fit_and_stand_apart():
    image = random_picture(np.uint8)
    read_only = np.empty_like(image)
    read_only.flags.writeable = False
    cases = [
        (TypeError, "out must be a numpy array", [0]),
        (ValueError, "shape and of dtype uint8", np.empty((17, 22, 4), np.uint8)),
        (ValueError, "shape and of dtype uint8", np.empty_like(image, dtype=np.uint16)),
        (ValueError, "C-ordered", np.asfortranarray(np.empty_like(image))),
        (ValueError, "writable", read_only),
        (ValueError, "share memory", image),
        (ValueError, "share memory", image[:, :, :]),
    ]
    for error, words, out in cases:
        with pytest.raises(error, match=words):
            pantoglide.render(image, distance=1, out=out)


def test_the_signature_and_the_type_stub_agree():
    signature = inspect.signature(pantoglide.render)
    parameters = list(signature.parameters.values())
    assert parameters[0].name == "image" and parameters[0].kind == parameters[0].POSITIONAL_ONLY
    assert all(p.kind == p.KEYWORD_ONLY for p in parameters[1:])
    assert signature.parameters["direction"].default == 90.0
    assert signature.parameters["tiling"].default == "repeat"
    # The stub beside the module lists the same arguments with the same defaults.
    stub = pathlib.Path(pantoglide.__file__).with_name("pantoglide.pyi")
    tree = ast.parse(stub.read_text())
    (render,) = [n for n in tree.body if isinstance(n, ast.FunctionDef) and n.name == "render"]
    stub_defaults = {a.arg: ast.literal_eval(d)
                     for a, d in zip(render.args.kwonlyargs, render.args.kw_defaults)}
    assert [a.arg for a in render.args.posonlyargs] == ["image"]
    assert stub_defaults == {p.name: p.default for p in parameters[1:]}
    assert all(a.annotation is not None for a in render.args.kwonlyargs)


def readme_python_example():
    readme = pathlib.Path(__file__).resolve().parents[2] / "README.md"
    (block,) = re.findall(r"```python\n(.*?)```", readme.read_text(), re.S)
    return block


@pytest.mark.parametrize("channels", [4, 3], ids=["rgba", "rgb"])
def test_the_readme_example_gives_the_commands_pixels(tmp_path, monkeypatch, channels):
    # A picture with partial, zero and full alpha (or none), through the
    # README's code as it stands, and through the command it names.
    image = random_picture(np.uint8)[..., :channels]
    spec = oiio.ImageSpec(image.shape[1], image.shape[0], channels, oiio.UINT8)
    spec.attribute("oiio:UnassociatedAlpha", 1)
    source = oiio.ImageBuf(spec)
    source.set_pixels(oiio.ROI(), image)
    assert source.write(str(tmp_path / "in.png"))
    monkeypatch.chdir(tmp_path)
    exec(compile(readme_python_example(), "README.md", "exec"), {"__name__": "readme"})
    subprocess.run([COMMAND, "render", "in.png", "command.png", "--distance", "10.5",
                    "--direction", "30", "--speed", "48", "--frame", "12", "--fps", "24",
                    "--tiling", "repeat", "--motion-blur"], check=True, capture_output=True,
                   cwd=tmp_path)
    straight = oiio.ImageSpec()
    straight.attribute("oiio:UnassociatedAlpha", 1)
    ours = oiio.ImageBuf(str(tmp_path / "moved.png"), 0, 0, straight).get_pixels(oiio.UINT8)
    theirs = oiio.ImageBuf(str(tmp_path / "command.png"), 0, 0, straight)
    theirs = oiio.ImageBufAlgo.channels(theirs, (0, 1, 2, 3 if channels == 4 else 1.0),
                                        ("R", "G", "B", "A")).get_pixels(oiio.UINT8)
    assert np.array_equal(ours, theirs)
    if channels == 4:  # the matte is the file's, moved and blurred, not replaced
        assert ours[..., 3].min() < 64 and np.median(ours[..., 3]) < 255


@pytest.mark.parametrize("dtype", [np.uint8, np.float32], ids=["8", "float"])
def test_strided_input_and_threads_give_the_same_pixels(dtype):
    # Float reads a C-ordered image as it is and copies any other first.
    rng = np.random.default_rng(7)
    image = rng.integers(0, 256, (479, 640, 4)).astype(dtype)  # several bands' worth
    if dtype == np.float32:
        image /= 255
    original = image.copy()
    moved = pantoglide.render(image, distance=10.5, direction=30, tiling="mirror", threads=1)
    assert np.array_equal(image, original), "the input is only read"
    for threads in (2, 3, 64):
        again = pantoglide.render(image, distance=10.5, direction=30, tiling="mirror",
                                  threads=threads)
        assert np.array_equal(moved, again)
    # A view of every other column, and the same picture in Fortran order,
    # read as the picture they show.
    for view in (np.repeat(image, 2, axis=1)[:, ::2], np.asfortranarray(image)):
        assert np.array_equal(
            pantoglide.render(view, distance=10.5, direction=30, tiling="mirror"), moved)


@pytest.mark.parametrize("dtype", [np.uint8, np.uint16, np.float32], ids=["8", "16", "float"])
def test_renders_in_parallel_from_python_threads(dtype):
    # The GIL is released while rendering: calls on other threads, each on
    # its own picture and size, all finish with their own pixels (8 and 16
    # bits convert into a working copy the module keeps between calls: one
    # call at a time may hold it).
    rng = np.random.default_rng(3)
    full = np.iinfo(dtype).max + 1 if dtype != np.float32 else None
    images = [rng.random((160 + i, 180 - i, 4), dtype=np.float32) if full is None
              else rng.integers(0, full, (160 + i, 180 - i, 4), dtype=dtype) for i in range(4)]
    move = dict(distance=3.25, direction=200, tiling="slide")
    expected = [pantoglide.render(image, **move) for image in images]
    results = [[] for _ in images]

    def work(i):
        for _ in range(20):
            results[i].append(pantoglide.render(images[i], **move))

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for i, frames in enumerate(results):
        assert len(frames) == 20
        assert all(np.array_equal(frame, expected[i]) for frame in frames)


def random_picture(dtype):
    """A small picture with partial alpha, some fully transparent pixels and
    some opaque ones."""
    rng = np.random.default_rng(2026)
    shape = (17, 23, 4)
    if dtype == np.float32:
        image = rng.random(shape, dtype=np.float32)
    else:
        image = rng.integers(0, np.iinfo(dtype).max + 1, shape, dtype=dtype)
    full = 1.0 if dtype == np.float32 else np.iinfo(dtype).max
    image[::5, :, 3] = 0
    image[1::4, :, 3] = full
    return image


def write_tiff(path, image):
    kind = {np.uint8: oiio.UINT8, np.uint16: oiio.UINT16, np.float32: oiio.FLOAT}[image.dtype.type]
    spec = oiio.ImageSpec(image.shape[1], image.shape[0], 4, kind)
    spec.attribute("oiio:UnassociatedAlpha", 1)  # straight colour, as stored
    out = oiio.ImageOutput.create(str(path))
    assert out.open(str(path), spec), oiio.geterror()
    assert out.write_image(image)
    out.close()


def read_tiff(path, dtype):
    config = oiio.ImageSpec()
    config.attribute("oiio:UnassociatedAlpha", 1)
    image = oiio.ImageInput.open(str(path), config)
    kind = {np.uint8: oiio.UINT8, np.uint16: oiio.UINT16, np.float32: oiio.FLOAT}[dtype]
    pixels = image.read_image(kind)
    image.close()
    return pixels


@pytest.mark.parametrize("dtype", [np.uint8, np.uint16, np.float32], ids=["8", "16", "float"])
@pytest.mark.parametrize("tiling", pantoglide.tiling_modes)
@pytest.mark.parametrize("blur", [False, True], ids=["sharp", "blurred"])
def test_the_same_bytes_as_the_command(tmp_path, dtype, tiling, blur):
    image = random_picture(dtype)
    source = tmp_path / "in.tif"
    target = tmp_path / "out.tif"
    write_tiff(source, image)
    frame, fps = 5, 30000 / 1001
    arguments = [COMMAND, "render", str(source), str(target), "--keep-values",
                 "--distance", "7.3", "--direction", "-33.5", "--speed", "11.25",
                 "--tiling", tiling, "--frame", str(frame), "--fps", "30000/1001"]
    if dtype == np.uint16:
        arguments += ["--depth", "16"]  # 16-bit files render in float by default
    if blur:
        arguments += ["--motion-blur", "--samples", "5", "--shutter-angle", "270"]
    subprocess.run(arguments, check=True, capture_output=True)
    expected = read_tiff(target, dtype)
    moved = pantoglide.render(image, distance=7.3, direction=-33.5, speed=11.25, tiling=tiling,
                              time=frame / fps, fps=fps, motion_blur=blur, samples=5,
                              shutter_angle=270)
    assert moved.dtype == image.dtype
    assert np.array_equal(moved.view(np.uint8), expected.view(np.uint8))


@pytest.mark.parametrize("dtype", [np.uint8, np.uint16, np.float32], ids=["8", "16", "float"])
@pytest.mark.parametrize("blur", [False, True], ids=["sharp", "blurred"])
def test_keys_give_the_commands_frames(tmp_path, dtype, blur):
    # Every control keyed in the command's syntax, a Tiling key in frames at
    # 30000/1001 inside the shutter of frame 9.
    image = random_picture(dtype)
    source = tmp_path / "in.tif"
    target = tmp_path / "out.tif"
    write_tiff(source, image)
    keys = dict(distance="3@0:hold,17.5@0.2s,2@1:ease", direction="10@0,200@1",
                speed="0@0,-60@1", tiling="mirror@0,repeat@10f")
    frame, fps = 9, 30000 / 1001
    arguments = [COMMAND, "render", str(source), str(target), "--keep-values",
                 "--frame", str(frame), "--fps", "30000/1001"]
    for name, value in keys.items():
        arguments += ["--" + name, value]
    if dtype == np.uint16:
        arguments += ["--depth", "16"]
    if blur:
        arguments += ["--motion-blur", "--samples", "6", "--shutter-angle", "300"]
    subprocess.run(arguments, check=True, capture_output=True)
    moved = pantoglide.render(image, time=frame / fps, fps=fps, motion_blur=blur, samples=6,
                              shutter_angle=300, **keys)
    assert np.array_equal(moved.view(np.uint8), read_tiff(target, dtype).view(np.uint8))
    # The keys matter: the same frame with the controls held at 0 s differs.
    held = pantoglide.render(image, time=frame / fps, fps=fps, motion_blur=blur, samples=6,
                             shutter_angle=300, distance=3, direction=10, tiling="mirror")
    assert not np.array_equal(moved, held)


KEYBOARD_INTERRUPT_SCRIPT = r"""
import os, signal, sys, threading, time
import numpy as np
import pantoglide

image = np.random.default_rng(1).random((2048, 2048, 4), dtype=np.float32)
def render():
    return pantoglide.render(image, speed=600.0, time=0.25, motion_blur=True, samples=64,
                             tiling="repeat", threads=1)
start = time.monotonic()
render()
whole = time.monotonic() - start
threading.Timer(whole / 5, os.kill, (os.getpid(), signal.SIGINT)).start()
asked = time.monotonic() + whole / 5
try:
    render()
except KeyboardInterrupt:
    print(f"interrupted {time.monotonic() - asked:.3f} of {whole:.3f}")
    sys.exit(0)
print(f"not interrupted {whole:.3f}")
sys.exit(1)
"""


def test_ctrl_c_ends_a_long_render_at_once():
    # A blurred 2K float frame on one thread takes a second or more: Ctrl-C
    # meanwhile raises KeyboardInterrupt well before the render would end.
    run = subprocess.run(
        [sys.executable, "-c", KEYBOARD_INTERRUPT_SCRIPT], capture_output=True, text=True
    )
    assert run.returncode == 0, run.stdout + run.stderr
    took, whole = (float(v) for v in re.findall(r"[\d.]+", run.stdout)[:2])
    assert took < whole / 2, run.stdout

"""Types of the pantoglide module (the Pantoglide effect on numpy images)."""
from typing import Literal, Optional, TypeVar, Union

import numpy as np
import numpy.typing as npt

# uint8, uint16 (0..65535) or float32 samples, RGBA, shape (height, width, 4).
_Sample = TypeVar("_Sample", np.uint8, np.uint16, np.float32)

__version__: str
# The instruction set the renders run ("baseline", "avx2", "avx512"): the
# widest the processor offers, or the one PANTOGLIDE_ISA names.
instruction_set: str
tiling_modes: tuple[str, ...]

def render(
    image: npt.NDArray[_Sample],
    /,
    *,
    # Each control a number (Tiling a name) or keys: "0@0:ease,240@2s".
    distance: Union[float, str] = 0.0,
    direction: Union[float, str] = 90.0,
    speed: Union[float, str] = 0.0,
    tiling: Union[Literal["off", "repeat", "mirror", "slide"], str] = "repeat",
    time: float = 0.0,
    motion_blur: bool = False,
    shutter_angle: int = 180,
    shutter_phase: int = -90,
    samples: int = 16,
    fps: float = 24.0,
    threads: int = 0,
    out: Optional[npt.NDArray[_Sample]] = None,
) -> npt.NDArray[_Sample]:
    """Moves an image as the Pantoglide effect does and returns the new frame."""

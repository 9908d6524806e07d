"""A private home for HalvioPlayer runs in the comparison scripts: registry, settings, data,
configuration, state, runtime and temporary folders of its own, so that no run touches the user's
files, and a speech-like tone for lectures made on the fly."""
import math
import os
import struct
import subprocess


def private_env(home, unattended=True):
    """Makes the folders below home and returns the environment that points the player at them.
    unattended: message boxes take their default answer and sound goes to SDL's disk driver."""
    for sub in ("run", "tmp", "data", "config", "state"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    os.chmod(os.path.join(home, "run"), 0o700)
    env = dict(os.environ,
               HALVIO_REGISTRY=os.path.join(home, "registry.ini"),
               HALVIO_SETTINGS=os.path.join(home, "settings.ini"),
               XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_STATE_HOME=os.path.join(home, "state"),
               XDG_RUNTIME_DIR=os.path.join(home, "run"),
               TMPDIR=os.path.join(home, "tmp"))
    if unattended:
        env.update(HALVIO_UI_SCRIPT="auto",
                   SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "disk"),
                   SDL_DISKAUDIOFILE=os.path.join(home, "audio.raw"))
    return env


def register(player, env):
    """Registers the lecture file type as an install would, so that start-up shows no messages."""
    subprocess.run([player, "--register"], env=env, check=True, stdout=subprocess.DEVNULL)


def tone_wav(path, ms):
    """8 kHz, 16-bit mono: a voiced tone that the speech encoder keeps as speech."""
    pcm = bytearray()
    for i in range(ms * 8):
        t = i / 8000.0
        v = int(6000 * math.sin(2 * math.pi * 220 * t) * (0.6 + 0.4 * math.sin(2 * math.pi * 3 * t)))
        pcm += struct.pack("<h", v)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(pcm)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, 8000, 16000, 2, 16))
        f.write(b"data" + struct.pack("<I", len(pcm)) + pcm)

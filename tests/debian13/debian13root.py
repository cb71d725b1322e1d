#!/usr/bin/python3
"""A minimal Debian 13 ("trixie") root in the build tree, for the tests that check Quenvar where
most users run it: made with debootstrap from the Debian archive this machine's apt uses, kept
for the next run and brought up to date then, with the packages that build and test Quenvar.

    with DebianRoot() as root:
        root.run(["python3", "-B", "-m", "unittest", "test_deb"], cwd="/quenvar/tests/debian13")

Inside the with block the root has the kernel's /proc, /sys, /dev and /dev/pts, a /dev/shm and a
/tmp of its own, and the source tree read-only at /quenvar; all of it is unmounted when the block
ends, even when it raises or the process is told to end, and what the block left running in the
root is ended. The mounts are made in a mount namespace of the process's own: this machine never
sees them, and they go with the last process in it however it ends (an `rm -rf build` can never
reach this machine's /dev through one). One run uses the root at a time: a second waits for the first. Commands run there
with the environment the tests read (TEST_ENV).

As a command, as root (Debian's Python, standard library only):
    debian13root.py update                     make the root, or bring it up to date
    debian13root.py run [-C DIR] [-e NAME=VALUE]... -- COMMAND...
                                               run COMMAND inside, with the tests' environment,
                                               in DIR (relative to the source tree)
"""

from __future__ import annotations

import argparse
import contextlib
import ctypes
import fcntl
import os
import re
import signal
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
ROOT = REPO / "build" / "debian13"
SUITE = "trixie"
HOST_SOURCES = Path("/etc/apt/sources.list.d/debian.sources")
CLONE_NEWNS = 0x00020000  # <sched.h>: a new mount namespace

# Where the source tree and the root's own build of it are seen inside.
SOURCE = "/quenvar"
BUILD = "/build"

# Ghostscript, which openbox and ImageMagick bring, recommends a face with Japanese letters: it
# would stand in for the one the .deb must bring itself.
NOT_WANTED = ["fonts-droid-fallback"]

# What the global keys' test on GNOME's own desktop needs beyond the tools (test_gnome.py): the
# shell, which grabs the keys for the portal, and Settings, whose provider asks the user about
# them; without what they recommend, the rest of the GNOME desktop.
GNOME = ["gnome-shell", "gnome-control-center"]

# What the tests inside read: the installed program, and the test tools of the root's build.
TEST_ENV = {
    "PATH": "/usr/sbin:/usr/bin:/sbin:/bin",
    "HOME": "/root",
    "LANG": "C.UTF-8",
    "QUENVAR_PACKAGE_DIR": f"{SOURCE}/build/packages",
    "QUENVAR": "/usr/bin/quenvar",
    "QUENVAR_INSTALLED_PREFIX": "/usr",
    "QUENVAR_BUILD": BUILD,
    "CLICK_PROBE": f"{BUILD}/tests/tools/click-probe",
    "WAYLAND_CLICK_PROBE": f"{BUILD}/tests/tools/wayland-click-probe",
    "KWIN_FAKE_INPUT": f"{BUILD}/tests/tools/kwin-fake-input",
}


class RootError(RuntimeError):
    """Making, updating or mounting the root failed."""


def _check(args: list[str], what: str) -> None:
    result = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if result.returncode != 0:
        raise RootError(f"{what} failed ({' '.join(args)}, exit {result.returncode}):\n"
                        f"{result.stdout[-3000:]}{result.stderr[-3000:]}")


@contextlib.contextmanager
def _timed(what: str):
    """Prints how long the block took, for the log of the run."""
    start = time.monotonic()
    yield
    print(f"{what}: {time.monotonic() - start:.1f} s", flush=True)


def host_sources() -> list[dict[str, str]]:
    """The stanzas of this machine's Debian sources (deb822), each as a dict of its fields."""
    if not HOST_SOURCES.exists():
        raise RootError(f"{HOST_SOURCES} is missing: the root is made from the archive "
                        "this machine's apt uses")
    stanzas = []
    for block in re.split(r"\n\s*\n", HOST_SOURCES.read_text()):
        fields = dict(re.findall(r"^([A-Za-z-]+):\s*(.*)$", block, re.MULTILINE))
        if fields.get("Types", "").split()[:1] == ["deb"]:
            stanzas.append(fields)
    return stanzas


def host_codename() -> str:
    release = Path("/etc/os-release").read_text()
    return re.search(r"^VERSION_CODENAME=(\S+)$", release, re.MULTILINE)[1]


def root_sources() -> tuple[str, str]:
    """The archive to make the root from, and the root's sources: this machine's, each suite
    of its release renamed to the root's (bookworm-security becomes trixie-security)."""
    codename = host_codename()
    stanzas = host_sources()
    archive = next((s["URIs"].split()[0] for s in stanzas
                    if codename in s.get("Suites", "").split()), None)
    if archive is None:
        raise RootError(f"no suite {codename} in {HOST_SOURCES}")
    text = []
    for stanza in stanzas:
        suites = [re.sub(rf"^{codename}\b", SUITE, suite) for suite in stanza["Suites"].split()]
        text.append("".join(f"{name}: {' '.join(suites) if name == 'Suites' else value}\n"
                            for name, value in stanza.items()))
    return archive, "\n".join(text)


def private_mounts() -> None:
    """Moves this process into a mount namespace of its own, whose mounts no other process
    outside it sees."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNS) != 0:
        raise RootError(f"unshare(CLONE_NEWNS) failed: {os.strerror(ctypes.get_errno())}")
    _check(["mount", "--make-rprivate", "/"], "making this process's mounts private")


class DebianRoot:
    """The root at `path`, mounted for a with block (see the module's description)."""

    def __init__(self, path: Path = ROOT):
        self.path = path
        self._lock = None
        self._mounted: list[Path] = []

    # Making and updating

    def complete(self) -> bool:
        """Whether debootstrap finished here: it removes its own folder at the end."""
        return (self.path / "usr" / "bin" / "apt-get").exists() and \
            not (self.path / "debootstrap").exists()

    def make(self) -> None:
        """Makes the root with debootstrap, in place of an unfinished one."""
        private_mounts()  # debootstrap mounts /proc and /sys in the root as it works
        if self.path.exists():
            _check(["rm", "-rf", "--one-file-system", str(self.path)],
                   "removing the unfinished root")
        archive, sources = root_sources()
        self.path.parent.mkdir(parents=True, exist_ok=True)
        with _timed("debootstrap"):
            _check(["debootstrap", "--variant=minbase", SUITE, str(self.path), archive],
                   "debootstrap (is debootstrap installed? scripts/install-deps)")
        (self.path / "etc/apt/sources.list").unlink(missing_ok=True)
        (self.path / "etc/apt/sources.list.d/debian.sources").write_text(sources)
        # Packages start no services here: the tests start what they need.
        policy = self.path / "usr/sbin/policy-rc.d"
        policy.write_text("#!/bin/sh\nexit 101\n")
        policy.chmod(0o755)

    def update(self) -> None:
        """Brings the root up to date and installs what the tests need and it lacks."""
        with _timed("apt-get update and upgrade"):
            self._apt_get("update")
            self._apt_get("full-upgrade")
        with _timed("apt-get install of the tools"):
            # The project's own list, as a Debian 13 user building from source uses it.
            self._run_quietly([f"{SOURCE}/scripts/install-deps", "linux-tests"])
        with _timed("apt-get install of GNOME Shell and Settings"):
            self._apt_get("install", "--no-install-recommends", *GNOME)
        self._apt_get("purge", *NOT_WANTED)

    def _apt_get(self, *args: str) -> None:
        self._run_quietly(["apt-get", "--yes", "--quiet", *args])

    def _run_quietly(self, command: list[str]) -> None:
        """Runs command inside, as root; its output only if it fails."""
        result = subprocess.run(self._command(command, "/", {}),
                                stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if result.returncode != 0:
            raise RootError(f"{' '.join(command)} failed in the root with exit "
                            f"{result.returncode}:\n{result.stdout[-5000:]}{result.stderr}")

    # Mounting

    def __enter__(self) -> DebianRoot:
        if not self.complete():
            raise RootError(f"no Debian 13 root at {self.path}: run {Path(__file__).name} update")
        self._lock = open(self.path.parent / f"{self.path.name}.lock", "w")
        fcntl.flock(self._lock, fcntl.LOCK_EX)
        try:
            self._end_processes_inside()  # what a run killed outright left running
            private_mounts()
            self._mount()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def _mount(self) -> None:
        for name in ("proc", "sys", "dev", "dev/pts"):
            self._mount_at(name, ["--bind", f"/{name}"])
        # A bind of /dev shows the folder under its /dev/shm, which only root may write to;
        # sway, run as the tests' user, needs a shared memory it can use.
        for name in ("dev/shm", "tmp"):
            self._mount_at(name, ["-t", "tmpfs", "-o", "mode=1777", "tmpfs"])
        # What a booted Debian's tmpfiles.d makes there: KWin 6 starts XWayland only where the
        # X sockets' folder exists.
        sockets = self.path / "tmp" / ".X11-unix"
        sockets.mkdir()
        sockets.chmod(0o1777)
        self._mount_at(SOURCE.lstrip("/"), ["--bind", "-o", "ro", str(REPO)])

    def _mount_at(self, name: str, args: list[str]) -> None:
        target = self.path / name
        target.mkdir(exist_ok=True)
        _check(["mount", *args, str(target)], f"mounting {target}")
        self._mounted.append(target)

    def _unmount(self, points: list[Path]) -> None:
        for point in reversed(points):
            if subprocess.run(["umount", str(point)], stderr=subprocess.DEVNULL).returncode:
                _check(["umount", "--lazy", str(point)], f"unmounting {point}")

    def _end_processes_inside(self) -> None:
        """Ends what a run left running in the root (a test's helper, say), which would keep
        its mounts busy."""
        for entry in Path("/proc").iterdir():
            try:
                if entry.name.isdigit() and Path(os.readlink(entry / "root")) == self.path:
                    os.kill(int(entry.name), signal.SIGKILL)
            except OSError:
                pass

    def close(self) -> None:
        self._end_processes_inside()
        self._unmount(self._mounted)
        self._mounted.clear()
        if self._lock:
            self._lock.close()
            self._lock = None

    # Running

    def run(self, command: list[str], cwd: str = "/", env: dict[str, str] | None = None) -> int:
        """Runs command inside the root, as root, in cwd (a path inside), with the tests'
        environment and env; its input and output are ours. Returns its exit status."""
        return subprocess.run(self._command(command, cwd, env or {})).returncode

    def _command(self, command: list[str], cwd: str, env: dict[str, str]) -> list[str]:
        """The command line that runs command inside."""
        variables = {**TEST_ENV, "DEBIAN_FRONTEND": "noninteractive", **env}
        return ["chroot", str(self.path), "/usr/bin/env", "-i", "-C", cwd,
                *(f"{name}={value}" for name, value in variables.items()), *command]


def _ended_by_signal(number: int, _frame) -> None:
    raise SystemExit(128 + number)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    commands.add_parser("update", help="make the root, or bring it up to date")
    run = commands.add_parser("run", help="run a command inside the root")
    run.add_argument("-C", "--cwd", default=".",
                     help="folder to run in: inside the root, or relative to the source tree")
    run.add_argument("-e", "--env", action="append", default=[], metavar="NAME=VALUE")
    run.add_argument("command", nargs="+")
    args = parser.parse_args()
    if os.geteuid() != 0:
        parser.error("run as root: it mounts file systems and runs chroot")
    # Told to end (Ctrl+C, kill): end what runs inside and unmount all the same.
    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(number, _ended_by_signal)

    root = DebianRoot()
    sys.stdout.reconfigure(line_buffering=True)
    try:
        if args.command == "update":
            if not root.complete():
                root.make()
            with root:
                root.update()
            return 0
        with root:
            env = dict(assignment.split("=", 1) for assignment in args.env)
            return root.run(args.command, cwd=str(Path(SOURCE, args.cwd)), env=env)
    except RootError as error:
        print(error, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())

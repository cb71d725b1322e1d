"""A compositor as a client sees it with some of its globals hidden: a relay between a socket of
its own and the compositor's that passes everything through (file descriptors included) but the
wl_registry.global events that announce the hidden interfaces. A program connected to it finds
that the compositor offers no such thing, which is how the tests stand in for compositors that
lack a protocol (sway without its virtual pointer, say).

Standard library only; each connection is served by two threads of the test's own process.
"""

from __future__ import annotations

import os
import socket
import struct
import threading
from pathlib import Path

_MAX_FDS = 28  # libwayland's own limit per message batch
_HEADER = struct.Struct("=II")  # object id; size << 16 | opcode
_DISPLAY_ID = 1
_GET_REGISTRY = 1  # wl_display request
_GLOBAL = 0  # wl_registry event


def _messages(buffer: bytearray):
    """Takes the complete messages off the front of buffer, one (bytes, object, opcode) each."""
    while len(buffer) >= _HEADER.size:
        object_id, size_and_opcode = _HEADER.unpack_from(buffer)
        size = size_and_opcode >> 16
        if size < _HEADER.size or len(buffer) < size:
            return
        message = bytes(buffer[:size])
        del buffer[:size]
        yield message, object_id, size_and_opcode & 0xFFFF


def _interface_of_global(message: bytes) -> str:
    """The interface a wl_registry.global event announces (name, string, version)."""
    (length,) = struct.unpack_from("=I", message, _HEADER.size + 4)
    start = _HEADER.size + 8
    return message[start:start + length - 1].decode()


def _send(sock: socket.socket, data: bytes, fds: list[int]) -> None:
    sent = socket.send_fds(sock, [data], fds) if fds else sock.send(data)
    while sent < len(data):
        sent += sock.send(data[sent:])


class GlobalFilter:
    """Listens on `path` (a socket in the session's runtime directory) until closed; every
    connection is relayed to the compositor's socket without the hidden globals."""

    def __init__(self, compositor_socket: Path, path: Path, hidden: set[str]):
        self.compositor_socket = compositor_socket
        self.path = path
        self.hidden = hidden
        self._listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._listener.bind(str(path))
        self._listener.listen()
        self._sockets: list[socket.socket] = []
        threading.Thread(target=self._accept, daemon=True).start()

    def close(self) -> None:
        for sock in [self._listener, *self._sockets]:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            sock.close()

    def _accept(self) -> None:
        while True:
            try:
                client, _ = self._listener.accept()
            except OSError:
                return  # closed
            compositor = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            compositor.connect(str(self.compositor_socket))
            self._sockets += [client, compositor]
            registries: set[int] = set()
            threading.Thread(target=self._requests, args=(client, compositor, registries),
                             daemon=True).start()
            threading.Thread(target=self._events, args=(compositor, client, registries),
                             daemon=True).start()

    @staticmethod
    def _relay(source: socket.socket, sink: socket.socket, keep) -> None:
        """Passes whole messages from source to sink while keep(message, object, opcode)."""
        buffer = bytearray()
        fds: list[int] = []  # passed on with the next bytes, so never after their message
        try:
            while True:
                data, received, _, _ = socket.recv_fds(source, 65536, _MAX_FDS)
                if not data:
                    break
                buffer += data
                fds += received
                kept = b"".join(message for message, object_id, opcode in _messages(buffer)
                                if keep(message, object_id, opcode))
                if kept:
                    _send(sink, kept, fds)
                    for fd in fds:
                        os.close(fd)
                    fds = []
        except OSError:
            pass  # either side went away
        for sock in (source, sink):
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def _requests(self, client: socket.socket, compositor: socket.socket,
                  registries: set[int]) -> None:
        def note_registries(message: bytes, object_id: int, opcode: int) -> bool:
            # Noted before the request is passed on, so before any answer can come.
            if object_id == _DISPLAY_ID and opcode == _GET_REGISTRY:
                registries.add(struct.unpack_from("=I", message, _HEADER.size)[0])
            return True

        self._relay(client, compositor, note_registries)

    def _events(self, compositor: socket.socket, client: socket.socket,
                registries: set[int]) -> None:
        def visible(message: bytes, object_id: int, opcode: int) -> bool:
            return not (object_id in registries and opcode == _GLOBAL and
                        _interface_of_global(message) in self.hidden)

        self._relay(compositor, client, visible)

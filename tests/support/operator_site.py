#!/usr/bin/env python3
"""The operator's servers for the launcher's tests: a generated tree served by nginx.

  operator_site.py start --root DIR [--launcher EXE] [--stage EXE] [--downloads-port N] [--statistics-port N]
  operator_site.py stop --root DIR
  operator_site.py package ARCHIVE.7z FOLDER    (every file below FOLDER, paths kept)
  operator_site.py demo --root DIR --client EXE --player EXE [--self-update] [--downloads-port N]
      adds the demo tree to a site (started or not) and makes its list the one served

The demo tree (downloads/demo/, served at a limited rate so progress bars visibly move):
  client-core.7z    Client.exe (the given demo client) and Data\core.pak
  client-world.7z   Map\world.map
  client-sounds.7z  Wav\theme.wav
and downloads/launcher/player.7z (at full speed): "RidaVadoz.new", a marked copy of the
given player build, named by the list only with --self-update (--list-only rewrites the list).
The portal (portal/) answers every path with a small login page.

The tree under DIR:
  downloads/UpdataAll/Updata_Brannock/list.txt   the update list (no update at first)
  downloads/packages/client-a.7z, client-b.7z     client packages (Data\\a.txt, Data\\b.txt)
  downloads/packages/launcher.7z                  "RidaVadoz.new": a marked copy of --launcher
  downloads/packages/stage.7z                     "RidaVadoz.new": the program given as --stage
  downloads/packages/same-late.7z                 Data\\same.txt ("late entry")
  downloads/slow/same-early.7z                    Data\\same.txt ("early entry") and some padding,
                                                  served slowly (slow/ is rate-limited)
  downloads/packages/mid.7z                       Data\\mid.bin: 4 MiB of zeros
  downloads/packages/large.7z                     Data\\large-<n>.bin: a few hundred MB of zeros, small
                                                  to fetch and slow to unpack
  downloads/packages/huge.7z                      Data\\huge.bin: 1 GiB of zeros, unpacked for seconds
  downloads/slow/1.0.1/patch.7z                   two packages of one name: Data\\patch-1.txt ("first
  downloads/packages/1.0.2/patch.7z               patch") and some padding, served slowly; Data\\patch-2.txt
  downloads/packages/<LONG_NAME>                  client-a.7z under a name of 220 characters
  downloads/slow/resume.7z                        Data\\resume.bin: 384 KB of random bytes, about 12 s to fetch
  downloads/plain/p0.7z ... p5.7z, a|b.7z         Data\\plain-<n>.txt, Data\\plain-ab.txt: one package per entry of
                                                  a plain list (no hashes, no signature; a-b.7z: a copy
                                                  of a|b.7z, whose size Windows programs can read)
  downloads/plain/mended-good.7z                  Data\\mended.txt and 8 KB of random bytes, for a test to
                                                  serve as plain/mended.7z once it has served a damaged copy
  logs/downloads.log, logs/statistics.log         one line per request: METHOD URI STATUS
  logs/bytes.log                                  one line per download request: URI STATUS BODY-BYTES "RANGE"
Tests rewrite list.txt and read the logs; nginx serves whatever is there at request time.

Three mirrors of the download server listen on ports chosen at start (mirror-<name>-port): a
healthy copy at 2 MB/s per connection, one at 256 KB/s per connection, and one that lies (its tree is mirror-lying/, and
it answers every *-html.7z with an HTML page); each logs to logs/mirror-<name>.log as bytes.log.

The downloads are served over TLS as well, on two ports chosen at start (their numbers in
tls-port and untrusted-tls-port): one with a certificate of the tests' own authority
(tls/ca.pem, which the tests trust inside their Wine prefix, never on the machine), one with a
certificate of an authority nobody trusts; they log to logs/tls.log and logs/untrusted-tls.log.
The trusted one also answers the statistics address and redirects /to-plain/<path> to the
plain downloads port.
"""
import argparse
import base64
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
LIST_PATH = "UpdataAll/Updata_Brannock/list.txt"
# Appended to the launcher copy in launcher.7z; Windows ignores bytes after the image.
LAUNCHER_MARK = b"\r\nZORVATH-TEST-MARKED-BUILD\r\n"
DEFAULT_LIST = "[LoginUp]\r\nVer=2.6\r\n"
# large.7z: compresses to almost nothing, takes seconds to write out when unpacked.
LARGE_FILE_SIZE = 128 * 1024 * 1024
LARGE_FILE_COUNT = 2
# huge.7z: one file of 1 GiB, for an unpacking that lasts a few seconds.
HUGE_FILE_SIZE = 1024 * 1024 * 1024
# Packages of a plain list: no hashes, no signature, as operators without the publishing
# tool write it.
PLAIN_PACKAGES = 6
# A package whose address ends in a name long enough to pass the path limit in any folder.
LONG_NAME = "n" * 217 + ".7z"
# mid.7z: more than a nearly full small drive takes, less than the drive.
MID_FILE_SIZE = 4 * 1024 * 1024
# Mirrors of the download server (see the nginx configuration).
MIRRORS = ("healthy", "slow", "lying")
# Version tags and payload sizes of the demo packages; the payload is random, so 7z keeps it
# at about that size and the download takes a few seconds at the site's limited rate.
DEMO_PACKAGES = [
    ("client-core.7z", "1.0.3", {"Data\\core.pak": 900 * 1024}),
    ("client-world.7z", "1.0.3", {"Map\\world.map": 1400 * 1024}),
    ("client-sounds.7z", "1.0.1", {"Wav\\theme.wav": 600 * 1024}),
]
LOGIN_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Zorvath</title></head>
<body style="margin:0;background:#1c1826;color:#eee;font-family:sans-serif">
<form style="margin:80px auto;width:260px" onsubmit="window.external.LoginGameClient(
  this.account.value, '127.0.0.1', '7000', '12', 'demo-token', 'demo', 's12'); return false">
<h2>Zorvath</h2>
<p><input name="account" value="demo-player"></p>
<p><input type="password" name="password" value="secret"></p>
<p><button>Log in</button></p>
</form></body></html>
"""


def package(archive, folder, options=()):
    if os.path.exists(archive):
        os.remove(archive)
    names = sorted(os.listdir(folder))
    subprocess.run(["7zz", "a", "-t7z", "-bd", "-bso0"] + list(options) + [os.path.abspath(archive)] + names,
                   cwd=folder, check=True)


def make_zeros_package(archive, files):
    # Its content never changes: made once per site folder, since packing takes seconds.
    if os.path.exists(archive):
        return
    with tempfile.TemporaryDirectory() as folder:
        os.makedirs(os.path.join(folder, "Data"))
        for name, size in files.items():
            with open(os.path.join(folder, "Data", name), "wb") as f:
                f.truncate(size)
        package(archive + ".part", folder, ["-mx1"])
    os.replace(archive + ".part", archive)


def make_package(archive, files):
    with tempfile.TemporaryDirectory() as folder:
        for name, data in files.items():
            path = os.path.join(folder, *name.split("\\"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        package(archive, folder)


def openssl(*args):
    subprocess.run(["openssl"] + list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def der_item(data, at):
    """The tag, the start of the contents and their end of the DER item at `at`."""
    tag, length, at = data[at], data[at + 1], at + 2
    if length & 0x80:
        count = length & 0x7F
        length, at = int.from_bytes(data[at:at + count], "big"), at + count
    return tag, at, at + length


def full_length_signature(cert):
    """Whether both numbers of the certificate's ECDSA signature take all 32 bytes. Wine's
    certificate check refuses a signature whose r or s happens to be shorter (one in about
    128 signatures), which would fail every TLS test of a site folder made with it."""
    with open(cert) as f:
        der = base64.b64decode("".join(line for line in f.read().splitlines() if not line.startswith("-----")))
    _, at, end = der_item(der, 0)
    last = None
    while at < end:
        last = der_item(der, at)
        at = last[2]
    signature = der[last[1] + 1:last[2]]  # the bit string's contents after its unused-bits byte
    _, at, end = der_item(signature, 0)
    while at < end:
        _, start, stop = der_item(signature, at)
        if int.from_bytes(signature[start:stop], "big").bit_length() <= 248:
            return False
        at = stop
    return True


def make_authority(folder, name, common_name):
    key, cert = os.path.join(folder, name + ".key"), os.path.join(folder, name + ".pem")
    while True:
        openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", key,
                "-out", cert, "-days", "3650", "-subj", "/CN=" + common_name,
                "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        if full_length_signature(cert):
            return


def make_server_certificate(folder, name, authority):
    key, cert = os.path.join(folder, name + ".key"), os.path.join(folder, name + ".pem")
    request, extensions = os.path.join(folder, name + ".csr"), os.path.join(folder, name + ".ext")
    with open(extensions, "w") as f:
        f.write("subjectAltName=DNS:127.0.0.1,IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", key, "-out", request,
            "-subj", "/CN=127.0.0.1")
    while True:
        openssl("x509", "-req", "-in", request, "-CA", os.path.join(folder, authority + ".pem"),
                "-CAkey", os.path.join(folder, authority + ".key"), "-CAcreateserial", "-out", cert, "-days", "3650",
                "-extfile", extensions)
        if full_length_signature(cert):
            return


def make_certificates(root):
    # Made once per site folder: the prefix that trusts the authority keeps trusting it.
    folder = os.path.join(root, "tls")
    if os.path.exists(os.path.join(folder, "other-server.pem")):
        return
    os.makedirs(folder, exist_ok=True)
    make_authority(folder, "ca", "Zorvath Test Authority")
    make_server_certificate(folder, "server", "ca")
    make_authority(folder, "other-ca", "Untrusted Test Authority")
    make_server_certificate(folder, "other-server", "other-ca")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_is_free(port):
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


def read_pid(root):
    try:
        with open(os.path.join(root, "nginx.pid")) as f:
            return int(f.read().strip())
    except (OSError, ValueError):
        return None


def alive(pid):
    try:
        os.kill(pid, 0)
    except OSError:
        return False
    return True


def stop(root):
    pid = read_pid(root)
    if pid is None or not alive(pid):
        return 0
    # Fast shutdown: a graceful one would wait for the clients' idle keep-alive connections.
    os.kill(pid, signal.SIGTERM)
    for _ in range(50):
        if not alive(pid):
            return 0
        time.sleep(0.1)
    sys.exit("operator site: nginx (pid %d) did not stop" % pid)


def start(args):
    root = os.path.abspath(args.root)
    stop(root)
    for sub in ("logs", "tmp", "statistics", "portal", "downloads/packages", "downloads/slow",
                os.path.dirname("downloads/" + LIST_PATH)):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    for log in ("portal.log", "downloads.log", "bytes.log", "statistics.log", "tls.log", "untrusted-tls.log",
                "error.log") + tuple("mirror-%s.log" % name for name in MIRRORS):
        open(os.path.join(root, "logs", log), "wb").close()
    with open(os.path.join(root, "downloads", LIST_PATH), "wb") as f:
        f.write(DEFAULT_LIST.encode())
    packages = os.path.join(root, "downloads", "packages")
    make_package(os.path.join(packages, "client-a.7z"), {"Data\\a.txt": b"client package a\r\n"})
    make_package(os.path.join(packages, "client-b.7z"), {"Data\\b.txt": b"client package b\r\n"})
    make_package(os.path.join(packages, "same-late.7z"), {"Data\\same.txt": b"late entry\r\n"})
    make_package(os.path.join(root, "downloads", "slow", "same-early.7z"),
                 {"Data\\same.txt": b"early entry\r\n", "Data\\pad-early.bin": os.urandom(96 * 1024)})
    make_zeros_package(os.path.join(packages, "large.7z"),
                       {"large-%d.bin" % n: LARGE_FILE_SIZE for n in range(LARGE_FILE_COUNT)})
    make_zeros_package(os.path.join(packages, "huge.7z"), {"huge.bin": HUGE_FILE_SIZE})
    for folder, number, speed in (("slow/1.0.1", 1, "slow"), ("packages/1.0.2", 2, "fast")):
        os.makedirs(os.path.join(root, "downloads", folder), exist_ok=True)
        files = {"Data\\patch-%d.txt" % number: b"%s patch\r\n" % (b"first" if number == 1 else b"second")}
        if speed == "slow":
            files["Data\\pad-patch.bin"] = os.urandom(64 * 1024)
        make_package(os.path.join(root, "downloads", folder, "patch.7z"), files)
    shutil.copyfile(os.path.join(packages, "client-a.7z"), os.path.join(packages, LONG_NAME))
    make_package(os.path.join(root, "downloads", "slow", "resume.7z"), {"Data\\resume.bin": os.urandom(384 * 1024)})
    make_package(os.path.join(packages, "mid.7z"), {"Data\\mid.bin": bytes(MID_FILE_SIZE)})
    plain = os.path.join(root, "downloads", "plain")
    os.makedirs(plain, exist_ok=True)
    for number in range(PLAIN_PACKAGES):
        make_package(os.path.join(plain, "p%d.7z" % number),
                     {"Data\\plain-%d.txt" % number: b"plain %d\r\n" % number})
    # Windows names no file "a|b.7z": a copy under another name gives its size to the tests.
    make_package(os.path.join(plain, "a-b.7z"), {"Data\\plain-ab.txt": b"plain a|b\r\n"})
    shutil.copyfile(os.path.join(plain, "a-b.7z"), os.path.join(plain, "a|b.7z"))
    make_package(os.path.join(plain, "mended-good.7z"),
                 {"Data\\mended.txt": b"mended\r\n", "Data\\mended-pad.bin": os.urandom(8 * 1024)})
    if args.launcher:
        with open(args.launcher, "rb") as f:
            marked = f.read() + LAUNCHER_MARK
        make_package(os.path.join(packages, "launcher.7z"), {"RidaVadoz.new": marked})
    if args.stage:
        with open(args.stage, "rb") as f:
            make_package(os.path.join(packages, "stage.7z"), {"RidaVadoz.new": f.read()})

    make_certificates(root)
    tls_port, untrusted_tls_port = free_port(), free_port()
    mirror_ports = {name: free_port() for name in MIRRORS}
    os.makedirs(os.path.join(root, "mirror-lying"), exist_ok=True)
    for port in (args.portal_port, args.downloads_port, args.statistics_port):
        if not port_is_free(port):
            sys.exit("operator site: port %d on 127.0.0.1 is taken" % port)
    with open(os.path.join(HERE, "operator_site.nginx.conf.in")) as f:
        conf = f.read()
    conf = (conf.replace("@ROOT@", root)
            .replace("@PORTAL_PORT@", str(args.portal_port))
            .replace("@DOWNLOADS_PORT@", str(args.downloads_port))
            .replace("@STATISTICS_PORT@", str(args.statistics_port))
            .replace("@TLS_PORT@", str(tls_port))
            .replace("@UNTRUSTED_TLS_PORT@", str(untrusted_tls_port))
            .replace("@MIRROR_HEALTHY_PORT@", str(mirror_ports["healthy"]))
            .replace("@MIRROR_SLOW_PORT@", str(mirror_ports["slow"]))
            .replace("@MIRROR_LYING_PORT@", str(mirror_ports["lying"]))
            # As root, nginx would hand its workers to "nobody", who may not read the tree.
            .replace("@USER@", "user root;" if os.geteuid() == 0 else ""))
    conf_path = os.path.join(root, "nginx.conf")
    with open(conf_path, "w") as f:
        f.write(conf)
    subprocess.run(["nginx", "-p", root + "/", "-c", conf_path, "-e", os.path.join(root, "logs", "error.log")],
                   check=True)
    named_ports = [("tls-port", tls_port), ("untrusted-tls-port", untrusted_tls_port)]
    named_ports += [("mirror-%s-port" % name, port) for name, port in mirror_ports.items()]
    for name, port in named_ports:
        with open(os.path.join(root, name), "w") as f:
            f.write(str(port))
    ports = (args.portal_port, args.downloads_port, args.statistics_port) + tuple(port for _, port in named_ports)
    for _ in range(50):
        if all(answers(port) for port in ports):
            return 0
        time.sleep(0.1)
    stop(root)
    sys.exit("operator site: nginx did not answer")


def demo_list(port, self_update, sizes):
    base = "http://127.0.0.1:%d/demo/" % port
    lines = ["[LoginUp]", "Ver=%s" % ("2.7" if self_update else "2.6"),
             "Url=http://127.0.0.1:%d/launcher/player.7z" % port, "[Stage0_All]"]
    for number, (name, tag, _) in enumerate(DEMO_PACKAGES):
        lines.append("%d=%s|%s%s|%d" % (number, tag, base, name, sizes[name]))
    lines.append("[Stage1_All]")
    return "\r\n".join(lines) + "\r\n"


def demo(args):
    root = os.path.abspath(args.root)
    folder = os.path.join(root, "downloads", "demo")
    os.makedirs(folder, exist_ok=True)
    os.makedirs(os.path.join(root, "portal"), exist_ok=True)
    with open(os.path.join(root, "portal", "login.html"), "w", encoding="utf-8") as f:
        f.write(LOGIN_PAGE)
    if not args.list_only:
        with open(args.client, "rb") as f:
            client = f.read()
        for name, _, payload in DEMO_PACKAGES:
            files = {item: os.urandom(size) for item, size in payload.items()}
            if name == "client-core.7z":
                files["Client.exe"] = client
            make_package(os.path.join(folder, name), files)
        launcher = os.path.join(root, "downloads", "launcher")
        os.makedirs(launcher, exist_ok=True)
        with open(args.player, "rb") as f:
            make_package(os.path.join(launcher, "player.7z"), {"RidaVadoz.new": f.read() + LAUNCHER_MARK})
    sizes = {name: os.path.getsize(os.path.join(folder, name)) for name, _, _ in DEMO_PACKAGES}
    os.makedirs(os.path.dirname(os.path.join(root, "downloads", LIST_PATH)), exist_ok=True)
    with open(os.path.join(root, "downloads", LIST_PATH), "wb") as f:
        f.write(demo_list(args.downloads_port, args.self_update, sizes).encode())
    return 0


def main():
    parser = argparse.ArgumentParser()
    commands = parser.add_subparsers(dest="command", required=True)
    p = commands.add_parser("start")
    p.add_argument("--root", required=True)
    p.add_argument("--launcher")
    p.add_argument("--stage")
    p.add_argument("--portal-port", type=int, default=18601)
    p.add_argument("--downloads-port", type=int, default=18603)
    p.add_argument("--statistics-port", type=int, default=18604)
    p = commands.add_parser("stop")
    p.add_argument("--root", required=True)
    p = commands.add_parser("demo")
    p.add_argument("--root", required=True)
    p.add_argument("--client")
    p.add_argument("--player")
    p.add_argument("--self-update", action="store_true")
    p.add_argument("--list-only", action="store_true")
    p.add_argument("--downloads-port", type=int, default=18603)
    p = commands.add_parser("package")
    p.add_argument("archive")
    p.add_argument("folder")
    args = parser.parse_args()
    if args.command == "start":
        return start(args)
    if args.command == "demo":
        return demo(args)
    if args.command == "stop":
        return stop(os.path.abspath(args.root))
    package(args.archive, args.folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())

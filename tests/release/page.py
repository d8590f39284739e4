#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The download page (scripts/release_page.py) of fake release folders, read in headless
Chromium driven over its DevTools pipe.

For each folder: the page is the same bytes when made again; it names every file with its
true size and SHA-256, the parts and apt lines the folder calls for, and the notes' HTML as
text; in Chromium, every request, link and picture stays inside the folder (from file:// and
from a server on the loopback, whose log is read), no script runs, Tab reaches every link in
order with a visible outline in view, the narrow page needs no sideways scrolling, and axe-core
finds no serious or critical violation. The screenshots are left in the current folder as
release-page-CASE.png (wide) and release-page-CASE-narrow.png.

Usage: page.py
Needs chromium and tests/release/node_modules (scripts/deps.sh test installs both).
"""

import base64
import fcntl
import hashlib
import http.server
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
GENERATOR = ROOT / "scripts" / "release_page.py"
AXE = HERE / "node_modules" / "axe-core" / "axe.min.js"
CHROMIUM = os.environ.get("FORMULON_CHROMIUM", "/usr/bin/chromium")
VERSION = "1.0.0"
# The Debian packages' version: the upstream one and the Debian revision.
DEBIAN_VERSION = f"{VERSION}-1"
# What a call to the browser may take on a loaded machine before the test gives up on it.
PATIENCE = 120

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)
    return ok


# ---- the fake releases

# Markup a changelog could carry; the page must show it as text.
FORMULA = "S=(2*x+y)*(x-y)"
HOSTILE_NOTE = '<script>alert(1)</script> <img src="https://example.invalid/x.png"> & done'
NOTES = f"""# Формулон №1 {VERSION}

Released 2026-12-18, from commit 0123456789abcdef.

* The first release: one window that computes {FORMULA}.
* {HOSTILE_NOTE}

## Files

- `formulon-{VERSION}.tar.xz` (10 bytes): the source
"""
# A build record whose name needs escaping both in a link and in text.
ODD_BUILDINFO = 'formulon 1.0.0 <amd64> & "#1".buildinfo'

CASES = {
    # Everything a release can hold: signed, both architectures, the Windows signatures.
    "full": dict(debs=[(12, "amd64"), (12, "arm64"), (13, "amd64"), (13, "arm64")],
                 source=True, source_package=True, windows=True, signatures=True, key=True,
                 buildinfo=["bookworm.buildinfo", "trixie.buildinfo", ODD_BUILDINFO]),
    # The least: one package, nothing signed, no Windows files, no source.
    "bare": dict(debs=[(12, "amd64")], source=False, source_package=False, windows=False,
                 signatures=False,
                 key=False, buildinfo=[]),
}
CODENAMES = {12: "bookworm", 13: "trixie"}


def run(command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, **kwargs)


def make_release(base, case, gnupg):
    """A release folder of small dummy files with the real names; the key's fingerprint."""
    folder = base / f"formulon-{VERSION}"
    folder.mkdir()

    def put(name, content=None):
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content if content is not None else f"{name}\n".encode() * 3)

    if case["source"]:
        put(f"formulon-{VERSION}.tar.xz")
    if case["source_package"]:
        put(f"formulon_{DEBIAN_VERSION}.dsc")
        put(f"formulon_{DEBIAN_VERSION}.debian.tar.xz")
    for debian, arch in case["debs"]:
        name = f"formulon_{DEBIAN_VERSION}~deb{debian}_{arch}.deb"
        put(name)
        pool = f"pool/main/f/formulon/{name}"
        put(f"apt/{pool}", (folder / name).read_bytes())
        packages = folder / "apt/dists" / CODENAMES[debian] / "main" / f"binary-{arch}/Packages"
        packages.parent.mkdir(parents=True, exist_ok=True)
        packages.write_text(f"Package: formulon\nVersion: {DEBIAN_VERSION}~deb{debian}\n"
                            f"Architecture: {arch}\nFilename: {pool}\n\n")
    if case["windows"]:
        put(f"formulon-{VERSION}-win64-setup.exe")
        put(f"formulon-{VERSION}-win64.zip")
    if case["signatures"]:
        for name in ("formulon.exe", "uninstall.exe", f"formulon-{VERSION}-win64-setup.exe"):
            put(f"windows-signatures/{name}.p7")
    for name in case["buildinfo"]:
        put(name)
    put("RELEASE-NOTES.md", NOTES.encode())
    fingerprint = None
    if case["key"]:
        env = dict(os.environ, GNUPGHOME=str(gnupg))
        out = run(["gpg", "--batch", "--export", "release@test.invalid"],
                  env=env).stdout
        (folder / "formulon-archive-keyring.gpg").write_bytes(out)
        listing = run(["gpg", "--batch", "--with-colons", "--fingerprint",
                       "release@test.invalid"], env=env).stdout.decode()
        fingerprint = re.search(r"^fpr:(?:[^:]*:){8}([0-9A-F]+):", listing, re.M)[1]
    return folder, fingerprint


def finish_release(folder, gnupg, signed):
    """What scripts/release-finish.sh does after the page: SHA256SUMS, and its signature."""
    names = sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if p.is_file())
    with open(folder / "SHA256SUMS", "w") as sums:
        for name in names:
            sums.write(f"{hashlib.sha256((folder / name).read_bytes()).hexdigest()}  {name}\n")
    if signed:
        run(["gpg", "--batch", "--yes", "--local-user", "release@test.invalid", "--armor",
             "--detach-sign", "-o", str(folder / "SHA256SUMS.asc"), str(folder / "SHA256SUMS")],
            env=dict(os.environ, GNUPGHOME=str(gnupg)))


def generate(folder, **env):
    return subprocess.run([sys.executable, str(GENERATOR), str(folder)], capture_output=True,
                          text=True, env=dict(os.environ, **env), cwd="/")


# ---- Chromium over its DevTools pipe


class BrowserGone(Exception):
    pass


class Browser:
    """Chromium with --remote-debugging-pipe: JSON messages ended by NUL, in on its fd 3 and
    out on its fd 4."""

    def __init__(self, profile, log):
        to_browser, self.writer = os.pipe()
        self.reader, from_browser = os.pipe()
        # Above the descriptors dup2 fills, so that none is overwritten before it is copied.
        child_in = fcntl.fcntl(to_browser, fcntl.F_DUPFD_CLOEXEC, 10)
        child_out = fcntl.fcntl(from_browser, fcntl.F_DUPFD_CLOEXEC, 10)
        os.close(to_browser)
        os.close(from_browser)

        def descriptors():
            os.dup2(child_in, 3)
            os.dup2(child_out, 4)

        flags = ["--headless", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", f"--user-data-dir={profile}", "--remote-debugging-pipe",
                 # Any host name the page asked for would fail here instead of being fetched.
                 "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        self.log = log
        self.process = subprocess.Popen([CHROMIUM, *flags, "about:blank"],
                                        stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                        pass_fds=(3, 4), preexec_fn=descriptors)
        os.close(child_in)
        os.close(child_out)
        self.buffer = b""
        self.events = []
        self.next_id = 0
        self.session = None

    def _read(self, deadline):
        """One message from the browser, waiting until DEADLINE."""
        while b"\0" not in self.buffer:
            self._pump(deadline, None)
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def _pump(self, deadline, outgoing):
        """Reads what the browser wrote and writes what of OUTGOING it takes; returns the
        rest of OUTGOING."""
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise TimeoutError("Chromium did not answer in time")
        readable, writable, _ = select.select([self.reader], [self.writer] if outgoing else [],
                                              [], remaining)
        if readable:
            chunk = os.read(self.reader, 1 << 16)
            if not chunk:
                raise BrowserGone(f"Chromium ended with status {self.process.wait()}")
            self.buffer += chunk
        if writable:
            outgoing = outgoing[os.write(self.writer, outgoing[:1 << 16]):]
        return outgoing

    def call(self, method, session=True, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = self.session
        deadline = time.monotonic() + PATIENCE
        # Written while reading, so that neither side waits on a full pipe.
        outgoing = json.dumps(message).encode() + b"\0"
        while outgoing:
            outgoing = self._pump(deadline, outgoing)
        while True:
            while b"\0" in self.buffer:
                answer = self._next()
                if answer.get("id") == self.next_id:
                    if "error" in answer:
                        raise RuntimeError(f"{method}: {answer['error']}")
                    return answer.get("result", {})
            self._pump(deadline, None)

    def _next(self):
        message, self.buffer = self.buffer.split(b"\0", 1)
        message = json.loads(message)
        if "method" in message:
            self.events.append(message)
        return message

    def wait_event(self, method, matches):
        deadline = time.monotonic() + PATIENCE
        while True:
            for event in self.events:
                if event["method"] == method and matches(event["params"]):
                    return event["params"]
            if b"\0" not in self.buffer:
                self._pump(deadline, None)
            while b"\0" in self.buffer:
                self._next()

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, awaitPromise=True,
                           returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression[:60]}…: {result['exceptionDetails']}")
        return result["result"].get("value")

    def open_tab(self):
        target = self.call("Target.createTarget", session=False, url="about:blank")
        attached = self.call("Target.attachToTarget", session=False,
                             targetId=target["targetId"], flatten=True)
        self.session = attached["sessionId"]
        for method in ("Page.enable", "Network.enable"):
            self.call(method)
        self.call("Page.setLifecycleEventsEnabled", enabled=True)
        # Focus as in a window in front, which the headless one never is otherwise.
        self.call("Emulation.setFocusEmulationEnabled", enabled=True)

    def load(self, url, width, mobile=False):
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=800,
                  deviceScaleFactor=1, mobile=mobile)
        self.events.clear()
        navigation = self.call("Page.navigate", url=url)
        if "errorText" in navigation:
            raise RuntimeError(f"{url}: {navigation['errorText']}")
        self.wait_event("Page.lifecycleEvent", lambda p: p["loaderId"] == navigation["loaderId"]
                        and p["name"] == "load")
        self.evaluate("document.fonts.ready.then(() => true)")

    def requests(self):
        return [e["params"]["request"]["url"] for e in self.events
                if e["method"] == "Network.requestWillBeSent"]

    def screenshot(self, path):
        height = self.evaluate("document.documentElement.scrollHeight")
        width = self.evaluate("document.documentElement.clientWidth")
        shot = self.call("Page.captureScreenshot", format="png", captureBeyondViewport=True,
                         clip=dict(x=0, y=0, width=width, height=height, scale=1))
        path.write_bytes(base64.b64decode(shot["data"]))

    def press_tab(self):
        for kind in ("rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, key="Tab", code="Tab",
                      windowsVirtualKeyCode=9, nativeVirtualKeyCode=9)

    def close(self):
        try:
            self.call("Browser.close", session=False)
        except (BrowserGone, OSError, TimeoutError, RuntimeError):
            pass
        try:
            self.process.wait(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.reader)
        os.close(self.writer)


class Server(http.server.ThreadingHTTPServer):
    """A static host on the loopback that keeps the path of every request."""

    def __init__(self, directory):
        self.paths = []
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=str(directory), **kwargs)

            def log_message(self, *args):
                server.paths.append(urllib.parse.unquote(self.path))

        super().__init__(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.serve_forever, daemon=True).start()


# ---- the checks

PAGE_FACTS = """(() => {
  const links = [...document.querySelectorAll('a[href]')];
  return {
    links: links.map(a => ({href: a.href, raw: a.getAttribute('href'), text: a.textContent})),
    pictures: [...document.images].map(i => ({src: i.currentSrc, alt: i.alt,
                                                loaded: i.complete && i.naturalWidth > 0})),
    elsewhere: [...document.querySelectorAll('[src], [srcset], link[href], script, iframe, '
                + 'object, embed, base, meta[http-equiv]')]
      .filter(e => !e.matches('img, link[rel=icon][href^="data:"], script:not([src])'))
      .map(e => e.outerHTML),
    ids: [...document.querySelectorAll('[id]')].map(e => e.id),
    headings: [...document.querySelectorAll('h1, h2, h3, h4, h5, h6')]
      .map(h => [Number(h.tagName[1]), h.textContent]),
    files: [...document.querySelectorAll('.files li')].map(li => ({
      name: li.querySelector('a').textContent,
      sum: (li.querySelector('code.sum') || {}).textContent || null, text: li.textContent})),
    scripts: [...document.scripts].map(e => ({src: e.src, last: e === document.body.lastElementChild})),
    text: document.body.innerText,
    notes: (document.querySelector('.notes') || {}).textContent || '',
    lang: document.documentElement.lang,
    icon: (document.querySelector('link[rel~=icon]') || {}).href || null,
  };
})()"""

FOCUSED = """(() => {
  const a = document.activeElement, s = getComputedStyle(a), r = a.getBoundingClientRect();
  // The outline, all of it, is to be in view.
  const ring = parseFloat(s.outlineWidth) + parseFloat(s.outlineOffset);
  return {index: [...document.querySelectorAll('a[href]')].indexOf(a),
          visible: a.matches(':focus-visible'), style: s.outlineStyle,
          width: parseFloat(s.outlineWidth),
          inView: r.top - ring >= 0 && r.bottom + ring <= innerHeight};
})()"""

AXE_RUN = """axe.run(document, {resultTypes: ['violations']}).then(r => r.violations.map(v => ({
  id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.map(n => n.target.join(' '))})))"""


def inside(url, folder_url, folder):
    """The file of FOLDER a URL names, or None when it names none."""
    url = url.split("#")[0]
    if not url.startswith(folder_url):
        return None
    path = folder / urllib.parse.unquote(url[len(folder_url):])
    return path if path.is_file() and folder.resolve() in path.resolve().parents else None


def size_text(size):
    return f"{size}\u00a0Б"  # the dummy files are all under a kilobyte


def check_page(browser, name, case, folder, fingerprint):
    folder_url = folder.as_uri() + "/"
    browser.load(folder_url + "index.html", 1024)
    facts = browser.evaluate(PAGE_FACTS)

    requests = browser.requests()
    check(any(r.endswith("index.html") for r in requests) and
          any(r.endswith("screenshot.png") for r in requests),
          f"{name}: the page's own requests are seen ({len(requests)})")
    outside = [r for r in requests if not inside(r, folder_url, folder)]
    check(not outside, f"{name}: every request from file:// is for a file of the folder {outside}")
    bad = [l["raw"] for l in facts["links"]
           if not (l["raw"].startswith("#") and l["raw"][1:] in facts["ids"])
           and not inside(l["href"], folder_url, folder)]
    check(not bad, f"{name}: every link is to a file of the folder or a part of the page {bad}")
    check(all(p["loaded"] and p["alt"] and inside(p["src"], folder_url, folder)
              for p in facts["pictures"]) and facts["pictures"],
          f"{name}: every picture is of the folder, shown, and has a text")
    check(not facts["elsewhere"], f"{name}: nothing else loads or runs {facts['elsewhere']}")
    # The page's own few lines alone run: none from the notes, whose markup is text.
    check(len(facts["scripts"]) == 1 and not facts["scripts"][0]["src"]
          and facts["scripts"][0]["last"], f"{name}: one inline script, the page's own, runs")
    check(facts["lang"] == "ru", f"{name}: the page is in Russian")
    # A browser asks a host for /favicon.ico, after the load, unless the page names an icon.
    check(facts["icon"] is not None and (facts["icon"].startswith("data:") or
                                         inside(facts["icon"], folder_url, folder)),
          f"{name}: the page names its icon, so that none is asked for outside the folder")
    # Every file link names its file (or its path in the folder).
    check(all(l["raw"].startswith("#") or
              urllib.parse.unquote(l["raw"]) == l["text"] or
              urllib.parse.unquote(l["raw"]).endswith("/" + l["text"]) for l in facts["links"]),
          f"{name}: every file link's text is its file's name")

    levels = [level for level, _ in facts["headings"]]
    check(levels[0] == 1 and all(b <= a + 1 for a, b in zip(levels, levels[1:])),
          f"{name}: the headings go down one level at a time {levels}")
    parts = [text for level, text in facts["headings"] if level == 2]
    expected = (["Windows"] if case["windows"] else []) + [
        f"Debian {n} ({CODENAMES[n]})" for n in sorted({d for d, _ in case["debs"]})] + (
        ["Исходный код"] if case["source"] else []) + ["Проверка загрузки",
                                                       "Примечания к выпуску"]
    check(parts == expected, f"{name}: one part per system, in order {parts}")

    # Every file of the release is listed once, with its true size and sum; the records that
    # each build dates, without.
    wanted = ([f"formulon-{VERSION}.tar.xz"] if case["source"] else []) + (
        [f"formulon_{DEBIAN_VERSION}.dsc", f"formulon_{DEBIAN_VERSION}.debian.tar.xz"]
        if case["source_package"] else []) + [
        f"formulon_{DEBIAN_VERSION}~deb{d}_{a}.deb" for d, a in case["debs"]] + (
        [f"formulon-{VERSION}-win64-setup.exe", f"formulon-{VERSION}-win64.zip"]
        if case["windows"] else []) + case["buildinfo"] + (
        [f"windows-signatures/{n}.p7" for n in
         ("formulon.exe", "uninstall.exe", f"formulon-{VERSION}-win64-setup.exe")]
        if case["signatures"] else [])
    listed = {f["name"]: f for f in facts["files"]}
    check(sorted(listed) == sorted(wanted) and len(facts["files"]) == len(wanted),
          f"{name}: every release file is listed once {sorted(listed)}")
    for file in wanted:
        entry = listed.get(file)
        data = (folder / file).read_bytes()
        if file in case["buildinfo"]:
            check(entry is not None and entry["sum"] is None, f"{name}: {file} without a sum")
            continue
        check(entry is not None and entry["sum"] == hashlib.sha256(data).hexdigest()
              and size_text(len(data)) in entry["text"],
              f"{name}: {file} with its size and SHA-256")

    text = facts["text"]
    check_apt_lines(name, case, text, "URL")
    check(("подставьте его" in text) == case["key"],
          f"{name}: from file://, the page says what to put for URL")
    check(("apt-get source formulon" in text) == case["source_package"],
          f"{name}: apt-get source shown with the source package")
    if fingerprint:
        grouped = " ".join(fingerprint[i:i + 4] for i in range(0, len(fingerprint), 4))
        check(grouped in text and "Формулон: test <release@test.invalid>" in text,
              f"{name}: the key's fingerprint and user id are shown")
        check("gpg --verify SHA256SUMS.asc SHA256SUMS" in text, f"{name}: gpg --verify shown")
    check("sha256sum --check" in text, f"{name}: sha256sum --check shown")
    check(("Get-FileHash" in text and "certutil -hashfile" in text) == case["windows"],
          f"{name}: Get-FileHash and certutil shown only with Windows files")
    check(("Authenticode" in text and "Get-AuthenticodeSignature" in text) == case["signatures"],
          f"{name}: Authenticode named only when the Windows files are signed")
    check(HOSTILE_NOTE in facts["notes"] and FORMULA in facts["notes"],
          f"{name}: the notes' markup and stars are shown as text")

    browser.screenshot(Path.cwd() / f"release-page-{name}.png")

    # Tab from the top of the page: every link in order, each outlined and scrolled into view.
    browser.evaluate("document.activeElement.blur(), window.scrollTo(0, 0), true")
    seen = []
    for _ in range(len(facts["links"]) + 1):
        browser.press_tab()
        seen.append(browser.evaluate(FOCUSED))
    order = [s["index"] for s in seen]
    check(order[:-1] == list(range(len(facts["links"]))) and order[-1] in (-1, 0),
          f"{name}: Tab reaches the {len(facts['links'])} links in order {order}")
    hidden = [i for i, s in enumerate(seen[:-1])
              if not (s["visible"] and s["style"] != "none" and s["width"] >= 2 and s["inView"])]
    check(not hidden, f"{name}: each focused link is outlined and in view {hidden}")

    violations = browser.evaluate(open(AXE, encoding="utf-8").read() + ";" + AXE_RUN)
    for v in violations:
        print(f"     axe: {v['impact']} {v['id']}: {v['help']} {v['nodes'][:3]}")
    serious = [v["id"] for v in violations if v["impact"] in ("serious", "critical")]
    check(not serious, f"{name}: axe-core finds no serious or critical violation {serious}")

    browser.load(folder_url + "index.html", 360, mobile=True)
    overflow = browser.evaluate("document.documentElement.scrollWidth - innerWidth")
    check(overflow <= 0, f"{name}: at 360 px the page needs no sideways scrolling ({overflow})")
    browser.screenshot(Path.cwd() / f"release-page-{name}-narrow.png")

    # From a static host: every request the server gets is for the folder.
    server = Server(folder.parent)
    try:
        port = server.server_port
        browser.load(f"http://127.0.0.1:{port}/{folder.name}/index.html", 1024)
        served = browser.evaluate("({text: document.body.innerText, apt: [...document."
                                  "querySelectorAll('pre')].map(p => p.innerHTML).join()})")
        paths = list(server.paths)
    finally:
        server.shutdown()
        server.server_close()
    check_apt_lines(f"{name} from a web server", case, served["text"],
                    f"http://127.0.0.1:{port}/{folder.name}")
    check("подставьте его" not in served["text"] and "<var>" not in served["apt"],
          f"{name}: from a web server, the address is filled in and nothing is left to put")
    stray = [p for p in paths if not p.startswith(f"/{folder.name}/")]
    check(paths and not stray, f"{name}: from a web server, the {len(paths)} requests are all "
          f"for the folder {stray}")


def check_apt_lines(name, case, text, url):
    """The deb and deb-src lines of each Debian release, with URL for the folder's address."""
    for debian in sorted({d for d, _ in case["debs"]}):
        for kind in ("deb", "deb-src"):
            line = (f"{kind} [signed-by=/etc/apt/keyrings/formulon-archive-keyring.gpg] "
                    f"{url}/apt {CODENAMES[debian]} main")
            check((line in text) == case["key"], f"{name}: Debian {debian}'s {kind} line "
                  f"{'shown' if case['key'] else 'not offered'}")


def check_generator(base):
    """The exit statuses, on folders that are no release."""
    empty = base / "empty"
    empty.mkdir()
    mixed = base / "mixed"
    mixed.mkdir()
    for file in ("formulon-1.0.0.tar.xz", "formulon_1.0.1-1~deb12_amd64.deb"):
        (mixed / file).write_text("x")
    for args, status, what in ((["--help"], 0, "--help"), ([], 2, "no folder"),
                               (["-x"], 2, "an unknown option"),
                               ([str(base / "none")], 1, "a missing folder"),
                               ([str(empty)], 1, "a folder with no release file"),
                               ([str(mixed)], 1, "files of two versions")):
        result = subprocess.run([sys.executable, str(GENERATOR), *args], capture_output=True,
                                text=True)
        said = result.stderr.strip().splitlines()
        check(result.returncode == status and (status == 0) == (not said),
              f"{what}: status {result.returncode} (wants {status}) {said[:1]}")
        if status == 0:
            check("Usage:" in result.stdout and "Exit statuses:" in result.stdout,
                  "--help gives the usage and exit statuses")
        if status == 1:
            check(not (Path(args[0]) / "index.html").exists(), f"{what}: no page written")


def main():
    if not AXE.exists():
        print(f"FAIL {AXE} is missing: run scripts/deps.sh test (npm ci in {HERE})")
        return 1
    if not os.access(CHROMIUM, os.X_OK):
        print(f"FAIL {CHROMIUM} is missing: run scripts/deps.sh test")
        return 1
    scratch = Path(tempfile.mkdtemp(prefix="release-page-"))
    log = open(scratch / "chromium.log", "w+")
    browser = None
    try:
        check_generator(scratch)
        gnupg = scratch / "gnupg"
        gnupg.mkdir(mode=0o700)
        run(["gpg", "--batch", "--passphrase", "", "--quick-gen-key",
             "Формулон: test <release@test.invalid>", "ed25519", "sign", "never"],
            env=dict(os.environ, GNUPGHOME=str(gnupg)))
        # Launched before the web server's thread exists: it forks with a preexec function.
        browser = Browser(scratch / "profile", log)
        browser.open_tab()
        for name, case in CASES.items():
            base = scratch / name
            base.mkdir()
            folder, fingerprint = make_release(base, case, gnupg)
            first = generate(folder)
            if not check(first.returncode == 0, f"{name}: the page is written {first.stderr}"):
                continue
            page = (folder / "index.html").read_bytes()
            again = generate(folder, TZ="Asia/Vladivostok", LC_ALL="C", LANG="C")
            check(again.returncode == 0 and (folder / "index.html").read_bytes() == page,
                  f"{name}: made again, in another time zone and locale, the same bytes")
            finish_release(folder, gnupg, case["key"])
            check_page(browser, name, case, folder, fingerprint)
    except (BrowserGone, TimeoutError) as error:
        log.seek(0)
        print(log.read()[-4000:])
        check(False, f"Chromium: {error}")
    finally:
        if browser:
            browser.close()
        log.close()
        subprocess.run(["gpgconf", "--homedir", str(scratch / "gnupg"), "--kill", "all"],
                       capture_output=True)
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"{'FAILED' if failures else 'passed'}: {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

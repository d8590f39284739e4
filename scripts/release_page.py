#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the download page of a release folder: DIR/index.html, in Russian, with the
screenshots copied beside it.

Usage: release_page.py DIR
       release_page.py --notes DIR EPOCH [WINDOWS_QT]
       release_page.py --fingerprint KEYRING

With --notes it writes the release notes, DIR/RELEASE-NOTES.md, which the page shows: the
changelog's newest entry, the release's time EPOCH, what each file is, the Qt of the Windows
files (Debian's version WINDOWS_QT) and what is signed. With --fingerprint it prints the
fingerprint of the first key of an exported keyring, as the notes and the page name it.

The page lists the files the folder holds, each with its size and SHA-256, per system: Windows,
each Debian release (per architecture, with the lines that add the apt repository) and the
source; then how to check a download and what is signed, and the release notes. It loads
nothing from outside the folder and links only to files inside it, by relative links, so it
works from file:// and from any static host. The same folder gives the same bytes.

Exit statuses:
  0  the page or the notes were written, or the fingerprint printed
  1  DIR is not a release folder (no release file in it, files of two versions, a file that
     cannot be read, or gpg failing on the keyring)
  2  wrong usage
"""

import hashlib
import html
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
KEYRING = "formulon-archive-keyring.gpg"
SIGNATURES = "windows-signatures"
# The upstream version, as the release's file names carry it; the Debian packages' names add
# the Debian revision, and the binary packages' the Debian release (~debNN).
VERSION = r"(?P<version>[0-9][0-9A-Za-z.+-]*?)"
REVISION = r"-(?P<revision>[0-9A-Za-z.+~]+?)"
SOURCE = re.compile(rf"formulon-{VERSION}\.tar\.xz")
DEB = re.compile(rf"formulon_{VERSION}{REVISION}~deb(?P<debian>[0-9]+)_(?P<arch>[a-z0-9]+)\.deb")
SOURCE_PACKAGE = re.compile(rf"formulon_{VERSION}{REVISION}\.(dsc|debian\.tar\.xz)")
WINDOWS = re.compile(rf"formulon-{VERSION}-win64(?P<kind>-setup\.exe|\.zip)")
ARCHITECTURES = {"amd64": "x86-64 (Intel, AMD)", "arm64": "ARM64 (aarch64)"}
# The screenshots, drawn at 1x and 2x: docs/NAME.png and docs/NAME-2x.png.
SHOTS = {
    "screenshot": ("В Debian", "Окно Формулона №1 в Debian: формула S=(2*x+y)*(x-y), поля "
                   "«Введите X» и «Введите Y», кнопки «Подсчитать», «Очистить» и «ВЫХОД»"),
    "screenshot-windows": ("В Windows", "То же окно в Windows"),
}


class NotARelease(Exception):
    pass


def usage(status):
    (sys.stdout if status == 0 else sys.stderr).write(__doc__.split("\n", 2)[2].lstrip())
    sys.exit(status)


def e(text):
    return html.escape(str(text), quote=True)


def href(name):
    """A relative link to a file of the folder, NAME relative to it."""
    return e(urllib.parse.quote(name))


def size_text(size):
    # Decimal units, as the release notes and docs give sizes, with the Russian decimal comma.
    for unit, factor in (("ГБ", 10**9), ("МБ", 10**6), ("КБ", 10**3)):
        if size >= factor:
            return f"{size / factor:.1f}".replace(".", ",") + "\u00a0" + unit
    return f"{size}\u00a0Б"


class Release:
    def __init__(self, folder):
        self.folder = folder
        names = sorted(p.name for p in folder.iterdir() if p.is_file())
        self.source = [n for n in names if SOURCE.fullmatch(n)]
        self.debs = [n for n in names if DEB.fullmatch(n)]
        # The .dsc first, then its debian tarball.
        self.source_package = sorted((n for n in names if SOURCE_PACKAGE.fullmatch(n)),
                                     key=lambda n: not n.endswith(".dsc"))
        self.windows = sorted((n for n in names if WINDOWS.fullmatch(n)),
                              key=lambda n: WINDOWS.fullmatch(n)["kind"] != "-setup.exe")
        self.buildinfo = [n for n in names if n.endswith(".buildinfo")]
        self.keyring = KEYRING in names
        self.notes = "RELEASE-NOTES.md" in names
        signatures = folder / SIGNATURES
        self.signatures = sorted(p.name for p in signatures.iterdir()
                                 if p.is_file()) if signatures.is_dir() else []
        versions = {m["version"] for n in self.source + self.debs + self.windows
                    + self.source_package
                    for m in [SOURCE.fullmatch(n) or DEB.fullmatch(n) or WINDOWS.fullmatch(n)
                              or SOURCE_PACKAGE.fullmatch(n)]}
        if not versions:
            raise NotARelease(f"{folder} holds no release file (formulon-VERSION.tar.xz, "
                              "formulon_VERSION~debNN_ARCH.deb, formulon-VERSION-win64…)")
        if len(versions) > 1:
            raise NotARelease(f"{folder} holds files of versions {', '.join(sorted(versions))}")
        self.version = versions.pop()
        self.codenames = self._codenames()

    def _codenames(self):
        """The apt distribution each .deb is in, from the Filename lines of its Packages."""
        found = {}
        for packages in sorted(self.folder.glob("apt/dists/*/main/binary-*/Packages")):
            codename = packages.parts[-4]
            for line in packages.read_text(encoding="utf-8").splitlines():
                if line.startswith("Filename:"):
                    found[line.split("/")[-1].strip()] = codename
        return found

    def debian_releases(self):
        """{Debian release number: [(architecture, .deb)]}, both sorted."""
        releases = {}
        for name in self.debs:
            m = DEB.fullmatch(name)
            releases.setdefault(int(m["debian"]), []).append((m["arch"], name))
        return {n: sorted(releases[n]) for n in sorted(releases)}

    def file_item(self, name, what):
        path = self.folder / name
        with open(path, "rb") as f:
            digest = hashlib.file_digest(f, "sha256")
        return (f'<li><a href="{href(name)}">{e(name)}</a> — {e(what)}, '
                f'{size_text(path.stat().st_size)}<br>'
                f'SHA-256: <code class="sum">{digest.hexdigest()}</code></li>')

    def file_list(self, items):
        return '<ul class="files">\n' + "\n".join(
            self.file_item(name, what) for name, what in items) + "\n</ul>"

    @staticmethod
    def record_list(items):
        """Files that each build dates, so that no rebuild gives their bytes: no sum."""
        return '<ul class="files">\n' + "\n".join(
            f'<li><a href="{href(name)}">{e(name)}</a> — {e(what)}</li>'
            for name, what in items) + "\n</ul>"

    def keys(self):
        """[(fingerprint, [user ids])] of the keys in the keyring file."""
        return self.keys_in(self.folder / KEYRING) if self.keyring else []

    @staticmethod
    def keys_in(keyring):
        """[(fingerprint, [user ids])] of the keys in the exported keyring `keyring`."""
        with tempfile.TemporaryDirectory() as home:
            try:
                out = subprocess.run(
                    ["gpg", "--batch", "--no-options", "--homedir", home, "--with-colons",
                     "--show-keys", str(keyring)],
                    check=True, capture_output=True).stdout
            except (OSError, subprocess.CalledProcessError) as error:
                raise NotARelease(f"gpg cannot read {keyring.name}: {error}") from error
        keys = []
        want_fingerprint = False
        for line in out.decode("utf-8", "replace").splitlines():
            fields = line.split(":")
            if fields[0] == "pub":
                keys.append(["", []])
                want_fingerprint = True
            elif fields[0] == "fpr" and want_fingerprint:
                keys[-1][0] = fields[9]
                want_fingerprint = False
            elif fields[0] == "sub":
                want_fingerprint = False
            elif fields[0] == "uid" and keys:
                # gpg writes a colon and other special bytes of a user id as \xHH.
                raw = re.sub(rb"\\x([0-9a-fA-F]{2})", lambda m: bytes([int(m[1], 16)]),
                             fields[9].encode())
                keys[-1][1].append(raw.decode("utf-8", "replace"))
        return keys


def picture(folder, name):
    """Copies docs/NAME.png (and its 2x) into the folder; the <figure> that shows it."""
    small = ROOT / "docs" / f"{name}.png"
    large = ROOT / "docs" / f"{name}-2x.png"
    shutil.copyfile(small, folder / small.name)
    srcset = ""
    if large.exists():
        shutil.copyfile(large, folder / large.name)
        srcset = f' srcset="{href(small.name)} 1x, {href(large.name)} 2x"'
    # A PNG's width and height are the first fields of its IHDR chunk.
    width, height = struct.unpack(">II", small.read_bytes()[16:24])
    caption, alt = SHOTS[name]
    return (f'<figure><img src="{href(small.name)}"{srcset} width="{width}" height="{height}" '
            f'alt="{e(alt)}"><figcaption>{e(caption)}</figcaption></figure>')


def code(*lines, var=None):
    """A block of commands; VAR, where given, is what the user puts in (<var>)."""
    text = "\n".join(e(line) for line in lines)
    if var:
        text = text.replace(var, f"<var>{var}</var>")
    return f"<pre><code>{text}</code></pre>"


def windows_part(release):
    signed = bool(release.signatures)
    items = [(n, "установщик" if n.endswith(".exe") else "переносная версия: распакуйте и "
              "запустите formulon.exe") for n in release.windows]
    out = ['<section id="windows" aria-labelledby="windows-title">',
           '<h2 id="windows-title">Windows</h2>',
           "<p>Для 64-битных Windows 10 и 11. Установщик ставит программу для текущего "
           "пользователя, без прав администратора, с ярлыком в меню «Пуск»; удаляется она в "
           "«Приложения и возможности». Переносной версии установка не нужна: это один "
           "файл, который ничего не записывает.</p>",
           release.file_list(items)]
    if signed:
        out.append("<p>Файлы подписаны Authenticode: издатель виден в свойствах файла, на "
                   "вкладке «Цифровые подписи».</p>")
    else:
        out.append("<p>Файлы не подписаны, поэтому SmartScreen при первом запуске "
                   "предупреждает: нажмите «Подробнее», затем «Выполнить в любом случае».</p>")
    out.append("</section>")
    return out


def debian_part(release, number, debs):
    codename = next((release.codenames[n] for _, n in debs if n in release.codenames), None)
    title = f"Debian {number}" + (f" ({codename})" if codename else "")
    ident = f"debian-{number}"
    items = [(n, f"пакет для {ARCHITECTURES.get(arch, arch)}") for arch, n in debs]
    installs = [f"sudo apt install ./{n}" + (f"   # {arch}" if len(debs) > 1 else "")
                for arch, n in debs]
    out = [f'<section id="{ident}" aria-labelledby="{ident}-title">',
           f'<h2 id="{ident}-title">{e(title)}</h2>',
           "<p>Архитектуру системы называет <code>dpkg --print-architecture</code>. "
           "Пакет ставится вместе со всем, что ему нужно:</p>",
           release.file_list(items),
           code(*installs)]
    if codename:
        out.append(f'<h3 id="{ident}-apt">Из репозитория apt</h3>')
        keyring = f"/etc/apt/keyrings/{KEYRING}"
        if release.keyring:
            lines = [f"deb{kind} [signed-by={keyring}] URL/apt {codename} main"
                     for kind in ("", "-src")]
            out += ["<p>Так программа обновляется вместе с системой: "
                    "<code>apt upgrade</code> ставит и следующие выпуски. Скачайте ключ "
                    f'<a href="{href(KEYRING)}">{KEYRING}</a> и добавьте репозиторий '
                    "(строка <code>deb-src</code> — для <code>apt-get source formulon</code>)."
                    '<span class="url-hint"> <var>URL</var> здесь — адрес, по которому выложена '
                    "эта папка (адрес этой страницы без <code>index.html</code>): открытая с "
                    "диска, страница его знать не может, подставьте его.</span></p>",
                    code(f"sudo install -D -m 644 -t /etc/apt/keyrings {KEYRING}",
                         "printf '%s\\n' \\",
                         *(f'    "{line}"' + (" \\" if i == 0 else " |")
                           for i, line in enumerate(lines)),
                         "    sudo tee /etc/apt/sources.list.d/formulon.list",
                         "sudo apt update && sudo apt install formulon", var="URL")]
        else:
            out.append("<p>Репозиторий этого выпуска не подписан, и apt его не примет: "
                       "поставьте пакет из файла, как выше.</p>")
    out.append("</section>")
    return out


def source_part(release):
    name = release.source[0]
    top = name.removesuffix(".tar.xz")
    out = ['<section id="source" aria-labelledby="source-title">',
           '<h2 id="source-title">Исходный код</h2>',
           release.file_list([(name, "исходный код выпуска")]),
           "<p>В Debian 12 или 13 эти команды ставят недостающее через apt-get, собирают "
           "программу и запускают её:</p>",
           code(f"tar xf {name}", f"cd {top}", "bash scripts/run.sh")]
    if release.source_package:
        out += ['<h3 id="source-debian">Пакет исходного кода Debian</h3>',
                "<p>Из него собраны пакеты для Debian. Его исходный архив — тот же "
                f"{e(name)}, под именем, которое ему даёт Debian; в репозитории apt лежат все "
                "три файла. С его строкой <code>deb-src</code> (выше) apt скачивает и собирает "
                "пакет сам:</p>",
                release.file_list([(n, "описание пакета" if n.endswith(".dsc")
                                    else "каталог debian/") for n in release.source_package]),
                code("apt-get source formulon", "sudo apt-get build-dep formulon",
                     f"cd {top} && dpkg-buildpackage -us -uc")]
    out.append("</section>")
    return out


def check_part(release):
    out = ['<section id="check" aria-labelledby="check-title">',
           '<h2 id="check-title">Проверка загрузки</h2>',
           f'<p>В <a href="{href("SHA256SUMS")}">SHA256SUMS</a> записаны SHA-256 всех файлов '
           "выпуска, этой страницы тоже.</p>"]
    keys = release.keys()
    if keys:
        out.append(f'<p>Он подписан ключом OpenPGP (подпись — <a href="{href("SHA256SUMS.asc")}">'
                   f"SHA256SUMS.asc</a>), тем же, что подписывает репозиторий apt; открытый ключ "
                   f'— <a href="{href(KEYRING)}">{KEYRING}</a>:</p>')
        out.append('<ul class="keys">')
        for fingerprint, uids in keys:
            groups = " ".join(fingerprint[i:i + 4] for i in range(0, len(fingerprint), 4))
            who = "".join(f"<br>{e(uid)}" for uid in uids)
            out.append(f'<li>отпечаток <code class="sum">{e(groups)}</code>{who}</li>')
        out.append("</ul>")
    else:
        out.append("<p>Этот выпуск не подписан: SHA256SUMS показывает, что файл скачался "
                   "целым, но не кто его выпустил.</p>")
    out += ['<h3 id="check-linux">В Linux</h3>', "<p>В папке со скачанными файлами:</p>"]
    lines = []
    if keys:
        lines += [f"gpg --import {KEYRING}",
                  "gpg --verify SHA256SUMS.asc SHA256SUMS        # «Good signature from …»"]
    lines.append("sha256sum --check --ignore-missing SHA256SUMS # «…: OK»")
    out.append(code(*lines))
    if release.windows:
        windows = release.windows[0]
        out += ['<h3 id="check-windows">В Windows</h3>',
                "<p>В PowerShell или cmd.exe посчитайте SHA-256 и сравните с тем, что на этой "
                "странице и в SHA256SUMS:</p>",
                code(f"Get-FileHash .\\{windows} -Algorithm SHA256",
                     f"certutil -hashfile {windows} SHA256")]
    if release.windows and release.signatures:
        out += ["<p>Подпись Authenticode показывает PowerShell:</p>",
                code(f"Get-AuthenticodeSignature .\\{windows} | Format-List"),
                "<p>Подписи Authenticode отдельными файлами (PKCS#7), для сверки с пересобранными "
                "файлами:</p>",
                release.file_list([(f"{SIGNATURES}/{n}", f"подпись {n.removesuffix('.p7')}")
                                   for n in release.signatures])]
    if release.buildinfo:
        out += ['<h3 id="check-build">Из чего собрано</h3>',
                "<p>Каждый файл собран в чистой системе Debian; какие пакеты в ней были, "
                "записано здесь (пересборка даёт те же файлы, но свой .buildinfo: в нём "
                "записано и время сборки):</p>",
                release.record_list([(n, "пакеты сборки") for n in release.buildinfo])]
    out.append("</section>")
    return out


def notes_part(release):
    # Imported here, so that --help answers where python3-markdown is not installed.
    import markdown
    text = (release.folder / "RELEASE-NOTES.md").read_text(encoding="utf-8")
    md = markdown.Markdown(extensions=["toc"], extension_configs={"toc": {"baselevel": 3}})
    # The notes are text with code spans and lists: any HTML in them is shown, never taken as
    # markup, and the stars of a formula (S=(2*x+y)*(x-y)) are no emphasis.
    md.preprocessors.deregister("html_block")
    md.inlinePatterns.deregister("html")
    md.inlinePatterns.deregister("em_strong")
    md.inlinePatterns.deregister("em_strong2")
    return ['<section id="notes" aria-labelledby="notes-title">',
            '<h2 id="notes-title">Примечания к выпуску</h2>',
            f'<p>Они же в <a href="{href("RELEASE-NOTES.md")}">RELEASE-NOTES.md</a>.</p>',
            '<div class="notes" lang="en">', md.convert(text), "</div>", "</section>"]


STYLE = """
:root { color-scheme: light; }
body { margin: 0; background: #fff; color: #1b1b1b; font: 1rem/1.5 sans-serif; }
main { max-width: 54rem; margin: 0 auto; padding: 1rem 1.25rem 3rem; }
h1 { font-size: 1.9rem; line-height: 1.2; margin: 1rem 0 .5rem; }
h2 { font-size: 1.45rem; margin: 2.5rem 0 .5rem; padding-top: .75rem;
     border-top: 1px solid #c8c8c8; }
h3 { font-size: 1.15rem; margin: 1.5rem 0 .25rem; }
/* Room for the focus outline when Tab scrolls a link into view. */
a { color: #0b4a99; scroll-margin: 1.5rem; }
a:hover { color: #06284f; }
a:focus-visible { outline: 3px solid #1b1b1b; outline-offset: 2px; border-radius: 2px; }
nav ul { display: flex; flex-wrap: wrap; gap: .25rem 1.25rem; padding: 0; list-style: none; }
.shots { display: flex; flex-wrap: wrap; gap: 1rem 2rem; }
figure { margin: .5rem 0; }
figure img { max-width: 100%; height: auto; border: 1px solid #c8c8c8; }
figcaption { color: #4a4a4a; font-size: .9rem; }
.files { padding-left: 1.25rem; }
.files li { margin: .5rem 0; }
code { font-family: monospace; font-size: .9em; }
pre code { font-size: inherit; }
code.sum { overflow-wrap: anywhere; color: #3d3d3d; }
pre { font-size: .9rem; background: #f2f2f2; border: 1px solid #d6d6d6; padding: .6rem .8rem;
      white-space: pre-wrap; overflow-wrap: anywhere; }
var { font-style: italic; font-weight: bold; color: #8a2c00; }
.notes { border-left: 4px solid #d6d6d6; padding-left: 1rem; }
"""


# Served over http(s), the page knows the address of its folder and writes it in for URL in the
# apt lines, so that they are ready to paste; opened from disk, it leaves the word and the
# sentence that says what to put there. It loads nothing.
FILL_URL = """
if (location.protocol === "http:" || location.protocol === "https:") {
  const folder = new URL(".", location.href).href.replace(/\\/$/, "");
  for (const word of document.querySelectorAll("pre var")) {
    if (word.textContent === "URL") word.replaceWith(folder);
  }
  for (const hint of document.querySelectorAll(".url-hint")) hint.remove();
}
"""


def page(release):
    folder = release.folder
    v = e(release.version)
    parts = []
    if release.windows:
        parts.append(("windows", "Windows", windows_part(release)))
    for number, debs in release.debian_releases().items():
        parts.append((f"debian-{number}", f"Debian {number}", debian_part(release, number, debs)))
    if release.source:
        parts.append(("source", "Исходный код", source_part(release)))
    parts.append(("check", "Проверка загрузки", check_part(release)))
    if release.notes:
        parts.append(("notes", "Примечания к выпуску", notes_part(release)))
    nav = "\n".join(f'<li><a href="#{ident}">{e(title)}</a></li>' for ident, title, _ in parts)
    lines = ["<!DOCTYPE html>", '<html lang="ru">', "<head>", '<meta charset="utf-8">',
             '<meta name="viewport" content="width=device-width, initial-scale=1">',
             # An icon of its own, so that no browser asks the host for /favicon.ico.
             '<link rel="icon" href="data:,">',
             f"<title>Формулон №1 {v} — скачать</title>",
             f"<style>{STYLE}</style>", "</head>", "<body>", "<main>",
             f"<h1>Формулон №1 {v}</h1>",
             "<p>Маленький калькулятор: в окне формула S=(2*x+y)*(x-y); введите x и y, нажмите "
             "«Подсчитать», и рядом с «S=» появится S, посчитанное в 16-битной арифметике с "
             "проверкой переполнения на каждом шаге.</p>",
             '<div class="shots">', picture(folder, "screenshot"),
             *([picture(folder, "screenshot-windows")] if release.windows else []), "</div>",
             '<nav aria-label="Разделы">', "<ul>", nav, "</ul>", "</nav>"]
    for _, _, part in parts:
        lines += part
    lines += ["</main>", f"<script>{FILL_URL}</script>", "</body>", "</html>", ""]
    return "\n".join(lines)


def changelog(field):
    return subprocess.run(["dpkg-parsechangelog", "-l", str(ROOT / "debian/changelog"),
                           "-S", field], check=True, capture_output=True, text=True).stdout


def tarball_commit(release):
    """The commit git archive wrote into the source tarball, or nothing."""
    if not release.source:
        return ""
    unpacked = subprocess.run(["xz", "-dc", str(release.folder / release.source[0])],
                              check=True, capture_output=True).stdout
    found = subprocess.run(["git", "get-tar-commit-id"], input=unpacked, capture_output=True,
                           cwd=release.folder)
    return found.stdout.decode().strip() if found.returncode == 0 else ""


def file_notes(release):
    """What each file of the release is, in the notes' words, in the notes' order."""
    names = (release.source + release.source_package + release.debs
             + [n for n in release.windows if n.endswith(".zip")]
             + [n for n in release.windows if n.endswith("-setup.exe")]
             + release.buildinfo
             + [f"{SIGNATURES}/{n}" for n in release.signatures if n.endswith(".p7")])
    for name in names:
        if name.endswith(".tar.xz"):
            what = "the source"
        elif name.endswith(".deb"):
            m = DEB.fullmatch(name)
            codename = release.codenames.get(name) or f"{m['debian']}"
            what = f"the package for Debian {codename}, {m['arch']}"
        elif name.endswith(".zip"):
            what = "Windows, portable"
        elif name.endswith("-setup.exe"):
            what = "Windows, the installer"
        elif name.endswith(".dsc"):
            what = "the Debian source package, whose orig tarball is the source above"
        elif name.endswith(".debian.tar.xz"):
            what = "the Debian source package's debian/ folder"
        elif name.endswith(".buildinfo"):
            # Debian's are dated by their build: no rebuild gives their size.
            yield f"- `{name}`: what one build was made with: every package and its version"
            continue
        else:
            what = f"the Authenticode signature of {name.split('/')[-1][:-len('.p7')]}, apart"
        yield f"- `{name}` ({(release.folder / name).stat().st_size} bytes): {what}"


def notes(release, epoch, windows_qt):
    """RELEASE-NOTES.md: the changelog's newest entry and what the files are."""
    commit = tarball_commit(release)
    day = time.strftime("%Y-%m-%d", time.gmtime(epoch))
    changes = [re.sub(r"^ {0,2}", "", line) for line in changelog("Changes").splitlines()[3:]]
    keys = release.keys()
    lines = [f"# Формулон №1 {release.version}", "",
             f"Released {day}{f', from commit {commit}' if commit else ''}, built with "
             f"SOURCE_DATE_EPOCH={epoch}.", "", *changes, "", "## Files", "",
             *file_notes(release), ""]
    if windows_qt:
        lines.append(f"The Windows files carry Qt {windows_qt.split('+')[0]} (Debian's qt6-base "
                     f"{windows_qt}), linked in.")
    if (release.folder / SIGNATURES).is_dir():
        lines.append("formulon.exe, its uninstaller and the installer are signed with "
                     "Authenticode; their signatures are in windows-signatures/.")
    else:
        lines.append("The Windows files are not signed: no code-signing certificate was given.")
    if keys:
        lines.append(f"SHA256SUMS and the apt repository are signed by the key {keys[0][0]}, "
                     f"in {KEYRING}.")
    else:
        lines.append("Neither SHA256SUMS nor the apt repository is signed: no key was given.")
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) == 1 and argv[0] in ("-h", "--help"):
        usage(0)
    try:
        if len(argv) == 2 and argv[0] == "--fingerprint":
            keys = Release.keys_in(Path(argv[1]))
            if not keys:
                raise NotARelease(f"{argv[1]} holds no public key gpg can read")
            print(keys[0][0])
            return 0
        if len(argv) in (3, 4) and argv[0] == "--notes" and argv[2].isdigit():
            folder, epoch = Path(argv[1]), int(argv[2])
            windows_qt = argv[3] if len(argv) == 4 else ""
        elif len(argv) == 1 and not argv[0].startswith("-"):
            folder, epoch = Path(argv[0]), None
        else:
            usage(2)
        if not folder.is_dir():
            raise NotARelease(f"{folder} is not a folder")
        release = Release(folder)
        if epoch is None:
            (folder / "index.html").write_text(page(release), encoding="utf-8")
        else:
            (folder / "RELEASE-NOTES.md").write_text(notes(release, epoch, windows_qt),
                                                     encoding="utf-8")
    except (NotARelease, OSError, UnicodeDecodeError, subprocess.CalledProcessError) as error:
        print(f"release_page: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""Checks what the build installs, from outside the build.

  layout    `cmake --install` into a scratch prefix (and under DESTDIR): every
            file and link in its place and nothing else, the SONAME and the
            run paths, krynt.pc, the manual page against `krynt --help`, the
            tool running from the installed tree alone.
  consumer  a small C program built against the installed tree through
            pkg-config and through find_package(krynt), run on a certificate
            the openssl CLI makes.
  packages  cpack on this build tree: the Debian packages and their -dbgsym
            packages, their files, links and control fields and files,
            lintian clean (errors and warnings) in its default profile, the
            binaries hardened, stripped and without .comment sections, then
            unpacked with dpkg -x into a scratch root and the tool run there.
  symbols   the check of the symbols file after each link of the library:
            a symbol the file lists that the library lost fails it, a new one
            is reported and packaged with the current version.

Everything is written under --scratch, which is emptied first; nothing on
the system is touched.
"""
import argparse
import filecmp
import os
import re
import shutil
import subprocess
import sys


class Checks:
    """Collects every failed expectation, so one run shows them all."""

    def __init__(self):
        self.failures = []

    def expect(self, cond, message):
        if not cond:
            self.failures.append(message)
        return cond

    def finish(self, what):
        if self.failures:
            print(f"{what}: {len(self.failures)} failure(s)")
            for f in self.failures:
                print("  FAIL:", f)
            return 1
        print(f"{what}: ok")
        return 0


def clean_env(**extra):
    """The environment of a user who has set nothing for this library."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("LD_LIBRARY_PATH", "PKG_CONFIG_PATH", "PKG_CONFIG_LIBDIR", "CMAKE_PREFIX_PATH",
                        "DESTDIR", "CFLAGS", "LDFLAGS", "CPATH", "LIBRARY_PATH")}
    env.update(extra)
    return env


def run(cmd, env=None, cwd=None):
    """Runs a command and returns its standard output; a failure stops the test."""
    p = subprocess.run(cmd, env=env if env is not None else clean_env(), cwd=cwd,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if p.returncode != 0:
        sys.exit(f"command failed ({p.returncode}): {' '.join(cmd)}\n{p.stdout}\n{p.stderr}")
    return p.stdout


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


# ---- what belongs where ---------------------------------------------------

def expected_components(a):
    """Each install component's files (kind 'f') and links ('l', target),
    relative to the prefix."""
    lib, inc, share = a.libdir, a.includedir, a.datadir
    so = f"libkrynt.so.{a.version}"
    major = a.version.split(".")[0]
    config = (a.config or "noconfig").lower()
    headers = sorted(h for h in os.listdir(os.path.join(a.source, "inc")) if h.endswith(".h"))
    runtime = {
        f"{lib}/{so}": ("f", None),
        f"{lib}/libkrynt.so.{major}": ("l", so),
        f"{lib}/krynt/libvxs2.so": ("f", None),
    }
    dev = {
        f"{lib}/libkrynt.so": ("l", f"libkrynt.so.{major}"),
        f"{lib}/pkgconfig/krynt.pc": ("f", None),
        f"{lib}/cmake/krynt/kryntConfig.cmake": ("f", None),
        f"{lib}/cmake/krynt/kryntConfigVersion.cmake": ("f", None),
        f"{lib}/cmake/krynt/kryntTargets.cmake": ("f", None),
        f"{lib}/cmake/krynt/kryntTargets-{config}.cmake": ("f", None),
    }
    dev.update({f"{inc}/{h}": ("f", None) for h in headers})
    java = {}
    if a.jar == "yes":
        java[f"{share}/java/krynt-{a.version}.jar"] = ("f", None)
        java[f"{share}/java/krynt.jar"] = ("l", f"krynt-{a.version}.jar")
        java[f"{lib}/jni/libkrynt.so"] = ("l", f"../libkrynt.so.{major}")
        if a.javadoc == "yes":
            java[f"{share}/maven-repo/org/krynt/krynt/{a.version}/krynt-{a.version}-javadoc.jar"] = ("f", None)
    tools = {
        f"{a.bindir}/krynt": ("f", None),
        f"{a.mandir}/man1/krynt.1": ("f", None),
    }
    components = {"runtime": runtime, "dev": dev, "tools": tools}
    if java:
        components["java"] = java
    return components, headers


def tree(root):
    """Files and links under root, relative, as expected_components gives them."""
    found = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in filenames + [d for d in dirnames if os.path.islink(os.path.join(dirpath, d))]:
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, root)
            found[rel] = ("l", os.readlink(full)) if os.path.islink(full) else ("f", None)
    return found


def compare_tree(c, what, found, expected):
    for path in sorted(set(expected) - set(found)):
        c.expect(False, f"{what}: missing {path}")
    for path in sorted(set(found) - set(expected)):
        c.expect(False, f"{what}: not expected {path}")
    for path in sorted(set(found) & set(expected)):
        c.expect(found[path] == expected[path],
                 f"{what}: {path} is {found[path]}, expected {expected[path]}")


# ---- ELF and loader ---------------------------------------------------------

def dynamic(path):
    """SONAME, NEEDED and RUNPATH/RPATH of an ELF file."""
    out = run(["readelf", "-d", path])
    info = {"SONAME": None, "NEEDED": [], "RUNPATH": None, "RPATH": None}
    for kind, value in re.findall(r"\((SONAME|NEEDED|RUNPATH|RPATH)\)\s+[^\[]*\[([^\]]*)\]", out):
        if kind == "NEEDED":
            info["NEEDED"].append(value)
        else:
            info[kind] = value
    return info


def resolved(path, env):
    """What the loader maps for each needed library: name -> path."""
    out = run(["ldd", path], env=env)
    return dict(re.findall(r"^\s*(\S+) => (not found|\S+)", out, re.M))


def check_own_libraries_from(c, what, binary, libdir, env):
    """Every library of this project that binary needs comes from libdir."""
    libs = resolved(binary, env)
    own = {k: v for k, v in libs.items() if k.startswith(("libkrynt", "libvxs2"))}
    c.expect(own, f"{what}: ldd shows none of the project's libraries: {libs}")
    for name, where in own.items():
        # The provider lives in the library's private folder.
        home = os.path.join(libdir, "krynt") if name.startswith("libvxs2") else libdir
        c.expect(os.path.dirname(os.path.realpath(where)) == os.path.realpath(home),
                 f"{what}: {name} resolves to {where}, not from {home}")


def check_elf(c, a, prefix):
    """SONAMEs, and run paths that find the provider under any prefix and
    never name the build tree."""
    lib = os.path.join(prefix, a.libdir)
    major = a.version.split(".")[0]
    k = dynamic(os.path.join(lib, f"libkrynt.so.{a.version}"))
    c.expect(k["SONAME"] == f"libkrynt.so.{major}", f"libkrynt SONAME is {k['SONAME']}")
    c.expect("libvxs2.so" in k["NEEDED"], f"libkrynt does not need libvxs2.so: {k['NEEDED']}")
    c.expect(k["RUNPATH"] == "$ORIGIN/krynt", f"libkrynt RUNPATH is {k['RUNPATH']}, expected $ORIGIN/krynt")
    v = dynamic(os.path.join(lib, "krynt", "libvxs2.so"))
    c.expect(v["SONAME"] == "libvxs2.so", f"libvxs2 SONAME is {v['SONAME']}")
    t = dynamic(os.path.join(prefix, a.bindir, "krynt"))
    rel = os.path.relpath(os.path.join("/", a.libdir), os.path.join("/", a.bindir))
    if "libvxs2.so" in t["NEEDED"] or f"libkrynt.so.{major}" in t["NEEDED"]:
        # The library directory, and the provider's private folder in it
        # (needed while the tool links the provider itself).
        entries = (t["RUNPATH"] or "").split(":")
        c.expect(entries[0] == f"$ORIGIN/{rel}" and set(entries) <= {f"$ORIGIN/{rel}", f"$ORIGIN/{rel}/krynt"} and
                 ("libvxs2.so" not in t["NEEDED"] or f"$ORIGIN/{rel}/krynt" in entries),
                 f"krynt RUNPATH is {t['RUNPATH']}, expected $ORIGIN/{rel} (and $ORIGIN/{rel}/krynt for libvxs2.so)")
    trees = [os.path.realpath(a.build), os.path.realpath(a.source)]
    for name, info in (("libkrynt", k), ("libvxs2", v), ("krynt", t)):
        for field in ("RUNPATH", "RPATH"):
            value = info[field] or ""
            # Each entry as a path: a tree at /krynt is not named by $ORIGIN/krynt.
            named = [e for e in value.split(":") if e.startswith("/") and any(
                os.path.realpath(e) == d or os.path.realpath(e).startswith(d + "/") for d in trees)]
            c.expect(not named, f"{name} {field} names the build or source tree: {value}")
    check_own_libraries_from(c, "installed libkrynt", os.path.join(lib, f"libkrynt.so.{major}"), lib, clean_env())


# ---- layout -----------------------------------------------------------------

def man_text(page):
    """The words of a manual page's text lines, requests and escapes removed."""
    words = []
    for line in page.splitlines():
        if line.startswith("."):
            parts = line.split(None, 1)
            if parts[0] in (".B", ".I") and len(parts) > 1:
                words.append(parts[1])
            continue
        words.append(line)
    text = " ".join(words).replace("\\-", "-").replace("\\&", "").replace("\\e", "\\")
    return " ".join(text.split())


def check_man(c, a, prefix):
    page_path = os.path.join(prefix, a.mandir, "man1", "krynt.1")
    with open(page_path) as f:
        page = f.read()
    c.expect(page.startswith(".TH KRYNT 1 "), "krynt.1 does not start with its .TH line")
    p = subprocess.run(["groff", "-man", "-ww", "-z", page_path], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True)
    c.expect(p.returncode == 0 and p.stderr == "", f"groff warns on krynt.1: {p.stderr.strip()}")
    # Every line of the tool's help is in the page.
    help_text = run([os.path.join(prefix, a.bindir, "krynt"), "--help"])
    text = man_text(page)
    lines = [" ".join(l.split()) for l in help_text.splitlines() if l.strip()]
    c.expect(len(lines) > 2, f"krynt --help printed almost nothing: {help_text!r}")
    for line in lines:
        line = re.sub(r"^usage: ", "", line)
        c.expect(line in text, f"krynt.1 lacks the help line: {line}")


def layout(a):
    c = Checks()
    scratch = fresh(a.scratch)
    prefix = os.path.join(scratch, "prefix")
    run([a.cmake, "--install", a.build, "--prefix", prefix])
    components, headers = expected_components(a)
    expected = {}
    for files in components.values():
        expected.update(files)
    compare_tree(c, "installed tree", tree(prefix), expected)

    for h in headers:
        c.expect(filecmp.cmp(os.path.join(a.source, "inc", h), os.path.join(prefix, a.includedir, h), shallow=False),
                 f"installed {h} differs from inc/{h}")
    check_elf(c, a, prefix)

    # pkg-config sees only this prefix's file.
    pc_env = clean_env(PKG_CONFIG_LIBDIR=os.path.join(prefix, a.libdir, "pkgconfig"))
    cflags = run(["pkg-config", "--cflags", "krynt"], env=pc_env).split()
    libs = run(["pkg-config", "--libs", "krynt"], env=pc_env).split()
    modversion = run(["pkg-config", "--modversion", "krynt"], env=pc_env).strip()
    c.expect(cflags == [f"-I{prefix}/{a.includedir}"], f"pkg-config --cflags: {cflags}")
    c.expect(libs == [f"-L{prefix}/{a.libdir}", "-lkrynt"], f"pkg-config --libs: {libs}")
    c.expect(modversion == a.version, f"pkg-config --modversion: {modversion}")

    # The installed tool runs with nothing set: its run path finds the provider.
    tool = os.path.join(prefix, a.bindir, "krynt")
    out = run([tool, "version"])
    c.expect(a.version in out, f"installed krynt version printed: {out!r}")
    check_own_libraries_from(c, "installed krynt", tool, os.path.join(prefix, a.libdir), clean_env())
    check_man(c, a, prefix)

    # find_package(krynt X) accepts the same major version only, at or below ours.
    version_file = os.path.join(prefix, a.libdir, "cmake", "krynt", "kryntConfigVersion.cmake")
    major, minor = (int(x) for x in a.version.split(".")[:2])
    for wanted, compatible in ((f"{major}", True), (f"{major}.0", True), (a.version, True),
                               (f"{major}.{minor + 1}", False), (f"{major + 1}", False), (f"{major - 1}.9", False)):
        script = os.path.join(scratch, "find_version.cmake")
        with open(script, "w") as f:
            f.write(f'set(PACKAGE_FIND_VERSION "{wanted}")\n'
                    f'string(REPLACE "." ";" parts "{wanted}.0.0")\n'
                    'list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)\n'
                    'list(GET parts 1 PACKAGE_FIND_VERSION_MINOR)\n'
                    'list(GET parts 2 PACKAGE_FIND_VERSION_PATCH)\n'
                    f'include("{version_file}")\n'
                    'message("compatible=${PACKAGE_VERSION_COMPATIBLE}")\n')
        p = subprocess.run([a.cmake, "-P", script], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        said = re.search(r"compatible=(\S*)", p.stdout)
        got = said is not None and said.group(1).upper() in ("TRUE", "1", "ON")
        c.expect(got == compatible, f"find_package(krynt {wanted}): compatible={said.group(1) if said else p.stdout}")

    # Under DESTDIR, as packagers install: the files land below it, and
    # krynt.pc names the real prefix, not the staging folder.
    staged = os.path.join(scratch, "staged")
    run([a.cmake, "--install", a.build, "--prefix", "/opt/krynt"], env=clean_env(DESTDIR=staged))
    compare_tree(c, "DESTDIR tree", tree(staged), {os.path.join("opt/krynt", k): v for k, v in expected.items()})
    pc = os.path.join(staged, "opt/krynt", a.libdir, "pkgconfig", "krynt.pc")
    if os.path.exists(pc):
        with open(pc) as f:
            first = f.readline().strip()
        c.expect(first == "prefix=/opt/krynt", f"krynt.pc under DESTDIR starts with {first!r}")
    return c.finish("layout")


# ---- consumer ---------------------------------------------------------------

def check_consumer(c, a, what, program, cert, libdir):
    env = clean_env(LD_LIBRARY_PATH=libdir)
    out = run([program, cert], env=env)
    c.expect(f"version {a.version}" in out, f"{what}: version line missing: {out!r}")
    c.expect("subject O=Krynt Install.CN=consumer" in out, f"{what}: subject line missing: {out!r}")
    check_own_libraries_from(c, what, program, libdir, env)


def consumer(a):
    c = Checks()
    scratch = fresh(a.scratch)
    prefix = os.path.join(scratch, "prefix")
    libdir = os.path.join(prefix, a.libdir)
    run([a.cmake, "--install", a.build, "--prefix", prefix])
    cert = os.path.join(scratch, "cert.der")
    run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", os.path.join(scratch, "key.pem"),
         "-subj", "/O=Krynt Install/CN=consumer", "-days", "1", "-outform", "DER", "-out", cert])
    source = os.path.join(a.source, "tests", "install", "consumer")

    # Through pkg-config, with this prefix's krynt.pc the only one it sees.
    pc_env = clean_env(PKG_CONFIG_LIBDIR=os.path.join(libdir, "pkgconfig"))
    cflags = run(["pkg-config", "--cflags", "krynt"], env=pc_env).split()
    libs = run(["pkg-config", "--libs", "krynt"], env=pc_env).split()
    program = os.path.join(scratch, "consumer_pkgconfig")
    run([a.cc, "-std=c99", "-Wall", "-Wextra", "-Werror", *cflags, os.path.join(source, "consumer.c"),
         "-o", program, *libs])
    check_consumer(c, a, "pkg-config consumer", program, cert, libdir)

    # Through find_package(krynt) in a project of its own.
    build = os.path.join(scratch, "cmake-build")
    run([a.cmake, "-S", source, "-B", build, "-G", a.generator, f"-DCMAKE_C_COMPILER={a.cc}",
         f"-DCMAKE_PREFIX_PATH={prefix}", "-DCMAKE_BUILD_TYPE=Release",
         "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF", "-DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF"])
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        found = re.search(r"^krynt_DIR:PATH=(.*)$", f.read(), re.M)
    c.expect(found and os.path.realpath(found.group(1)) == os.path.realpath(os.path.join(libdir, "cmake", "krynt")),
             f"find_package(krynt) found {found.group(1) if found else None}")
    run([a.cmake, "--build", build])
    check_consumer(c, a, "find_package consumer", os.path.join(build, "consumer"), cert, libdir)
    return c.finish("consumer")


# ---- packages ---------------------------------------------------------------

PACKAGES = {  # component -> package name, section, Multi-Arch: same, has binaries (so a -dbgsym)
    "runtime": ("libkrynt3", "libs", True, True),
    "dev": ("libkrynt-dev", "libdevel", True, False),
    "java": ("libkrynt-java", "java", False, False),
    "tools": ("krynt-tools", "utils", False, True),
}


def deb_contents(deb):
    """Files and links of a package, relative to /, with their owners."""
    found, owners = {}, set()
    for line in run(["dpkg-deb", "-c", deb]).splitlines():
        m = re.match(r"^(\S)\S+\s+(\S+)\s+\d+\s+\S+\s+\S+\s+\./(.*?)(?: -> (.*))?$", line)
        if not m:
            continue
        kind, owner, path, target = m.groups()
        owners.add(owner)
        if kind == "d":
            continue
        found[path] = ("l", target) if kind == "l" else ("f", None)
    return found, owners


def control_fields(deb):
    return dict(re.findall(r"^(\S+): (.*)$", run(["dpkg-deb", "-f", deb]), re.M))


def gunzip_checked(c, what, path):
    """The text of a gzip file made with -9n: no file name, no time stamp."""
    with open(path, "rb") as f:
        data = f.read()
    c.expect(data[:2] == b"\x1f\x8b", f"{what} is not gzip")
    c.expect(len(data) > 10 and not data[3] & 0x08 and data[4:8] == b"\0\0\0\0",
             f"{what} carries a file name or time stamp (not gzip -n)")
    c.expect(len(data) > 10 and data[8] == 2, f"{what} is not compressed with -9")
    import gzip
    return gzip.decompress(data).decode()


def elf_files(root):
    for dirpath, _, filenames in os.walk(root):
        for name in filenames:
            full = os.path.join(dirpath, name)
            if not os.path.islink(full):
                with open(full, "rb") as f:
                    if f.read(4) == b"\x7fELF":
                        yield full


def build_id(path):
    m = re.search(r"Build ID: ([0-9a-f]+)", run(["readelf", "-n", path]))
    return m.group(1) if m else None


def check_binary(c, a, name, path):
    """Stripped, no .comment, hardened as the build asks (relro, bindnow,
    fortified calls, a PIE tool)."""
    sections = run(["readelf", "-S", "-W", path])
    c.expect(".debug_info" not in sections, f"{name} is not stripped")
    c.expect(".comment" not in sections, f"{name} has a .comment section")
    c.expect(".gnu_debuglink" in sections, f"{name} has no debug link to its -dbgsym file")
    dyn = run(["readelf", "-d", "-W", path])
    c.expect(re.search(r"\(FLAGS\)\s+BIND_NOW|\(FLAGS_1\)\s+Flags:.*\bNOW\b", dyn), f"{name} is not linked with -z now")
    c.expect("GNU_RELRO" in run(["readelf", "-l", "-W", path]), f"{name} is not linked with -z relro")
    if os.path.basename(path) != "libvxs2.so" and a.config.lower() != "debug":
        syms = run(["readelf", "--dyn-syms", "-W", path])
        c.expect(re.search(r"\b__\w+_chk\b", syms), f"{name} calls no fortified libc function")
    if os.path.basename(path) == "krynt":
        c.expect(re.search(r"Type:\s+DYN", run(["readelf", "-h", path])), f"{name} is not a PIE")


def lintian_findings(paths):
    """Errors and warnings of lintian's default profile; None if it is missing."""
    if shutil.which("lintian") is None:
        return None
    p = subprocess.run(["lintian", "--allow-root", *paths], env=clean_env(), stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True)
    return [l for l in p.stdout.splitlines() if re.match(r"^[EW]: ", l)]


def packages(a):
    c = Checks()
    scratch = fresh(a.scratch)
    out_dir = os.path.join(scratch, "debs")
    run([a.cpack, "--config", os.path.join(a.build, "CPackConfig.cmake"), "-B", out_dir], cwd=a.build)
    arch = run(["dpkg", "--print-architecture"]).strip()
    deb_version = f"{a.version}-{a.deb_release}"
    components, _ = expected_components(a)
    made = {comp: spec for comp, spec in PACKAGES.items() if comp in components}
    debs = sorted(f for f in os.listdir(out_dir) if f.endswith((".deb", ".ddeb")))
    wanted = sorted([f"{name}_{deb_version}_{arch}.deb" for name, *_ in made.values()] +
                    [f"{name}-dbgsym_{deb_version}_{arch}.ddeb" for name, _, _, dbg in made.values() if dbg])
    c.expect(debs == wanted, f"cpack wrote {debs}, expected {wanted}")

    findings = lintian_findings([os.path.join(out_dir, d) for d in debs])
    if c.expect(findings is not None, "lintian is not installed (scripts/setup.sh installs it)"):
        for line in findings:
            c.expect(False, f"lintian: {line}")

    with open(os.path.join(a.source, "cmake", "debian", "copyright")) as f:
        copyright_text = f.read()
    with open(os.path.join(a.source, "cmake", "debian", "changelog")) as f:
        changelog_text = f.read()
    root = os.path.join(scratch, "root")
    own = f"libkrynt3 (= {deb_version})"
    for component, (name, section, same, has_binaries) in made.items():
        deb = os.path.join(out_dir, f"{name}_{deb_version}_{arch}.deb")
        if not os.path.exists(deb):
            continue
        fields = control_fields(deb)
        for field, value in (("Package", name), ("Version", deb_version), ("Architecture", arch),
                             ("Section", section), ("Priority", "optional"),
                             ("Multi-Arch", "same" if same else None)):
            c.expect(fields.get(field) == value, f"{name}: {field} is {fields.get(field)!r}, expected {value!r}")
        c.expect(fields.get("Maintainer"), f"{name}: no Maintainer")
        c.expect(fields.get("Description"), f"{name}: no Description")
        depends = [d.strip() for d in fields.get("Depends", "").split(",") if d.strip()]
        if component == "runtime":
            # dpkg-shlibdeps found what the libraries link.
            c.expect(any(d.startswith("libc6") for d in depends) and any(d.startswith("libssl3") for d in depends),
                     f"{name}: Depends lacks libc6 or libssl3: {depends}")
            c.expect(not any(d.startswith("libkrynt") for d in depends), f"{name}: depends on itself: {depends}")
            # The LDAP client library is loaded on first use: not linked, so
            # dpkg-shlibdeps does not see it, and the package names it.
            if a.ldap_depends:
                c.expect(a.ldap_depends in depends, f"{name}: Depends lacks {a.ldap_depends}: {depends}")
        elif component in ("dev", "java"):
            c.expect(depends == [own], f"{name}: Depends is {depends}, expected [{own}]")
        else:
            # The demo runs the openssl command.
            c.expect(own in depends and "openssl" in depends, f"{name}: Depends lacks {own} or openssl: {depends}")

        found, owners = deb_contents(deb)
        c.expect(owners == {"root/root"}, f"{name}: files owned by {owners}")
        expected = {}
        for k, v in components[component].items():
            if k.startswith(a.mandir + "/"):
                k += ".gz"
            expected[os.path.join("usr", k)] = v
        expected[f"usr/share/doc/{name}/copyright"] = ("f", None)
        expected[f"usr/share/doc/{name}/changelog.Debian.gz"] = ("f", None)
        compare_tree(c, name, found, expected)

        unpacked = os.path.join(scratch, "unpacked", name)
        os.makedirs(unpacked)
        run(["dpkg-deb", "-x", deb, unpacked])
        run(["dpkg-deb", "-x", deb, root])
        doc = os.path.join(unpacked, "usr/share/doc", name)
        if os.path.exists(os.path.join(doc, "copyright")):
            with open(os.path.join(doc, "copyright")) as f:
                c.expect(f.read() == copyright_text, f"{name}: copyright differs from cmake/debian/copyright")
        if os.path.exists(os.path.join(doc, "changelog.Debian.gz")):
            text = gunzip_checked(c, f"{name} changelog.Debian.gz", os.path.join(doc, "changelog.Debian.gz"))
            c.expect(text == changelog_text, f"{name}: changelog differs from cmake/debian/changelog")
            c.expect(text.startswith(f"krynt ({deb_version}) "), f"{name}: changelog's top entry is not {deb_version}")
        page = os.path.join(unpacked, "usr", a.mandir, "man1", "krynt.1.gz")
        if os.path.exists(page):
            with open(os.path.join(a.build, "tools", "krynt.1")) as f:
                c.expect(gunzip_checked(c, "krynt.1.gz", page) == f.read(), "packaged krynt.1.gz differs from krynt.1")

        # No maintainer script runs ldconfig: the runtime package's trigger does.
        control = os.path.join(scratch, "control", name)
        os.makedirs(os.path.dirname(control), exist_ok=True)
        run(["dpkg-deb", "-e", deb, control])
        for script in ("preinst", "postinst", "prerm", "postrm"):
            path = os.path.join(control, script)
            c.expect(not os.path.exists(path) or "ldconfig" not in open(path).read(),
                     f"{name}: {script} runs ldconfig")

        # Each binary is stripped and hardened, its debugging information in
        # the -dbgsym package under its build ID.
        binaries = list(elf_files(unpacked))
        c.expect(bool(binaries) == has_binaries, f"{name}: binaries {binaries}")
        if has_binaries:
            dbg = os.path.join(out_dir, f"{name}-dbgsym_{deb_version}_{arch}.ddeb")
            if not os.path.exists(dbg):
                continue
            dfields = control_fields(dbg)
            for field, value in (("Package", f"{name}-dbgsym"), ("Version", deb_version), ("Section", "debug"),
                                 ("Depends", f"{name} (= {deb_version})"),
                                 ("Auto-Built-Package", "debug-symbols"),
                                 ("Multi-Arch", "same" if same else None)):
                c.expect(dfields.get(field) == value,
                         f"{name}-dbgsym: {field} is {dfields.get(field)!r}, expected {value!r}")
            dfound, _ = deb_contents(dbg)
            dexpected = {f"usr/share/doc/{name}-dbgsym": ("l", name)}
            dbg_root = os.path.join(scratch, "unpacked", f"{name}-dbgsym")
            os.makedirs(dbg_root)
            run(["dpkg-deb", "-x", dbg, dbg_root])
            for binary in binaries:
                rel = os.path.relpath(binary, unpacked)
                check_binary(c, a, f"{name}: {rel}", binary)
                bid = build_id(binary)
                if not c.expect(bid, f"{name}: {rel} has no build ID"):
                    continue
                debug = f"usr/lib/debug/.build-id/{bid[:2]}/{bid[2:]}.debug"
                dexpected[debug] = ("f", None)
                if os.path.exists(os.path.join(dbg_root, debug)):
                    c.expect(".debug_info" in run(["readelf", "-S", "-W", os.path.join(dbg_root, debug)]),
                             f"{name}-dbgsym: {debug} holds no debugging information")
            compare_tree(c, f"{name}-dbgsym", dfound, dexpected)

    # The runtime package tells dpkg-shlibdeps and ldconfig about the library:
    # shlibs, a symbols file naming every exported symbol, the ldconfig trigger.
    control = os.path.join(scratch, "control", "libkrynt3")
    major = a.version.split(".")[0]
    if os.path.isdir(control):
        shlibs = open(os.path.join(control, "shlibs")).read().strip() if os.path.exists(
            os.path.join(control, "shlibs")) else None
        c.expect(shlibs == f"libkrynt {major} libkrynt3 (>= {deb_version})", f"libkrynt3 shlibs: {shlibs!r}")
        triggers = os.path.join(control, "triggers")
        c.expect(os.path.exists(triggers) and open(triggers).read().split() == ["activate-noawait", "ldconfig"],
                 "libkrynt3 has no ldconfig trigger")
        symbols_path = os.path.join(control, "symbols")
        if c.expect(os.path.exists(symbols_path), "libkrynt3 has no symbols file"):
            lines = open(symbols_path).read().splitlines()
            c.expect(lines[:2] == [f"libkrynt.so.{major} libkrynt3 #MINVER#", "* Build-Depends-Package: libkrynt-dev"],
                     f"libkrynt3 symbols header: {lines[:2]}")
            listed = {m.group(1) for m in (re.match(r"^ (\S+)@Base \S+$", l) for l in lines[2:]) if m}
            c.expect(len(listed) == len(lines) - 2, "libkrynt3 symbols: a line not of the form ' NAME@Base VERSION'")
            lib = os.path.join(scratch, "unpacked", "libkrynt3", "usr", a.libdir, f"libkrynt.so.{a.version}")
            if os.path.exists(lib):
                exported = {l.split()[-1].split("@")[0] for l in run([a.nm, "-D", "--defined-only", lib]).splitlines()
                            if l.strip()}
                c.expect(exported == listed, f"libkrynt3 symbols file and the library differ: "
                         f"not listed {sorted(exported - listed)}, not exported {sorted(listed - exported)}")

    # Unpacked together, the packages work: the tool runs from the root with
    # nothing set, the Java link reaches the library, krynt.pc names /usr.
    usr = os.path.join(root, "usr")
    tool = os.path.join(usr, a.bindir, "krynt")
    if os.path.exists(tool):
        out = run([tool, "version"])
        c.expect(a.version in out, f"packaged krynt version printed: {out!r}")
        check_own_libraries_from(c, "packaged krynt", tool, os.path.join(usr, a.libdir), clean_env())
    jni = os.path.join(usr, a.libdir, "jni", "libkrynt.so")
    if "java" in made:
        c.expect(os.path.realpath(jni) == os.path.join(os.path.realpath(os.path.join(usr, a.libdir)),
                                                       f"libkrynt.so.{a.version}"),
                 f"the JNI link {jni} does not reach the runtime library")
    pc = os.path.join(usr, a.libdir, "pkgconfig", "krynt.pc")
    if os.path.exists(pc):
        with open(pc) as f:
            first = f.readline().strip()
        c.expect(first == "prefix=/usr", f"packaged krynt.pc starts with {first!r}")
    return c.finish("packages")


# ---- symbols ----------------------------------------------------------------

def symbols(a):
    """deb_symbols.cmake on the built library with symbols files that differ
    from it in one way each."""
    c = Checks()
    scratch = fresh(a.scratch)
    lib = os.path.join(a.build, f"libkrynt.so.{a.version.split('.')[0]}")
    script = os.path.join(a.source, "cmake", "deb_symbols.cmake")
    with open(os.path.join(a.source, "cmake", "debian", "libkrynt3.symbols")) as f:
        real = f.read().splitlines()
    header = [l for l in real if not l.startswith(" ")]
    body = [l for l in real if l.startswith(" ")]
    exported = sorted(l.split()[-1].split("@")[0] for l in run([a.nm, "-D", "--defined-only", lib]).splitlines()
                      if l.strip())
    has_java = any(n.startswith("Java_") for n in exported)
    dropped = next(n for n in exported if n.startswith("KRYNT_"))
    cases = [  # name, lines of the file, JAVA, should pass, words the output must hold
        ("the checked-in file", real, "yes" if has_java else "no", True, []),
        ("a listed symbol the library lost", header + body + [" KRYNT_NoSuchCall@Base 3.0.0"],
         "yes" if has_java else "no", False, ["KRYNT_NoSuchCall", "no longer exports"]),
        ("an exported symbol not listed", header + [l for l in body if f" {dropped}@" not in l],
         "yes" if has_java else "no", True, [f"{dropped}@Base 9.9.9"]),
        ("a Java native in a build without Java", header + body + [" Java_org_krynt_None_x@Base 3.1.0"],
         "no", True, []),
        ("a Java native lost in a build with Java", header + body + [" Java_org_krynt_None_x@Base 3.1.0"],
         "yes", False, ["Java_org_krynt_None_x"]),
        ("a malformed line", header + ["KRYNT_NoIndent 3.1.0"] + body, "yes", False, ["KRYNT_NoIndent"]),
    ]
    for i, (what, lines, java, ok, words) in enumerate(cases):
        given = os.path.join(scratch, f"case{i}.symbols")
        out = os.path.join(scratch, f"case{i}.out")
        with open(given, "w") as f:
            f.write("\n".join(lines) + "\n")
        p = subprocess.run([a.cmake, f"-DNM={a.nm}", f"-DLIB={lib}", f"-DSYMBOLS={given}", f"-DOUT={out}",
                            "-DVERSION=9.9.9", f"-DJAVA={java}", "-P", script],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        c.expect((p.returncode == 0) == ok, f"{what}: exit {p.returncode}, expected {'success' if ok else 'failure'}"
                 f"\n{p.stdout}")
        for w in words:
            c.expect(w in p.stdout, f"{what}: the output does not name {w!r}:\n{p.stdout}")
        if ok and os.path.exists(out):
            written = open(out).read().splitlines()
            names = [l.split()[0].split("@")[0] for l in written if l.startswith(" ")]
            c.expect(written[:len(header)] == header, f"{what}: header {written[:len(header)]}")
            c.expect(names == exported, f"{what}: the written file does not list exactly the exported symbols")
            if what == "the checked-in file" and has_java:
                # Sorted as the written file is; exports added since are
                # reported by the build, not failed here.
                c.expect([l for l in written if l in set(body)] == body,
                         "the checked-in symbols file is not in the written (sorted) order")
    return c.finish("symbols")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("part", choices=("layout", "consumer", "packages", "symbols"))
    p.add_argument("--scratch", required=True)
    p.add_argument("--build", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--cmake", required=True)
    p.add_argument("--cpack", required=True)
    p.add_argument("--cc", required=True)
    p.add_argument("--generator", required=True)
    p.add_argument("--config", default="")
    p.add_argument("--bindir", default="bin")
    p.add_argument("--libdir", default="lib")
    p.add_argument("--includedir", default="include")
    p.add_argument("--datadir", default="share")
    p.add_argument("--mandir", default="share/man")
    p.add_argument("--version", required=True)
    p.add_argument("--jar", choices=("yes", "no"), required=True)
    p.add_argument("--javadoc", choices=("yes", "no"), default="no")
    p.add_argument("--deb-release", default="1")
    p.add_argument("--nm", default="nm")
    p.add_argument("--ldap-depends", default="",
                   help="the dependency on the LDAP client library's package (loaded on first use, not linked)")
    a = p.parse_args()
    return {"layout": layout, "consumer": consumer, "packages": packages, "symbols": symbols}[a.part](a)


if __name__ == "__main__":
    sys.exit(main())

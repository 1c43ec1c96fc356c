#!/usr/bin/env python3
"""The local release service of the manager's Wine tests (a test tool,
never installed).

HTTPS on 127.0.0.1 with Python's standard library, answering as
localhost:PORT on four ports: the API host, the downloads host, a host
whose certificate names another host, and one whose certificate comes from
a CA that nobody trusts. The certificates are made per start with openssl
(CA1 is the one the test adds to its Wine prefix, CA2 is never trusted);
manifests are signed at request time with an Ed25519 key made per start.

    release_service.py --state DIR

DIR/service.json (written once every port listens): the ports, the CA to
trust (DER), the manifest key (PEM), its key id and the audience.
DIR/scenario.json (written by the test, read at every request): what the
release, its documents and media are, and which answers are malformed.
DIR/requests.log: one JSON line per request received.

Scenario (every member optional):
  apiHost, downloadsHost   the hosts that URLs name ("localhost:PORT")
  release: {version, buildRevision, fileId, status, notes: {locale: text},
            content: null | {contentId, revision, defaultLocale, locales,
                             link}}
  media: [{id, kind: image|video, size, seed, poster: true}] or, in place
         of size and seed, {file} with the medium's real bytes; width,
         height and (videos) durationMs as the document gives them
  faults: {target: fault}   target: "releases", "document:<locale>", a
                            media id, "bench"
  releasesBody: text        a raw answer of the releases endpoint
  installer: {file} | {size, seed}  the installer the release names, served
                            at its download URL (target "installer");
                            without it the release names a fixed digest
                            and size that nothing serves
A fault: status (with location), contentType (null: none),
contentTypeTwice, contentEncoding, contentLength (text; null: none),
contentLengthTwice [a, b], byte7F (in the type), body: short|long|digest, chunked,
cutChunked, headerStallMs, stallAfter with stallMs, rate (bytes/s).
"""

import argparse
import base64
import hashlib
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time

KEY_ID = "rivu-test-key-1"
AUDIENCE = "rivu-desktop-test"
PROFILE = "vennadel-release-content-v1"
WEBSITE = "https://www.qzlab.com.cn/"
INSTALLER_SHA = "e" * 64
INSTALLER_SIZE = 12345678
MAX_STALL_S = 30  # a stall is always bounded, then the connection closes

REASONS = {200: "OK", 206: "Partial Content", 301: "Moved Permanently", 302: "Found", 400: "Bad Request",
           404: "Not Found", 410: "Gone", 500: "Internal Server Error"}


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


class Tls:
    """The run's certificates, made with the openssl command-line tool."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.ca("ca1", "QZ Test Root 1")
        self.ca("ca2", "QZ Untrusted Root 2")
        self.leaf("localhost", "ca1", "localhost")
        self.leaf("wrong", "ca1", "wrong.invalid")
        self.leaf("untrusted", "ca2", "localhost")
        self.openssl("x509", "-in", self.path("ca1.crt"), "-outform", "der", "-out", self.path("ca1.der"))

    def path(self, name):
        return os.path.join(self.folder, name)

    def openssl(self, *args):
        subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def key(self, name):
        self.openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                     "-out", self.path(name + ".key"))

    def ca(self, name, subject):
        self.key(name)
        self.openssl("req", "-x509", "-new", "-key", self.path(name + ".key"), "-out", self.path(name + ".crt"),
                     "-days", "3", "-subj", "/CN=" + subject,
                     "-addext", "basicConstraints=critical,CA:TRUE",
                     "-addext", "keyUsage=critical,keyCertSign,cRLSign")

    def leaf(self, name, ca, dns):
        self.key(name)
        ext = self.path(name + ".ext")
        with open(ext, "w") as f:
            f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                    "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:%s\n" % dns)
        self.openssl("req", "-new", "-key", self.path(name + ".key"), "-out", self.path(name + ".csr"),
                     "-subj", "/CN=" + dns)
        self.openssl("x509", "-req", "-in", self.path(name + ".csr"), "-CA", self.path(ca + ".crt"),
                     "-CAkey", self.path(ca + ".key"), "-CAcreateserial", "-out", self.path(name + ".crt"),
                     "-days", "2", "-extfile", ext)

    def context(self, name):
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.minimum_version = ssl.TLSVersion.TLSv1_2
        ctx.load_cert_chain(self.path(name + ".crt"), self.path(name + ".key"))
        return ctx


class Signer:
    def __init__(self):
        from cryptography.hazmat.primitives import serialization
        from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
        self.key = Ed25519PrivateKey.generate()
        self.pem = self.key.public_key().public_bytes(
            serialization.Encoding.PEM, serialization.PublicFormat.SubjectPublicKeyInfo).decode()

    def compact(self, header, claims):
        signing_input = b64url(json.dumps(header, separators=(",", ":")).encode()) + "." + \
            b64url(json.dumps(claims, separators=(",", ":"), ensure_ascii=False).encode())
        return signing_input + "." + b64url(self.key.sign(signing_input.encode()))


class Content:
    """The release, its documents and its media as one scenario makes them."""

    def __init__(self, scenario, ports):
        self.scenario = scenario
        self.api = scenario.get("apiHost", "localhost:%d" % ports["api"])
        self.downloads = scenario.get("downloadsHost", "localhost:%d" % ports["downloads"])
        self.release = scenario.get("release") or {}
        self.installer = None
        self.installer_sha, self.installer_size = INSTALLER_SHA, INSTALLER_SIZE
        installer = scenario.get("installer")
        if installer and "file" in installer:
            with open(installer["file"], "rb") as f:
                self.installer = f.read()
            self.installer_sha = hashlib.sha256(self.installer).hexdigest()
        elif installer:
            seed, size = installer.get("seed", "installer"), installer["size"]
            self.installer, self.installer_sha = media_bytes(seed, size), media_sha256(seed, size)
        if self.installer is not None:
            self.installer_size = len(self.installer)
        self.media = {}
        for m in scenario.get("media", []):
            if "file" in m:
                with open(m["file"], "rb") as f:
                    data = f.read()
                m = dict(m, size=len(data))
            else:
                data = media_bytes(m.get("seed", m["id"]), m["size"])
            sha = hashlib.sha256(data).hexdigest()
            ext = "webp" if m["kind"] == "image" else "mp4"
            self.media[m["id"]] = dict(m, data=data, sha=sha,
                                       path="/assets/rivu/%s/%s.%s" % (m["id"], sha, ext))

    def version(self):
        return self.release.get("version", "1.3.0")

    def file_id(self):
        return self.release.get("fileId", "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee")

    def file_name(self):
        rev = self.release.get("buildRevision")
        return "QZ-RIVU-%s-Windows-Installer%s.exe" % (self.version(), "" if rev is None else "-r%d" % rev)

    def binding(self):
        b = {"productId": "rivu", "platform": "windows", "architecture": "x64", "version": self.version(),
             "fileId": self.file_id(), "sha256": self.installer_sha, "sizeBytes": self.installer_size}
        if self.release.get("buildRevision") is not None:
            b["buildRevision"] = self.release["buildRevision"]
        return b

    def resource(self, m):
        r = {"id": m["id"], "productId": "rivu", "sha256": m["sha"], "revision": 1, "kind": m["kind"],
             "sizeBytes": m["size"], "width": m.get("width", 1280), "height": m.get("height", 720),
             "mimeType": "image/webp" if m["kind"] == "image" else "video/mp4",
             "url": "https://" + self.downloads + m["path"]}
        if m["kind"] == "video":
            r["video"] = {"codec": "h264", "profile": "high", "level": 40, "pixelFormat": "yuv420p",
                          "colorSpace": "sdr", "audioCodec": None, "durationMs": m.get("durationMs", 12000),
                          "frameRateNumerator": 30, "frameRateDenominator": 1}
        return r

    def document(self, locale):
        content = self.release["content"]
        link = content.get("link", WEBSITE + "help/getting-started")
        images = [m for m in self.media.values() if m["kind"] == "image" and not m.get("poster")]
        posters = [m for m in self.media.values() if m.get("poster")]
        videos = [m for m in self.media.values() if m["kind"] == "video"]
        blocks = [{"type": "heading", "level": 2, "content": [{"text": "新版本" if locale == "zh-CN" else "New"}]},
                  {"type": "paragraph", "content": [{"text": "Read "}, {"text": "the guide", "href": link}]}]
        for m in images:
            blocks.append({"type": "image", "resourceId": m["id"], "alt": "Picture " + m["id"][:8]})
        for v in videos:
            poster = (posters or images)[0]
            blocks.append({"type": "video", "resourceId": v["id"], "posterId": poster["id"], "title": "Tour",
                           "summary": "A short tour."})
        doc = {"schemaVersion": 1, "profile": PROFILE, "contentId": content["contentId"],
               "revision": content.get("revision", 1), "locale": locale, "binding": self.binding(),
               "resources": [self.resource(m) for m in self.media.values()], "blocks": blocks}
        return json.dumps(doc, separators=(",", ":"), ensure_ascii=False).encode()

    def document_path(self, locale, data):
        content = self.release["content"]
        return "/v1/public/release-content/%s/%d/%s/%s.json" % (
            content["contentId"], content.get("revision", 1), locale, hashlib.sha256(data).hexdigest())

    def catalog(self):
        content = self.release.get("content")
        if not content:
            return None
        documents = {}
        for locale in content.get("locales", ["zh-CN", "en"]):
            data = self.document(locale)
            documents[locale] = {"profile": PROFILE, "contentId": content["contentId"],
                                 "revision": content.get("revision", 1), "locale": locale,
                                 "url": "https://" + self.api + self.document_path(locale, data),
                                 "sha256": hashlib.sha256(data).hexdigest(), "sizeBytes": len(data)}
        return {"profile": PROFILE, "defaultLocale": content.get("defaultLocale", "zh-CN"), "documents": documents}

    def windows(self):
        w = {"status": self.release.get("status", "PUBLISHED"), "version": self.version(),
             "fileName": self.file_name(), "fileId": self.file_id(), "sizeBytes": self.installer_size,
             "sha256": self.installer_sha, "publishedAt": "2027-01-02T03:04:05Z",
             "url": "https://%s/releases/rivu/%s/%s" % (self.downloads, self.file_id(), self.file_name()),
             "platform": "windows", "architecture": "x64", "anonymousDownload": True,
             "installer": {"type": "INNO_SETUP", "appId": "{C56548CE-C6DE-4CBB-B0DB-D6E1472AECBE}",
                           "scope": "MACHINE", "requiresElevation": True,
                           "executableRelativePath": "manager\\QZVCAMManager.exe",
                           "upgradeBehavior": "SAME_APP_ID_IN_PLACE"},
             "codeSignature": "NOT_SIGNED",
             "signatureException": {"kind": "HUMAN_APPROVED_UNSIGNED_ARTIFACT", "fileId": self.file_id(),
                                    "sha256": self.installer_sha, "sizeBytes": self.installer_size,
                                    "version": self.version(), "appliesToOtherArtifacts": False,
                                    "approvalEvidence": "Approved for the tests."}}
        if self.release.get("buildRevision") is not None:
            w["buildRevision"] = self.release["buildRevision"]
        notes = self.release.get("notes", {"zh-CN": "修复了若干问题。", "en": "Fixes."})
        if notes:
            w["releaseNotes"] = notes
        catalog = self.catalog()
        if catalog:
            w["releaseContent"] = catalog
        return w

    def releases_answer(self, signer):
        if "releasesBody" in self.scenario:
            return self.scenario["releasesBody"].encode()
        now = int(time.time())
        claims = {"iat": now, "exp": now + 300, "iss": "https://" + self.api, "aud": AUDIENCE,
                  "manifest": {"schemaVersion": 1, "productId": "rivu", "windows": self.windows()}}
        header = {"alg": "EdDSA", "kid": KEY_ID, "typ": "JWT"}
        return json.dumps({"signedManifest": signer.compact(header, claims)}).encode()

    def route(self, path, signer):
        """(target, body, content type) of a path, or None."""
        if path == "/v1/public/product-releases/rivu?contentProfile=" + PROFILE:
            return "releases", self.releases_answer(signer), "application/json"
        content = self.release.get("content")
        if content:
            for locale in content.get("locales", ["zh-CN", "en"]):
                data = self.document(locale)
                if path == self.document_path(locale, data):
                    return "document:" + locale, data, "application/json; charset=utf-8"
        for m in self.media.values():
            if path == m["path"]:
                return m["id"], m["data"], "image/webp" if m["kind"] == "image" else "video/mp4"
        if self.installer is not None and path == "/releases/rivu/%s/%s" % (self.file_id(), self.file_name()):
            return "installer", self.installer, "application/octet-stream"
        if path.startswith("/bench/"):
            size = int(path[len("/bench/"):])
            return "bench", media_bytes("bench", size), "video/mp4"
        return None


_media_cache = {}
_media_lock = threading.Lock()


def media_bytes(seed, size):
    with _media_lock:
        key = (str(seed), size)
        if key not in _media_cache:
            _media_cache[key] = hashlib.shake_256(("qz-media-%s" % seed).encode()).digest(size)
        return _media_cache[key]


_digest_cache = {}


def media_sha256(seed, size):
    """The digest of media_bytes (a large installer is hashed once, not at
    every request)."""
    data = media_bytes(seed, size)
    with _media_lock:
        key = (str(seed), size)
        if key not in _digest_cache:
            _digest_cache[key] = hashlib.sha256(data).hexdigest()
        return _digest_cache[key]


class Service:
    def __init__(self, state):
        self.state = state
        self.tls = Tls(os.path.join(state, "tls"))
        self.signer = Signer()
        self.log_lock = threading.Lock()
        self.ports = {}
        self.listeners = {}
        for role, cert in (("api", "localhost"), ("downloads", "localhost"), ("wrongName", "wrong"),
                           ("untrusted", "untrusted")):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.bind(("127.0.0.1", 0))
            s.listen(64)
            self.ports[role] = s.getsockname()[1]
            self.listeners[role] = (s, self.tls.context(cert))

    def scenario(self):
        try:
            with open(os.path.join(self.state, "scenario.json"), encoding="utf-8") as f:
                return json.load(f)
        except FileNotFoundError:
            return {}

    def log(self, entry):
        with self.log_lock, open(os.path.join(self.state, "requests.log"), "a", encoding="utf-8") as f:
            f.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def start(self):
        for role, (s, ctx) in self.listeners.items():
            threading.Thread(target=self.accept, args=(role, s, ctx), daemon=True).start()
        info = {"pid": os.getpid(), "apiPort": self.ports["api"], "downloadsPort": self.ports["downloads"],
                "wrongNamePort": self.ports["wrongName"], "untrustedPort": self.ports["untrusted"],
                "caDer": self.tls.path("ca1.der"), "keyId": KEY_ID, "audience": AUDIENCE,
                "verificationKey": self.signer.pem}
        partial = os.path.join(self.state, "service.json.partial")
        with open(partial, "w") as f:
            json.dump(info, f)
        os.replace(partial, os.path.join(self.state, "service.json"))
        print("ready", flush=True)

    def accept(self, role, listener, ctx):
        while True:
            conn, _ = listener.accept()
            # The handshake runs on the connection's own thread: a stalled
            # or failed one never holds up the next connection.
            threading.Thread(target=self.connection, args=(role, conn, ctx), daemon=True).start()

    def connection(self, role, conn, ctx):
        conn.settimeout(60)
        try:
            tls = ctx.wrap_socket(conn, server_side=True)
        except (ssl.SSLError, OSError):
            conn.close()
            return
        try:
            request = read_request(tls)
            if request:
                self.answer(role, tls, *request)
        except (OSError, ssl.SSLError):
            pass
        finally:
            try:
                tls.close()
            except OSError:
                pass

    def answer(self, role, tls, method, target, headers):
        self.log({"role": role, "method": method, "target": target, "headers": headers, "time": time.time()})
        scenario = self.scenario()
        content = Content(scenario, self.ports)
        routed = content.route(target, self.signer) if method == "GET" else None
        if not routed:
            send_response(tls, 404, [("Content-Type", "text/plain")], b"not found", {})
            return
        name, body, content_type = routed
        fault = scenario.get("faults", {}).get(name, {})
        headers = [] if fault.get("contentType", content_type) is None else \
            [("Content-Type", fault.get("contentType", content_type))]
        if fault.get("contentTypeTwice"):
            headers.append(("Content-Type", content_type))
        if "contentEncoding" in fault:
            headers.append(("Content-Encoding", fault["contentEncoding"]))
        if fault.get("byte7F") and headers:
            headers[0] = (headers[0][0], headers[0][1] + "\x7f")
        status = fault.get("status", 200)
        if status in (301, 302):
            headers.append(("Location", fault.get("location", target + "-moved")))
        send_response(tls, status, headers, body, fault)


def read_request(tls):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = tls.recv(4096)
        if not chunk:
            return None
        data += chunk
        if len(data) > 65536:
            return None
    head = data.split(b"\r\n\r\n", 1)[0].decode("latin-1")
    lines = head.split("\r\n")
    parts = lines[0].split(" ")
    if len(parts) != 3:
        return None
    headers = []
    for line in lines[1:]:
        if ":" in line:
            name, value = line.split(":", 1)
            headers.append([name.strip(), value.strip()])
    return parts[0], parts[1], headers


def send_response(tls, status, headers, body, fault):
    if fault.get("body") == "short":
        announced, body = len(body), body[:-1]
    elif fault.get("body") == "long":
        announced, body = None, body + b"\x00"
    elif fault.get("body") == "digest":
        announced, body = len(body), bytes([body[0] ^ 0xFF]) + body[1:]
    else:
        announced = len(body)
    chunked = fault.get("chunked") or fault.get("cutChunked")
    if chunked:
        headers.append(("Transfer-Encoding", "chunked"))
    elif "contentLengthTwice" in fault:
        headers += [("Content-Length", str(v)) for v in fault["contentLengthTwice"]]
    elif "contentLength" in fault:
        if fault["contentLength"] is not None:
            headers.append(("Content-Length", str(fault["contentLength"])))
    elif announced is not None:
        headers.append(("Content-Length", str(announced)))
    head = "HTTP/1.1 %d %s\r\n" % (status, REASONS.get(status, "Status"))
    head += "".join("%s: %s\r\n" % h for h in headers) + "Connection: close\r\n\r\n"
    if "headerStallMs" in fault:
        time.sleep(min(fault["headerStallMs"] / 1000.0, MAX_STALL_S))
    tls.sendall(head.encode("latin-1"))
    if chunked:
        if fault.get("cutChunked"):
            body = body[:-1]
        pieces = [body[i:i + 65536] for i in range(0, len(body), 65536)]
        framed = b"".join(b"%x\r\n%s\r\n" % (len(p), p) for p in pieces)
        send_body(tls, framed if fault.get("cutChunked") else framed + b"0\r\n\r\n", fault)
    else:
        send_body(tls, body, fault)


def send_body(tls, body, fault):
    rate = fault.get("rate")
    stall_after = fault.get("stallAfter")
    step = 65536 if not rate else max(1024, min(65536, rate // 20))
    sent = 0
    started = time.monotonic()
    while sent < len(body):
        if stall_after is not None and sent >= stall_after:
            time.sleep(min(fault.get("stallMs", 0) / 1000.0, MAX_STALL_S))
            return
        end = min(len(body), sent + step)
        if stall_after is not None:
            end = min(end, max(stall_after, sent + 1))
        tls.sendall(body[sent:end])
        sent = end
        if rate:
            ahead = sent / rate - (time.monotonic() - started)
            if ahead > 0:
                time.sleep(min(ahead, MAX_STALL_S))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--state", required=True)
    args = parser.parse_args()
    os.makedirs(args.state, exist_ok=True)
    service = Service(os.path.abspath(args.state))
    service.start()
    threading.Event().wait()


if __name__ == "__main__":
    sys.exit(main())

"""The engine's web processes run in a sandbox: namespaces of their own, a system-call filter and a
file system in which the user's home folder is not there, so a compromised page cannot read the
user's files, while the site still loads. Where the system lets no namespaces be made, the client
says so and ends instead of letting the engine abort it. Uses the loopback test build."""

from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path

import pytest

from conftest import LOOPBACK_CLIENT, NEEDS_LOOPBACK_CLIENT
from test_engine_end import web_processes
from test_lost_site import on_the_site

pytestmark = NEEDS_LOOPBACK_CLIENT


def namespace(pid: int | str, kind: str) -> str:
    return os.readlink(f"/proc/{pid}/ns/{kind}")


def seccomp_mode(pid: int) -> str:
    status = Path(f"/proc/{pid}/status").read_text()
    return next(line.split()[1] for line in status.splitlines() if line.startswith("Seccomp:"))


ENGINE_FOLDERS = (".cache", ".local/share/com.yaofan.community/mediakeys")


def test_the_web_process_cannot_see_the_users_files(site, profile, display):
    secret = profile.home / ".ssh" / "id_rsa"
    secret.parent.mkdir(mode=0o700)
    secret.write_text("-----BEGIN OPENSSH PRIVATE KEY-----\n")
    # The user's folders where they are by default, inside the home folder.
    client = profile.launch(LOOPBACK_CLIENT, XDG_DATA_HOME=None, XDG_CACHE_HOME=None)
    client.wait_window()
    on_the_site(site, client)
    cookies = profile.home / ".local/share/com.yaofan.community/cookies.sqlite"
    client.wait_for(cookies.exists, "the profile's cookie store")
    processes = client.wait_for(lambda: web_processes(client), "the site's web process")

    for pid in processes:
        for kind in ("mnt", "pid", "net", "uts"):
            assert namespace(pid, kind) != namespace("self", kind), (pid, kind)
        assert seccomp_mode(pid) == "2", f"{pid} runs without a system-call filter"
        # What the process sees as its file system: of the home folder no file but those the
        # engine gives its processes (the cache folder, the profile's media keys); neither the
        # key nor the cookies.
        seen = Path(f"/proc/{pid}/root")
        assert (seen / "usr").is_dir(), "not the process's own view of the file system"
        for private in (secret, cookies):
            assert not (seen / str(private).lstrip("/")).exists(), (pid, private)
        home = seen / str(profile.home).lstrip("/")
        visible = [p for p in home.rglob("*") if p.is_file() and not any(
            p.relative_to(home).is_relative_to(given) for given in ENGINE_FOLDERS)]
        assert not visible, visible
    client.assert_alive()


# Runs the client in a user namespace of its own that may make no further ones, without
# capabilities: as on a system with user namespaces turned off.
NO_NAMESPACES = ("echo 0 > /proc/sys/user/max_user_namespaces && exec setpriv --bounding-set -all "
                 "--inh-caps -all --ambient-caps -all \"$0\"")


def launch_without_namespaces(profile, **env):
    unshare, setpriv = shutil.which("unshare"), shutil.which("setpriv")
    if not unshare or not setpriv:
        pytest.skip("unshare and setpriv (util-linux) are needed")
    if subprocess.run([unshare, "-U", "-r", "true"], capture_output=True).returncode != 0:
        pytest.skip("this system makes no user namespaces for the test to restrict")
    return profile.launch(Path(unshare), args=["-U", "-r", "sh", "-c", NO_NAMESPACES,
                                               str(LOOPBACK_CLIENT)], **env)


def test_without_namespaces_the_client_says_why_and_ends(site, profile, display):
    client = launch_without_namespaces(profile)
    assert client.wait_exit() == 101, client.output()
    output = client.output()
    assert "the sandbox of web pages cannot start on this system" in output, output
    assert "Creating new namespace failed" in output, output   # the reason, as bubblewrap gave it
    assert "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1" in output, output
    assert not [w for w in display.client_windows() if w.pid == client.pid]


def test_the_engines_own_switch_runs_pages_unconfined_and_says_so(site, profile, display):
    client = launch_without_namespaces(profile, WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS="1")
    client.wait_window()
    on_the_site(site, client)
    assert "web pages run without their sandbox" in client.output()
    client.assert_alive()

"""The Windows executable as a file: its PE header and every resource, read back from the built
file with objdump (binutils-mingw-w64) and wrestool (icoutils)."""

import re
import struct
import subprocess
import xml.etree.ElementTree as ElementTree

import pytest

from conftest import BLANK_CLIENT, CLIENT, REPO

ICON_SIZES = [16, 24, 32, 48, 64, 256]
US_ENGLISH = 1033
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def objdump(*options, exe=CLIENT) -> str:
    return subprocess.run(["x86_64-w64-mingw32-objdump", *options, str(exe)], check=True,
                          capture_output=True, text=True).stdout


def header_fields(dump: str) -> dict[str, str]:
    fields = {}
    for line in dump.splitlines():
        match = re.match(r"^(\w+)\s+(\S+)", line)
        if match:
            fields.setdefault(match[1], match[2])
    return fields


def resource(kind: int, name: int, exe=CLIENT) -> bytes:
    return subprocess.run(["wrestool", "-x", "--raw", f"--type={kind}", f"--name={name}",
                           str(exe)], check=True, capture_output=True).stdout


@pytest.mark.parametrize("exe", [CLIENT, BLANK_CLIENT], ids=["client", "test client"])
def test_header_is_a_64_bit_graphical_program_with_the_required_settings(exe):
    assert "file format pei-x86-64" in objdump("-f", exe=exe)
    dump = objdump("-p", exe=exe)
    fields = header_fields(dump)
    assert fields["Magic"] == "020b"  # PE32+
    assert fields["Subsystem"] == "00000002"  # Windows GUI
    for name in ["MajorOSystemVersion", "MajorSubsystemVersion"]:
        assert fields[name] == "6", name
    for name in ["MinorOSystemVersion", "MinorSubsystemVersion"]:
        assert fields[name] == "0", name
    assert int(fields["SizeOfStackReserve"], 16) == 1024 * 1024
    assert int(fields["SizeOfStackCommit"], 16) == 4096
    assert int(fields["SizeOfHeapReserve"], 16) == 1024 * 1024
    characteristics = dump.split("Characteristics", 1)[1].split("Time/Date")[0]
    assert "large address aware" in characteristics
    assert "relocations stripped" not in characteristics
    dll = dump.split("DllCharacteristics", 1)[1].split("SizeOfStackReserve")[0]
    for flag in ["HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT", "TERMINAL_SERVICE_AWARE"]:
        assert flag in dll, flag
    # Relocatable: the relocations are there for the loader to move the image.
    relocations = re.search(r"Entry 5 \w+ (\w+) Base Relocation Directory", dump)
    assert relocations and int(relocations[1], 16) > 0


def test_the_task_dialog_is_imported_by_name_from_the_common_controls():
    dump = objdump("-p")
    imports = dump.split("DLL Name: COMCTL32.dll", 1)[1].split("DLL Name:")[0]
    assert re.search(r"\bTaskDialogIndirect\b", imports)
    # Everything else is the system's: the C and C++ runtimes are linked in.
    dlls = set(re.findall(r"DLL Name: (\S+)", dump))
    assert not {d for d in dlls if re.search(r"libstdc|libgcc|winpthread|libssp", d, re.I)}


def test_the_release_build_has_the_stack_protector_and_fortified_calls_linked_in():
    # Their failure handlers come from libssp, linked in only when code calls them.
    image = CLIENT.read_bytes()
    assert b"*** stack smashing detected ***" in image
    assert b"*** buffer overflow detected ***" in image


def test_resource_table_holds_exactly_the_icons_group_version_and_manifest():
    listing = subprocess.run(["wrestool", "-l", str(CLIENT)], check=True, capture_output=True,
                             text=True).stdout
    entries = re.findall(r"--type=(\d+) --name=(\d+) --language=(\d+) .*size=(\d+)\]", listing)
    table = {(int(t), int(n)): (int(lang), int(size)) for t, n, lang, size in entries}
    expected_keys = {(RT_ICON, i) for i in range(1, 7)} | {
        (RT_GROUP_ICON, 32512), (RT_VERSION, 1), (RT_MANIFEST, 1)}
    assert set(table) == expected_keys and len(entries) == len(expected_keys)
    assert {lang for lang, _ in table.values()} == {US_ENGLISH}


def test_icons_are_the_png_images_of_the_program_at_each_size():
    for number, size in enumerate(ICON_SIZES, start=1):
        stored = resource(RT_ICON, number)
        assert stored == (REPO / "shell" / "icons" / "png" / f"{size}.png").read_bytes(), size
        assert stored[:8] == b"\x89PNG\r\n\x1a\n"
        width, height, depth, colour = struct.unpack(">IIBB", stored[16:26])
        assert (width, height, depth, colour) == (size, size, 8, 6), size  # 8-bit RGBA


def test_icon_group_32512_is_90_bytes_naming_icons_1_to_6():
    group = resource(RT_GROUP_ICON, 32512)
    expected = struct.pack("<HHH", 0, 1, 6)
    for number, size in enumerate(ICON_SIZES, start=1):
        image_bytes = len(resource(RT_ICON, number))
        expected += struct.pack("<BBBBHHIH", size % 256, size % 256, 0, 0, 1, 32, image_bytes,
                                number)
    assert len(group) == 90
    assert group == expected


def parse_version_node(data: bytes, offset: int = 0):
    """One node of a version block: (key, value bytes, is text, children)."""
    length, value_length, is_text = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_end = data.index(b"\0\0", offset + 6)
    while (key_end - offset - 6) % 2:
        key_end = data.index(b"\0\0", key_end + 1)
    key = data[offset + 6:key_end].decode("utf-16-le")
    position = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if is_text else value_length
    value = data[position:position + value_size]
    position = (position + value_size + 3) & ~3
    children = []
    while position < end:
        child, child_end = parse_version_node(data, position)
        children.append(child)
        position = (child_end + 3) & ~3
    return (key, value, bool(is_text), children), end


def test_version_block_carries_the_product_strings_in_utf16():
    (key, fixed, _, children), _ = parse_version_node(resource(RT_VERSION, 1))
    assert key == "VS_VERSION_INFO"
    signature, structure, file_ms, file_ls, product_ms, product_ls, mask, flags, os, kind, \
        subtype, date_ms, date_ls = struct.unpack("<13I", fixed)
    assert (signature, structure) == (0xFEEF04BD, 0x00010000)
    assert (file_ms, file_ls) == (product_ms, product_ls) == (0x00000001, 0x00010000)  # 0.1.1.0
    assert (mask, flags, os, kind, subtype, date_ms, date_ls) == (0x3F, 0, 0x40004, 1, 0, 0, 0)

    by_key = {child[0]: child for child in children}
    assert set(by_key) == {"StringFileInfo", "VarFileInfo"}
    tables = by_key["StringFileInfo"][3]
    assert [t[0] for t in tables] == ["000004b0"]
    strings = {name: value.decode("utf-16-le").rstrip("\0")
               for name, value, is_text, _ in tables[0][3] if is_text}
    assert strings == {"CompanyName": "yaofan", "FileDescription": "曜帆社区",
                       "FileVersion": "0.1.1", "ProductName": "曜帆社区",
                       "ProductVersion": "0.1.1"}
    translation = by_key["VarFileInfo"][3]
    assert [(t[0], t[1]) for t in translation] == [("Translation", struct.pack("<HH", 0, 0x04B0))]


def test_manifest_asks_for_common_controls_6_and_nothing_else():
    manifest = ElementTree.fromstring(resource(RT_MANIFEST, 1))
    ns = "{urn:schemas-microsoft-com:asm.v1}"
    assert manifest.tag == f"{ns}assembly" and manifest.get("manifestVersion") == "1.0"
    # No execution level, no list of systems, and the display density is declared at run time.
    assert [child.tag for child in manifest] == [f"{ns}dependency"]
    identities = manifest.findall(f"{ns}dependency/{ns}dependentAssembly/{ns}assemblyIdentity")
    assert [i.attrib for i in identities] == [{
        "type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
        "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*"}]


# Display-scaling calls newer than Windows 6.0: imported, they would keep the program from
# starting there, so the layer looks them up when it needs them.
NEWER_DPI_CALLS = ["GetDpiForWindow", "GetDpiForSystem", "AdjustWindowRectExForDpi",
                   "GetSystemMetricsForDpi", "SetProcessDpiAwarenessContext",
                   "SetThreadDpiAwarenessContext", "SetProcessDpiAwareness", "GetDpiForMonitor",
                   "EnableNonClientDpiScaling"]


@pytest.mark.parametrize("exe", [CLIENT, BLANK_CLIENT], ids=["client", "test client"])
def test_no_display_scaling_call_newer_than_windows_6_0_is_imported(exe):
    dump = objdump("-p", exe=exe)
    imports = dump.split("The Import Tables", 1)[1]
    dlls = {d.lower() for d in re.findall(r"DLL Name: (\S+)", imports)}
    assert "user32.dll" in dlls
    assert not {d for d in dlls if "shcore" in d}
    imported = set(re.findall(r"^\s+[0-9a-f]+\s+\d+\s+(\w+)$", imports, re.M))
    assert {"AdjustWindowRectEx", "GetMonitorInfoW", "SetProcessDPIAware"} <= imported
    assert not imported & set(NEWER_DPI_CALLS)
    # The newer calls are looked up by name at run time instead.
    binary = exe.read_bytes()
    for name in ("SetProcessDpiAwarenessContext", "SetProcessDpiAwareness", "GetDpiForWindow",
                 "GetDpiForMonitor", "AdjustWindowRectExForDpi"):
        assert name.encode() + b"\0" in binary, name


@pytest.mark.parametrize("exe", [CLIENT, BLANK_CLIENT], ids=["client", "test client"])
def test_the_application_user_model_id_is_set_through_a_call_looked_up_by_name(exe):
    # Windows 6.0 has no such call: imported, it would keep the program from starting there.
    imports = objdump("-p", exe=exe).split("The Import Tables", 1)[1]
    assert "SetCurrentProcessExplicitAppUserModelID" not in imports
    assert b"SetCurrentProcessExplicitAppUserModelID\0" in exe.read_bytes()

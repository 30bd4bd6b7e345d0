#!/usr/bin/python3
"""Reads clap-info's JSON for Murmora.clap on standard input and checks what a
CLAP host learns from it: one plug-in with Murmora's ID, its seventeen
parameters (choices and switches stepped, nothing the wrapper adds), one stereo
input and one stereo output, and state and GUI implemented. Prints a summary."""
import json
import sys

NAMES = ["Time", "Feedback", "Fade", "Age", "Spread", "Mix", "Freeze", "Sync", "Division", "Dotted",
         "Octave", "Octave Blend", "Octave Low", "Octave Normal", "Octave High", "Old", "Output"]
STEPPED = {"Freeze": 1, "Sync": 1, "Dotted": 1, "Division": 5, "Octave": 2}

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


info = json.load(sys.stdin)
check(info.get("plugin_count") == 1, "one plug-in in the file")
plugin = (info.get("plugins") or [{}])[0]
descriptor = plugin.get("descriptor", {})
check(descriptor.get("id") == "com.valkam-plugins.murmora", "ID com.valkam-plugins.murmora")
check(descriptor.get("name") == "Murmora", "name Murmora")
check(descriptor.get("vendor") == "Valkam Plugins", "vendor Valkam Plugins")
check(descriptor.get("version") == "1.0.0", "version 1.0.0")
check(sorted(descriptor.get("features", [])) == ["audio-effect", "delay", "stereo"], "features audio-effect, delay, stereo")

extensions = plugin.get("extensions", {})
params = extensions.get("clap.params", {})
parameters = params.get("param-info", [])
check([p.get("name") for p in parameters] == NAMES, "the seventeen parameters in order, nothing added")
for p in parameters:
    name, flags, values = p.get("name"), p.get("flags", []), p.get("values", {})
    check("auto" in flags, f"{name} automatable")
    check(not {"bypass", "readonly", "hidden"} & set(flags), f"{name} a plain parameter")
    check(("stepped" in flags) == (name in STEPPED), f"{name} stepped only if a choice or switch")
    check(values.get("min") == 0.0 and values.get("max") == STEPPED.get(name, 1.0), f"{name} range 0 to {STEPPED.get(name, 1)}")

ports = extensions.get("clap.audio-ports", {})
for side in ("input", "output"):
    listed = ports.get(f"{side}-ports", [])
    check(len(listed) == 1, f"one {side} port")
    for port in listed:
        check(port.get("channel-count") == 2 and port.get("port-type") == "stereo", f"{side} port stereo")
        check("CLAP_AUDIO_PORT_IS_MAIN" in port.get("flags", {}).get("fields", []), f"{side} port is the main one")

check(extensions.get("clap.state", {}).get("implemented") is True, "state implemented")
gui = extensions.get("clap.gui", {})
check(gui.get("implemented") is True and "x11" in gui.get("api_supported", []), "GUI implemented with X11 embedding")
check(extensions.get("clap.latency", {}).get("latency") == 0, "latency 0")

implemented = sorted(k for k, v in extensions.items() if isinstance(v, dict) and v.get("implemented"))
print(f"clap-info: {descriptor.get('id')} \"{descriptor.get('name')}\" {descriptor.get('version')} by {descriptor.get('vendor')}, "
      f"features {', '.join(descriptor.get('features', []))}")
print(f"clap-info: {len(parameters)} parameters, stepped: {', '.join(p['name'] for p in parameters if 'stepped' in p.get('flags', []))}")
print(f"clap-info: ports {ports.get('input-port-count')} in, {ports.get('output-port-count')} out; "
      f"tail {extensions.get('clap.tail', {}).get('tail')} frames; extensions implemented: {', '.join(implemented)}")
for failure in failures:
    print(f"FAILED: {failure}")
print(f"{len(failures) == 0 and 'ok' or 'FAILED'} clap-info")
sys.exit(1 if failures else 0)

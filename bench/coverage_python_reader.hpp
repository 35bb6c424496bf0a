#pragma once
// A straightforward streaming reader of the route bundle in Python, the
// reference the coverage index is measured against: it reads the file in
// 1 MiB chunks, finds the "routes" array, decodes one route object at a
// time with the standard library's JSON decoder and collects, per profile
// key and level band, the set of every integer "questId" at any depth. It
// prints the number of routes, profiles and distinct quests.
//
//   python3 SCRIPT_FILE BUNDLE

namespace bench {

inline constexpr const char* COVERAGE_PYTHON_READER = R"PY(
import json, sys

def quest_ids(value, out):
    if isinstance(value, dict):
        for key, item in value.items():
            if key == "questId" and isinstance(item, int) and not isinstance(item, bool):
                out.append(item)
            elif isinstance(item, (dict, list)):
                quest_ids(item, out)
    elif isinstance(value, list):
        for item in value:
            if isinstance(item, (dict, list)):
                quest_ids(item, out)

def routes(path):
    decoder = json.JSONDecoder()
    with open(path, "r", encoding="utf-8") as f:
        buf = ""
        while True:
            at = buf.find('"routes"')
            if at >= 0:
                start = buf.find("[", at)
                if start >= 0:
                    buf = buf[start + 1:]
                    break
            chunk = f.read(1 << 20)
            if not chunk:
                return
            buf = buf[-16:] + chunk
        pos = 0
        while True:
            while True:
                while pos < len(buf) and buf[pos] in " \t\r\n,":
                    pos += 1
                if pos < len(buf):
                    break
                chunk = f.read(1 << 20)
                if not chunk:
                    return
                buf, pos = chunk, 0
            if buf[pos] == "]":
                return
            while True:
                try:
                    obj, end = decoder.raw_decode(buf, pos)
                    break
                except json.JSONDecodeError:
                    chunk = f.read(1 << 20)
                    if not chunk:
                        raise
                    buf, pos = buf[pos:] + chunk, 0
            yield obj
            pos = end

coverage = {}
count = 0
for route in routes(sys.argv[1]):
    count += 1
    key = route["profile"]["key"]
    band = "%d-%d" % (route["levelRange"]["start"], route["levelRange"]["end"])
    ids = []
    quest_ids(route, ids)
    coverage.setdefault(key, {}).setdefault(band, set()).update(ids)
quests = set()
for bands in coverage.values():
    for ids in bands.values():
        quests |= ids
print(json.dumps({"routes": count, "profiles": len(coverage), "quests": len(quests)}))
)PY";

}  // namespace bench

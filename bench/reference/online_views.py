#!/usr/bin/env python3
"""The online views in plain Python, the reference that bench_online_stats
times the program's own against: the summary and the result rows of a
candidate report, by the same rules, over the same files.

usage: online_views.py REPORT CATALOGUE RUNS
prints the median seconds of RUNS runs as "load <s>", "summary <s>" and
"rows <s>" (each of summary and rows reads the report and the catalogue)."""

import json
import re
import statistics
import sys
import time

NONE = "-"
AGREEMENT_SUFFIX = " zdroje souhlasí s názvem"
UNSUPPORTED_SUFFIX = " (nepodporovaný formát)"
CHANGE_PREFIX = "ZMĚNA "
ROW = re.compile(r'\[(\d+)\]\s*=\s*\{\s*name\s*=\s*"([^"]*)",\s*questLevel\s*=\s*(\d+),\s*minLevel\s*=\s*(\d+),'
                 r'\s*zone\s*=\s*"([^"]*)"')
NOT_WORD = re.compile(r"[^a-z0-9]+")


def load_catalogue(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return {int(m[1]): (m[2], int(m[3]), int(m[4]), m[5]) for m in ROW.finditer(text)}


def load_report(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def normalize_title(text):
    return NOT_WORD.sub(" ", text.strip().casefold()).strip()


def whole(value):
    return int(value) if isinstance(value, (int, float)) and not isinstance(value, bool) else 0


def provider_views(report):
    entries = report.get("providers") or {}
    views = []
    for pid, comparison in (report.get("comparison") or {}).items():
        entry = entries.get(pid) or {}
        names = {}
        for qid, name in (comparison.get("names") or {}).items():
            if qid.lstrip("-").isdigit():
                names[int(qid)] = name if isinstance(name, str) else ("" if name is None else json.dumps(name))
        views.append({"id": pid, "title": entry.get("title") or pid, "entry": entry, "comparison": comparison,
                      "names": names, "has_records": whole(comparison.get("providerRecords")) > 0})
    return views


def new_quest_votes(views):
    votes = {}
    for v in views:
        for qid in v["comparison"].get("newIdList") or []:
            if not isinstance(qid, int):
                continue
            vote = votes.setdefault(qid, {"providers": [], "titles": {}, "first": None})
            if v not in vote["providers"]:
                vote["providers"].append(v)
            name = v["names"].get(qid)
            if name is None:
                continue
            if vote["first"] is None and name:
                vote["first"] = name
            title = normalize_title(name)
            if not title:
                continue
            voters = vote["titles"].setdefault(title, [])
            if v not in voters:
                voters.append(v)
    return votes


def agreement(vote):
    return max((len(voters) for voters in vote["titles"].values()), default=0)


def summary(report, baseline_ids):
    s = {"generatedAt": report.get("generatedAt"), "errors": [], "downloaded": 0, "failed": 0, "usable": 0}
    for pid, entry in (report.get("providers") or {}).items():
        if entry.get("error") is None:
            s["downloaded"] += 1
        else:
            s["failed"] += 1
            s["errors"].append(f"{pid}: {entry['error']}")
    views = provider_views(report)
    changed = set()
    s["fieldChangesTotal"] = s["occurrenceNewSum"] = s["occurrenceChangedSum"] = 0
    s["perProvider"] = {}
    for v in views:
        entry, comparison = v["entry"], v["comparison"]
        records = entry.get("parsedQuestRecords")
        records = whole(records) if isinstance(records, (int, float)) else whole(comparison.get("providerRecords"))
        s["perProvider"][v["id"]] = {"title": v["title"], "status": entry.get("status") or "OK",
                                     "records": records, "usable": records > 0}
        s["usable"] += records > 0
        changed.update(q for q in comparison.get("changedQuestIds") or [] if isinstance(q, int))
        s["fieldChangesTotal"] += sum(len(row.get("fields") or {}) for row in comparison.get("changedSample") or [])
        s["occurrenceNewSum"] += whole(comparison.get("newToBaseline"))
        s["occurrenceChangedSum"] += whole(comparison.get("changedQuests"))
    s["changedUnique"] = len(changed)
    new = verified = 0
    verified_ids, conflict_ids = [], []
    for qid, vote in sorted(new_quest_votes(views).items()):
        if qid in baseline_ids:
            continue
        new += 1
        if agreement(vote) >= 2:
            verified += 1
            if len(verified_ids) < 50:
                verified_ids.append(qid)
        elif len(vote["titles"]) >= 2 and len(conflict_ids) < 50:
            conflict_ids.append(qid)
    s.update(newUnique=new, verifiedNew=verified, verifiedNewIds=verified_ids, nameConflictNewIds=conflict_ids,
             needsReviewNew=new - verified)
    return s


def source_label(v):
    return v["title"] if v["has_records"] else v["title"] + UNSUPPORTED_SUFFIX


def rows(report, catalogue):
    views = provider_views(report)
    ordered = {}
    for qid, vote in new_quest_votes(views).items():
        by_id = sorted(vote["providers"], key=lambda v: v["id"])
        agree, titles = agreement(vote), len(vote["titles"])
        name = vote["first"] if vote["first"] is not None else NONE
        row = {"qid": qid, "name": name, "source": " + ".join(source_label(v) for v in by_id),
               "sources": [v["id"] for v in by_id], "questLevel": NONE, "minLevel": NONE, "zone": NONE,
               "changeType": "NOVÝ quest", "oldValue": NONE, "newValue": name}
        if agree >= 2:
            row.update(confidence=f"{agree}{AGREEMENT_SUFFIX}", status="NOVÝ", statusCode="NEW")
        elif titles >= 2:
            row.update(confidence="KONFLIKT názvů mezi zdroji", status="REVIEW", statusCode="REVIEW")
        else:
            row.update(confidence="1 zdroj – potřebuje review", status="REVIEW", statusCode="REVIEW")
        row.update(changeCode="NEW_QUEST", confCode="AGREE" if agree >= 2 else "NAME_CONFLICT" if titles >= 2 else "SINGLE",
                   confArg=agree if agree >= 2 else None,
                   unsupportedSources=[v["id"] for v in by_id if not v["has_records"]])
        ordered[(qid, 0, "")] = row
    for v in views:
        for change in v["comparison"].get("changedSample") or []:
            qid = change.get("qid")
            if not isinstance(qid, int):
                continue
            for field, values in (change.get("fields") or {}).items():
                key = (qid, 1, field)
                if key in ordered:
                    continue
                name = v["names"].get(qid) or NONE
                ordered[key] = {"qid": qid, "name": name, "source": source_label(v), "sources": [v["id"]],
                                "questLevel": NONE, "minLevel": NONE, "zone": NONE,
                                "changeType": CHANGE_PREFIX + field, "oldValue": values.get("baseline"),
                                "newValue": values.get("candidate"), "confidence": "SINGLE_SOURCE – needs review",
                                "status": "ZMĚNA", "statusCode": "CHANGED", "changeCode": "FIELD_CHANGE",
                                "changeField": field, "confCode": "SINGLE", "confArg": None,
                                "unsupportedSources": [] if v["has_records"] else [v["id"]]}
    out = []
    for key in sorted(ordered):
        row = ordered[key]
        known = catalogue.get(key[0])
        if known:
            name, quest_level, min_level, zone = known
            if row["name"] in (None, NONE):
                row["name"] = name
            row["questLevel"], row["minLevel"] = quest_level, min_level
            if zone:
                row["zone"] = zone
        out.append(row)
    return out


def median_seconds(fn, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    report_path, catalogue_path, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    print(f"load {median_seconds(lambda: load_report(report_path), runs):.6f}")
    print(f"summary {median_seconds(lambda: summary(load_report(report_path), set(load_catalogue(catalogue_path))), runs):.6f}")
    print(f"rows {median_seconds(lambda: rows(load_report(report_path), load_catalogue(catalogue_path)), runs):.6f}")


if __name__ == "__main__":
    main()

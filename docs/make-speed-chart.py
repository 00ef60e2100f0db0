#!/usr/bin/python3
"""The README's speed chart, from the side-by-side harness's results file.

    docs/make-speed-chart.py WORK/results.tsv [docs/speed.png] [--machine TEXT] [--date TEXT]

WORK is the folder given to ../shared/peer-bench/measure.sh --work (run with the subjects
"fuzzel tofi tessaly-cold tessaly-warm", sizes 10 to 1,000,000). Each path gets one bar per
program: the median of the measured runs (the warm-up run left out), on a logarithmic
millisecond scale; the memory paths get a panel of their own in MiB. Without --machine and
--date, the machine.txt beside the results file gives them.

Needs python3-matplotlib (Debian); not part of the test suite.
"""
import argparse
import os
import statistics

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

PROGRAMS = ("fuzzel", "tofi", "tessaly")
COLOURS = {"fuzzel": "#8c8c8c", "tofi": "#c9a227", "tessaly": "#3d59a1"}


def read_results(path):
    """(subject, mode, size, kind) -> list of {field: value} for the measured runs."""
    runs = {}
    with open(path) as f:
        for line in f:
            cols = line.rstrip("\n").split("\t")
            if len(cols) < 6 or cols[4] == "warmup":
                continue
            fields = {}
            for word in " ".join(cols[5:]).split():
                if "=" in word:
                    key, value = word.split("=", 1)
                    fields[key] = value
            if fields.get("status") != "ok":
                continue
            runs.setdefault((cols[0], cols[1], cols[2], cols[3]), []).append(fields)
    return runs


def median(runs, key, field, scale=1.0):
    values = []
    for fields in runs.get(key, []):
        try:
            values.append(float(fields[field]) * scale)
        except (KeyError, ValueError):
            pass
    return statistics.median(values) if values else None


def first_instance(runs):
    # A subject with "first" in its name is tessaly started cold through bench/first-instance.sh.
    for subject in ("tessaly-first", "tessaly-cold"):
        if any(k[0] == subject for k in runs):
            return subject
    return "tessaly-cold"


def paths(runs):
    """[(label, {program: value})] for the time panel and for the memory panel."""
    cold = first_instance(runs)
    kib = 1 / 1024
    time_paths = [
        ("first instance,\n10 lines:\nexec → first frame",
         {"fuzzel": median(runs, ("fuzzel", "dmenu", "10", "frame"), "first_frame"),
          "tofi": median(runs, ("tofi", "dmenu", "10", "frame"), "first_frame"),
          "tessaly": median(runs, (cold, "dmenu", "10", "frame"), "first_frame")}),
        ("first instance,\nlauncher, 1,000 apps:\nexec → first frame",
         {"fuzzel": median(runs, ("fuzzel", "drun", "1000", "frame"), "first_frame"),
          "tofi": median(runs, ("tofi", "drun-cold", "1000", "frame"), "first_frame"),
          "tessaly": median(runs, (cold, "drun", "1000", "frame"), "first_frame")}),
    ]
    for size, label in (("100000", "100,000"), ("1000000", "1,000,000")):
        time_paths.append((f"{label} lines\n(tessaly warm):\nexec → list shown",
                           {"fuzzel": median(runs, ("fuzzel", "dmenu", size, "frame"), "settled"),
                            "tofi": median(runs, ("tofi", "dmenu", size, "frame"), "settled"),
                            "tessaly": median(runs, ("tessaly-warm", "dmenu", size, "frame"), "settled")}))
    for size, label in (("100000", "100,000"), ("1000000", "1,000,000")):
        time_paths.append((f"{label} lines:\nkey → results\nshown",
                           {"fuzzel": median(runs, ("fuzzel", "dmenu", size, "frame"), "key_settled"),
                            "tofi": median(runs, ("tofi", "dmenu", size, "frame"), "key_settled"),
                            "tessaly": median(runs, ("tessaly-warm", "dmenu", size, "frame"), "key_settled")}))
    time_paths.append(("1,000,000 lines:\nReturn → exit",
                       {p: median(runs, (s, "dmenu", "1000000", "pick"), "return_ms")
                        for p, s in (("fuzzel", "fuzzel"), ("tofi", "tofi"), ("tessaly", "tessaly-warm"))}))
    memory_paths = [
        ("idle, 10 lines shown\n(tessaly: its daemon)",
         {"fuzzel": median(runs, ("fuzzel", "dmenu", "10", "pick"), "rss_kb", kib),
          "tofi": median(runs, ("tofi", "dmenu", "10", "pick"), "rss_kb", kib),
          "tessaly": median(runs, ("tessaly-warm", "dmenu", "10", "pick"), "daemon_hwm_kb", kib)}),
        ("peak while showing\n100,000 lines",
         {"fuzzel": median(runs, ("fuzzel", "dmenu", "100000", "frame"), "hwm_kb", kib),
          "tofi": median(runs, ("tofi", "dmenu", "100000", "frame"), "hwm_kb", kib),
          "tessaly": median(runs, ("tessaly-warm", "dmenu", "100000", "pick"), "daemon_hwm_kb", kib)}),
    ]
    return time_paths, memory_paths


def machine_and_date(results_path):
    machine, date = "", ""
    info = os.path.join(os.path.dirname(os.path.abspath(results_path)), "machine.txt")
    if os.path.exists(info):
        with open(info) as f:
            for line in f:
                line = line.lstrip("# ")
                for word in line.split():
                    if word.startswith("date="):
                        date = word[5:]
                    elif word.startswith("nproc="):
                        machine = f"{word[6:]} processors" + (f", {machine}" if machine else "")
                if line.startswith("cpu="):
                    machine = (machine + ", " if machine else "") + line[4:].strip()
    return machine, date


def bars(axis, panel, log, unit):
    width = 0.8 / len(PROGRAMS)
    for i, program in enumerate(PROGRAMS):
        xs, ys = [], []
        for j, (_, values) in enumerate(panel):
            if values.get(program) is not None:
                xs.append(j + (i - (len(PROGRAMS) - 1) / 2) * width)
                ys.append(values[program])
        drawn = axis.bar(xs, ys, width, label=program, color=COLOURS[program])
        for rect, y in zip(drawn, ys):
            text = f"{y:.0f}" if y >= 10 else f"{y:.1f}"
            axis.annotate(text, (rect.get_x() + rect.get_width() / 2, y), ha="center", va="bottom", fontsize=7)
    axis.set_xticks(range(len(panel)))
    axis.set_xticklabels([label for label, _ in panel], fontsize=8)
    if log:
        axis.set_yscale("log")
    axis.set_ylabel(unit)
    axis.grid(axis="y", alpha=0.3)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("results")
    ap.add_argument("out", nargs="?", default=os.path.join(os.path.dirname(__file__), "speed.png"))
    ap.add_argument("--machine")
    ap.add_argument("--date")
    a = ap.parse_args()
    runs = read_results(a.results)
    time_paths, memory_paths = paths(runs)
    machine, date = machine_and_date(a.results)
    machine = a.machine or machine
    date = a.date or date

    figure, (times, memory) = plt.subplots(
        1, 2, figsize=(16, 5.6), gridspec_kw={"width_ratios": [len(time_paths), len(memory_paths) + 0.6]})
    bars(times, time_paths, True, "milliseconds (log scale), lower is better")
    times.set_title("Time")
    bars(memory, memory_paths, False, "MiB resident, lower is better")
    memory.set_title("Memory")
    times.legend(loc="upper left")
    figure.text(0.5, 0.01, f"Median of the runs of one side-by-side run under headless sway · {machine} · {date}",
                ha="center", fontsize=8)
    figure.tight_layout(rect=(0, 0.04, 1, 1))
    figure.savefig(a.out, dpi=110)
    print(a.out)


if __name__ == "__main__":
    main()

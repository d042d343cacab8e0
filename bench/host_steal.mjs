// The CPU time the host takes from some CPUs of this virtual machine for other guests (the steal
// column of /proc/stat), set beside the display's UI-thread stalls. Used by bench/flood.sh.
//
//   node bench/host_steal.mjs sample CPUS FILE
//       every 5 ms until ended, appends "<seconds on the monotonic clock> <steal ticks>" to FILE:
//       the steal of the CPUs listed (such as 0,1) summed, in the kernel's clock ticks.
//   node bench/host_steal.mjs within FILE TICKS_PER_SECOND < STALLS
//       for each line "<second> <gap ms> <end s on the monotonic clock>" read, a line
//       "second <second> (<gap> ms): <ms stolen from those CPUs while the gap lasted>". The
//       counter moves a tick at a time, so the figure takes the gap and a tick either side of it.
import fs from "node:fs";

const [mode, ...rest] = process.argv.slice(2);

function stealTicks(names) {
  let ticks = 0;
  for (const line of fs.readFileSync("/proc/stat", "utf8").split("\n")) {
    const fields = line.split(" ");
    if (names.has(fields[0])) ticks += Number(fields[8]);
  }
  return ticks;
}

if (mode === "sample") {
  const [cpus, file] = rest;
  const names = new Set(cpus.split(",").map((cpu) => `cpu${cpu}`));
  const out = fs.openSync(file, "a");
  const sample = () => {
    const seconds = Number(process.hrtime.bigint()) / 1e9;
    fs.writeSync(out, `${seconds.toFixed(4)} ${stealTicks(names)}\n`);
  };
  sample();
  setInterval(sample, 5);
  for (const signal of ["SIGTERM", "SIGINT"]) process.on(signal, () => { sample(); process.exit(0); });
} else if (mode === "within") {
  const [file, hz] = rest;
  const tickMs = 1000 / Number(hz);
  const samples = fs.readFileSync(file, "utf8").trim().split("\n").map((line) => line.split(" ").map(Number));
  // The steal counted at `t`: that of the last sample at or before it (the first sample before
  // the first).
  const at = (t) => {
    let lo = 0, hi = samples.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (samples[mid][0] <= t) lo = mid; else hi = mid - 1;
    }
    return samples[lo][1];
  };
  const input = fs.readFileSync(0, "utf8").trim();
  for (const line of input ? input.split("\n") : []) {
    const [second, gap, end] = line.split(" ");
    const gapMs = Number(gap), endS = Number(end);
    const from = endS - gapMs / 1000 - tickMs / 1000;
    const to = endS + tickMs / 1000;
    console.log(`second ${second} (${gap} ms): ${((at(to) - at(from)) * tickMs).toFixed(0)}`);
  }
} else {
  console.error("usage: node bench/host_steal.mjs sample CPUS FILE | within FILE TICKS_PER_SECOND < STALLS");
  process.exit(2);
}

// Drives the server through the official MCP client on a mission of many flights aloft (tests/e2e/aloft.mjs):
// the latency of a ping sent while a long validate runs, against one sent to an idle server; the time from a
// validate's cancel to the answer of the next call; when open_miz, save_miz, validate and mission_report send their
// progress reports (the gap before the first, the longest between two, and where the last stands against the
// call's end); and what the reports cost: open_miz and validate timed with a progress token and without. Run by hand:
//   node bench/in_flight.mjs [path-to-wendral]   (default build/wendral; FLIGHTS= the flights, default 20000;
//   RUNS= the repetitions, default 5)
// Wall times of whole round trips (client, pipe, server), medians; noisy on a shared machine.
import { join } from "node:path";
import { performance } from "node:perf_hooks";
import { e2e, median, ms, runs, timed } from "./support.mjs";

const { connectClient, closeAll, makeScratch, serverEnv } = e2e;
const { writeAloftMission } = await import(join(e2e.here, "aloft.mjs"));
process.env.WENDRAL_E2E_SHAPES = "off";
const flights = Number(process.env.FLIGHTS ?? 20000);
const LONG = { timeout: 600000 };

const scratch = makeScratch("wendral-bench-inflight-");
const path = writeAloftMission(join(scratch, "aloft.miz"), flights);
const client = await connectClient({ name: "bench-inflight", env: serverEnv(scratch) });
const call = async (name, args, options = {}) => {
  const r = await client.callTool({ name, arguments: args }, undefined, { ...LONG, ...options });
  if (r.isError) throw new Error(`${name}: ${r.content.map((b) => b.text).join("")}`);
  return r.structuredContent;
};
const reported = () => {
  let n = 0;
  return { onprogress: () => n++, count: () => n };
};
try {
  // Opens and validates, each with a token and without, taken in turn so that the machine's load falls on both.
  const open = { with: [], without: [], reports: [] }, check = { with: [], without: [], reports: [] };
  let mission_id;
  for (let i = 0; i < runs; i++) {
    for (const token of [true, false]) {
      const r = reported();
      const t = performance.now();
      const id = (await call("open_miz", { path }, token ? { onprogress: r.onprogress } : {})).mission_id;
      open[token ? "with" : "without"].push(performance.now() - t);
      if (token) open.reports.push(r.count());
      if (mission_id) await call("close_miz", { mission_id });
      mission_id = id;
    }
    for (const token of [true, false]) {
      const r = reported();
      const t = await timed(() => call("validate", { mission_id }, token ? { onprogress: r.onprogress } : {}));
      check[token ? "with" : "without"].push(t);
      if (token) check.reports.push(r.count());
    }
  }
  // Pings: to an idle server, then every 100 ms while a validate runs.
  const idle = [];
  for (let i = 0; i < 20; i++) idle.push(await timed(() => client.ping()));
  const during = [];
  for (let i = 0; i < runs; i++) {
    let done = false;
    const running = call("validate", { mission_id }).then(() => (done = true));
    await new Promise((r) => setTimeout(r, 100));
    while (!done) {
      during.push(await timed(() => client.ping()));
      await new Promise((r) => setTimeout(r, 100));
    }
    await running;
  }
  // The time from a validate's cancel, sent at its first progress report, to the answer of the next call.
  const next = [];
  for (let i = 0; i < runs; i++) {
    const stop = new AbortController();
    let cancelled;
    const running = call("validate", { mission_id }, { signal: stop.signal, onprogress: () => {
      if (cancelled) return;
      cancelled = performance.now();
      stop.abort("bench");
    } }).catch(() => {});
    await running;
    await call("get_mission_info", { mission_id });
    next.push(performance.now() - cancelled);
  }
  // Each long call's reports: when each came, from the call's start.
  const folder = makeScratch("wendral-bench-inflight-save-");
  const spans = {};
  for (const [name, args] of [["open_miz", { path }], ["save_miz", { mission_id, path: join(folder, "saved.miz") }],
    ["validate", { mission_id }], ["mission_report", { mission_id }]]) {
    spans[name] = [];
    for (let i = 0; i < runs; i++) {
      const reports = [];
      const t = performance.now();
      const r = await call(name, args, { onprogress: (p) => reports.push({ at: performance.now() - t, ...p }) });
      const whole = performance.now() - t;
      // The client hands a notification to its handler a few microtasks after it reads it: a report read just
      // before the reply is handed over once they have run.
      await new Promise(setImmediate);
      if (name === "open_miz") await call("close_miz", { mission_id: r.mission_id });
      const times = [0, ...reports.map((p) => p.at)];
      const gaps = times.slice(1).map((at, k) => at - times[k]);
      const last = reports.at(-1);
      spans[name].push({ first: reports[0]?.at ?? NaN, second: reports[1]?.at ?? NaN, longest: Math.max(...gaps),
        lastAt: last?.at ?? NaN, whole, end: last ? `${last.progress} of ${last.total ?? "?"}` : "none", count: reports.length });
    }
  }
  const max = (xs) => Math.max(...xs);
  console.log(`${flights} flights aloft, ${runs} runs\n`);
  console.log(`| what | median | max |\n|---|---|---|`);
  console.log(`| \`ping\` to an idle server | ${ms(median(idle))} | ${ms(max(idle))} |`);
  console.log(`| \`ping\` while \`validate\` runs (${during.length} pings) | ${ms(median(during))} | ${ms(max(during))} |`);
  console.log(`| the next call after a cancelled \`validate\` (from the cancel) | ${ms(median(next))} | ${ms(max(next))} |`);
  console.log(`\n| call | first report | second | longest gap | last report | call's end | last report's progress | reports |\n|---|---|---|---|---|---|---|---|`);
  for (const [name, xs] of Object.entries(spans)) {
    const m = (k) => ms(median(xs.map((x) => x[k])));
    console.log(`| \`${name}\` | ${m("first")} | ${m("second")} | ${m("longest")} (max ${ms(max(xs.map((x) => x.longest)))}) | ` +
      `${m("lastAt")} | ${m("whole")} | ${[...new Set(xs.map((x) => x.end))].join(", ")} | ${median(xs.map((x) => x.count))} |`);
  }
  // The spread of each set of runs beside the medians: on a shared host it is far wider than what the reports cost.
  const spread = (xs) => `${ms(Math.min(...xs))}-${ms(Math.max(...xs))}`;
  console.log(`\n| call | with a progress token | without | cost | reports |\n|---|---|---|---|---|`);
  for (const [name, c] of [["open_miz", open], ["validate", check]]) {
    const cost = (median(c.with) / median(c.without) - 1) * 100;
    console.log(`| \`${name}\` | ${ms(median(c.with))} (${spread(c.with)}) | ${ms(median(c.without))} (${spread(c.without)}) | ` +
      `${cost.toFixed(1)}% | ${median(c.reports)} |`);
  }
} finally {
  await closeAll([client], scratch);
}

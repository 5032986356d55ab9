// End-to-end: two server processes saving one file, a save killed by SIGKILL whose file another save clears, and
// pictures past the mission reader's archive limits, each answered promptly by servers that keep serving.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { mkdirSync, readFileSync, writeFileSync, truncateSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { makeScratch, serverEnv, connectClient, closeAll, session } from "./support.mjs";

let first, second, scratch;

before(async () => {
  scratch = makeScratch("wendral-e2e-robustness-");
  const env = serverEnv(scratch, { DCS_INSTALL_PATH: join(scratch, "no-install") });
  first = await connectClient({ name: "wendral-e2e-robustness-1", env });
  second = await connectClient({ name: "wendral-e2e-robustness-2", env });
});

after(async () => closeAll([first, second], scratch));

test("a second server process's save of a file the first has saved since is refused", async () => {
  const a = session(first), b = session(second);
  const file = join(scratch, "shared.miz");
  const made = await a.ok("new_miz", { terrain: "Caucasus" });
  await a.ok("save_miz", { mission_id: made.mission_id, path: file });
  await a.ok("close_miz", { mission_id: made.mission_id });
  const one = (await a.ok("open_miz", { path: file })).mission_id;
  const two = (await b.ok("open_miz", { path: file })).mission_id;
  await a.ok("save_miz", { mission_id: one });
  const saved = readFileSync(file);
  await b.refused("save_miz", { mission_id: two }, /has changed on disk since this session opened or last saved it .*Nothing was saved\./s);
  assert.deepEqual(readFileSync(file), saved);
  // The first keeps saving; nothing was left beside the file.
  await a.ok("save_miz", { mission_id: one });
  assert.deepEqual(readdirSync(scratch).filter((n) => n.startsWith("shared")), ["shared.miz"]);
});

test("a picture that would pack past the reader's ratio saves and reopens; one past its size is refused", async () => {
  const a = session(first);
  const id = (await a.ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const flat = join(scratch, "flat.bmp");
  writeFileSync(flat, Buffer.concat([Buffer.from("BM"), Buffer.alloc(24 << 20)]));
  await a.ok("add_briefing_picture", { mission_id: id, coalition: "blue", filepath: flat });
  await a.ok("add_kneeboard_image", { mission_id: id, filepath: flat });
  const out = join(scratch, "flat.miz");
  await a.ok("save_miz", { mission_id: id, path: out });
  const reopened = await a.ok("open_miz", { path: out });
  await a.ok("close_miz", { mission_id: reopened.mission_id });

  const huge = join(scratch, "huge.png");
  writeFileSync(huge, Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  truncateSync(huge, 512 * 1024 * 1024 + 1);
  await a.refused(
    "add_briefing_picture",
    { mission_id: id, coalition: "red", filepath: huge },
    /holds 536870913 bytes or more, past the limit of 536870912 bytes for a member of a mission file, so it is not read\. Nothing was changed\./,
  );
  await a.ok("save_miz", { mission_id: id });
});

test("a save killed by SIGKILL leaves its temporary file, which a save of another name in the folder removes and names", async () => {
  const env = serverEnv(scratch, { DCS_INSTALL_PATH: join(scratch, "no-install") });
  const folder = join(scratch, "killed");
  mkdirSync(folder);
  const target = join(folder, "killed.miz");
  // A picture of random bytes, so that writing the archive takes a moment.
  const picture = join(scratch, "noise.bmp");
  writeFileSync(picture, Buffer.concat([Buffer.from("BM"), randomBytes(16 << 20)]));
  const temporary = () => readdirSync(folder).filter((n) => n.startsWith(".wendral."));
  let left = [];
  for (let attempt = 0; attempt < 5 && left.length === 0; attempt++) {
    const doomed = await connectClient({ name: "wendral-e2e-robustness-killed", env });
    const d = session(doomed);
    const id = (await d.ok("new_miz", { terrain: "Caucasus" })).mission_id;
    await d.ok("add_briefing_picture", { mission_id: id, coalition: "blue", filepath: picture });
    await d.ok("save_miz", { mission_id: id, path: target });
    // The save over that file is killed once its temporary file is there (or as it ends, then tried again).
    const saving = d.call("save_miz", { mission_id: id }).catch(() => null);
    const since = Date.now();
    while (temporary().length === 0 && Date.now() - since < 10000) await new Promise((r) => setImmediate(r));
    process.kill(doomed.transport.pid, "SIGKILL");
    await saving;
    await doomed.close().catch(() => {});
    left = temporary();
  }
  assert.ok(left.length > 0, "every save ended before it was killed");
  const b = session(second);
  const other = (await b.ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const reply = await b.ok("save_miz", { mission_id: other, path: join(folder, "another.miz") });
  assert.deepEqual(reply.removed_temporary_files, left.map((n) => join(folder, n)));
  assert.deepEqual(readdirSync(folder).sort(), ["another.miz", "killed.miz"]);
  // The killed save left the file as it was or its whole new one: it opens.
  await b.ok("open_miz", { path: target });
});

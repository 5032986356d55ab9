// End-to-end: routes of editor-saved missions sent back to set_route as get_route reads them. The reply names every
// task and option of the old route the new one does not carry (waypoint, task type, option name), a deck or pad
// start given its pad unit alone (helipadId) stays on that ship or FARP, and a waypoint copied with get_route's own
// keys is refused naming the field each goes under, the mission left as it was.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session, missionSections, specOf } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");
const files = ["big-formation-carpet-bombing.miz", "Forestry_Operations.miz", "LUNA.miz"];
const haveFixtures = files.every((f) => existsSync(join(sharedFixtures, "miz", f))) && existsSync(install);

let scratch;
const clients = [];
let call, ok, refused;

before(async () => {
  scratch = makeScratch("wendral-e2e-route-round-trip-");
  const client = await connectClient({ name: "wendral-e2e-route-round-trip",
    env: serverEnv(scratch, { DCS_INSTALL_PATH: install }) });
  clients.push(client);
  ({ call, ok, refused } = session(client));
});

after(() => closeAll(clients, scratch));


async function opened(file) {
  const path = join(scratch, file);
  copyFileSync(join(sharedFixtures, "miz", file), path);
  return (await ok("open_miz", { path })).mission_id;
}

test("every route of editor-saved missions sent back as get_route reads it names each task it drops and keeps its deck or pad start",
  { skip: !haveFixtures && "the shared fixtures are not here" }, async () => {
    const named = {};  // "waypoint index task type[ option name]": how often, over every route
    let decks = 0, followers = 0;
    for (const file of files) {
      const mission_id = await opened(file);
      for (const g of (await ok("list_groups", { mission_id })).result) {
        if (g.category === "static") continue;
        const waypoints = (await ok("get_route", { mission_id, group_id: g.group_id })).waypoints;
        if (waypoints.length === 0) continue;
        const r = await ok("set_route", { mission_id, group_id: g.group_id, waypoints: waypoints.map(specOf) });
        const dropped = r.warnings.find((w) => w.code === "tasks_dropped");
        const carried = r.warnings.some((w) => w.code === "automatic_tasks_kept");
        // A formation follower's follow task at waypoint 0 stays with its link.
        const formation = r.warnings.some((w) => w.code === "formation_kept");
        if (formation) followers++;
        const follows = (t) => ["Follow", "FollowBigFormation", "Escort"].includes(t.task_type);
        // Every task get_route listed is carried over (waypoint 0's automatic ones, a follower's follow task) or named.
        const want = waypoints.flatMap((w, i) => w.tasks.filter((t) => !(i === 0 && ((carried && t.auto) ||
          (formation && follows(t))))).map((t) => ({
          waypoint_index: i, task_type: t.task_type, ...("option_id" in t ? { option_id: t.option_id, option_name: t.option_name } : {}) })));
        const got = (dropped?.tasks ?? []).map(({ wrapped_task_type, ...t }) => t);
        assert.deepEqual(got, want, `${file} group ${g.group_id} '${g.name}'`);
        if (dropped) assert.match(dropped.message, /use modify_waypoint, add_waypoint or remove_waypoint instead\.$/);
        for (const t of dropped?.tasks ?? []) {
          const key = `${t.waypoint_index === 0 ? 0 : "later"} ${t.task_type}${t.option_name ? " " + t.option_name : ""}`;
          named[key] = (named[key] ?? 0) + 1;
        }
        if (waypoints[0].helipadId != null) {
          decks++;
          const w0 = r.route[0];
          assert.deepEqual([w0.helipadId, w0.linkUnit, w0.x, w0.y], [waypoints[0].helipadId, waypoints[0].linkUnit,
            waypoints[0].x, waypoints[0].y], `${file} group ${g.group_id}: its deck or pad start stays`);
        }
      }
      await ok("save_miz", { mission_id, path: join(scratch, `sent-back-${file}`) });
    }
    // The B-17G boxes lose their formation option at waypoint 0 and their carpet bombing later, each named; the
    // three that follow the lead box keep their FollowBigFormation with their link, and the lead's own, naming no
    // group, is named.
    for (const key of ["0 Option FORMATION", "later CarpetBombing"])
      assert.equal(named[key], 4, `${key}: ${JSON.stringify(named)}`);
    assert.equal(named["0 FollowBigFormation"], 1, JSON.stringify(named));
    assert.equal(followers, 3);
    assert.equal(decks, 6, "Forestry_Operations' four helicopters on their FARP and LUNA's two flights on their ship");
  });

test("a waypoint copied from get_route with its own keys is refused naming the field each goes under, and changes nothing",
  { skip: !haveFixtures && "the shared fixtures are not here" }, async () => {
    const mission_id = await opened(files[0]);
    const group = (await ok("list_groups", { mission_id })).result.find((g) => g.category === "plane");
    const waypoints = (await ok("get_route", { mission_id, group_id: group.group_id })).waypoints;
    const before = await missionSections(call, mission_id, ["coalition"]);
    const { lat, lon, tasks, ...copied } = waypoints[1];
    const text = await refused("set_route", { mission_id, group_id: group.group_id,
      waypoints: [specOf(waypoints[0], 0), copied] });
    for (const said of ["alt as altitude_m (metres)", "speed as speed_kmh (km/h: get_route's speed is in m/s, so 3.6 times it)",
      "action as type", "x as position.x", "y as position.y"])
      assert.ok(text.includes(said), `${said}: ${text}`);
    assert.deepEqual(await missionSections(call, mission_id, ["coalition"]), before);
  });

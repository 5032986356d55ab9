// A large mission for the tests and benches of calls that run for seconds: `flights` blue flights of two F-15Cs
// each, in the air over the Caucasus on a route of two turning points, spread on a grid 2 km apart.
import { missionText, writeMissionFile } from "./support.mjs";

const point = (x, y) => `{ ["x"] = ${x}, ["y"] = ${y}, ["alt"] = 6000, ["alt_type"] = "BARO", ["type"] = "Turning Point",
  ["action"] = "Turning Point", ["speed"] = 220, ["ETA"] = 0, ["ETA_locked"] = false, ["speed_locked"] = true,
  ["task"] = { ["id"] = "ComboTask", ["params"] = { ["tasks"] = {} } } }`;

const unit = (id, name, x, y) => `{ ["unitId"] = ${id}, ["name"] = "${name}", ["type"] = "F-15C", ["skill"] = "High",
  ["x"] = ${x}, ["y"] = ${y}, ["alt"] = 6000, ["alt_type"] = "BARO", ["speed"] = 220, ["heading"] = 0,
  ["onboard_num"] = "010", ["payload"] = { ["pylons"] = {}, ["fuel"] = 6103, ["flare"] = 60, ["chaff"] = 120, ["gun"] = 100 } }`;

function flight(i) {
  const x = -400000 + (i % 200) * 2000, y = 400000 + Math.floor(i / 200) * 2000;
  const name = `Flight ${i + 1}`;
  return `[${i + 1}] = { ["groupId"] = ${i + 1}, ["name"] = "${name}", ["task"] = "CAP", ["x"] = ${x}, ["y"] = ${y},
  ["units"] = { [1] = ${unit(2 * i + 1, `${name}-1`, x, y)}, [2] = ${unit(2 * i + 2, `${name}-2`, x + 40, y + 40)} },
  ["route"] = { ["points"] = { [1] = ${point(x, y)}, [2] = ${point(x + 1000, y + 1000)} } } }`;
}

// The mission text of `flights` flights aloft.
export const aloftMission = (flights) =>
  missionText(`["plane"] = { ["group"] = { ${Array.from({ length: flights }, (_, i) => flight(i)).join(",\n")} } }`);

// That mission written as a mission file at `path`.
export const writeAloftMission = (path, flights) => writeMissionFile(path, aloftMission(flights));

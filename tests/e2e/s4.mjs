const F = "/work/shared/fixtures/miz/";
export default async function () {
  const o = await call("open_miz", { path: F + "LUNA.miz" });
  const id = o.structuredContent.mission_id;
  console.log(JSON.stringify((await call("set_country_coalition", { mission_id: id, country: "Georgia", coalition: "neutral" })).structuredContent));
  const info = await call("get_mission_info", { mission_id: id });
  console.log(JSON.stringify(info.structuredContent.mission.country_roster).slice(0, 300));
  console.log(JSON.stringify((await call("get_raw_lua", { mission_id: id, path: "coalitions.neutrals" })).structuredContent).slice(0, 300));
  console.log(JSON.stringify((await call("get_raw_lua", { mission_id: id, path: "coalition.neutrals.country" })).structuredContent).slice(0, 300));
}

const F = "/work/shared/fixtures/miz/";
export default async function () {
  let o = await call("open_miz", { path: F + "SierraHotel_Training_Mission_04.miz" });
  console.log(JSON.stringify(o.structuredContent.repaired));
  let id = o.structuredContent.mission_id;
  show((await call("set_country_coalition", { mission_id: id, country: "Ukraine", coalition: "red" })).structuredContent);
  let info = await call("get_mission_info", { mission_id: id });
  console.log(JSON.stringify(info.structuredContent.mission.country_roster));
  o = await call("open_miz", { path: F + "LUNA.miz" });
  id = o.structuredContent.mission_id;
  info = await call("get_mission_info", { mission_id: id });
  console.log(JSON.stringify(info.structuredContent.mission.coalitions), JSON.stringify(info.structuredContent.mission.country_roster).slice(0,600));
  show((await call("set_country_coalition", { mission_id: id, country: "Ukraine", coalition: "neutral" })).structuredContent);
  info = await call("get_mission_info", { mission_id: id });
  console.log(JSON.stringify(info.structuredContent.mission.coalitions), JSON.stringify(info.structuredContent.mission.country_roster).slice(0,900));
  show(await call("get_raw_lua", { mission_id: id, path: "coalitions" }));
  show(await call("get_raw_lua", { mission_id: id, path: "coalition.neutrals" }));
}

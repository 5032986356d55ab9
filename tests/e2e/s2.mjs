const F = "/work/shared/fixtures/miz/";
export default async function () {
  for (const f of ["LUNA", "TTI_GC_SC_1.68a", "SierraHotel_Training_Mission_04"]) {
    const o = await call("open_miz", { path: F + f + ".miz" });
    const id = o.structuredContent.mission_id;
    console.log(f, JSON.stringify(o.structuredContent.repaired).slice(0, 400));
    const g = await call("list_groups", { mission_id: id });
    console.log(g.structuredContent.result.slice(0, 3).map((x) => x.name));
    const v = await call("validate", { mission_id: id });
    console.log(JSON.stringify(v.structuredContent).slice(0, 1500));
  }
  const o = await call("open_miz", { path: F + "SierraHotel_Training_Mission_04.miz" });
  const id = o.structuredContent.mission_id;
  show(await call("find_groups_by_name", { mission_id: id, name_substring: "MiG" }));
  const info = await call("get_mission_info", { mission_id: id });
  console.log(JSON.stringify(info.structuredContent.mission.country_roster).slice(0, 800));
  show(await call("set_country_coalition", { mission_id: id, country: "Ukraine", coalition: "red" }));
}

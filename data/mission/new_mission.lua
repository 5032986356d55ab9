-- The mission and warehouses members of a blank mission before it is put on a map; the briefing keys, picture lists and key counter come from the archive store.
mission = {
  ["requiredModules"] = {},
  ["date"] = { ["Year"] = 2016, ["Day"] = 21, ["Month"] = 6 },
  ["result"] = {
    ["offline"] = { ["conditions"] = {}, ["actions"] = {}, ["func"] = {} },
    ["total"] = 0,
    ["blue"] = { ["conditions"] = {}, ["actions"] = {}, ["func"] = {} },
    ["red"] = { ["conditions"] = {}, ["actions"] = {}, ["func"] = {} },
  },
  ["trig"] = {
    ["actions"] = {}, ["events"] = {}, ["custom"] = {}, ["func"] = {}, ["flag"] = {},
    ["conditions"] = {}, ["customStartup"] = {}, ["funcStartup"] = {},
  },
  ["groundControl"] = {
    ["passwords"] = { ["artillery_commander"] = {}, ["instructor"] = {}, ["observer"] = {}, ["forward_observer"] = {} },
    ["roles"] = {
      ["artillery_commander"] = { ["neutrals"] = 0, ["blue"] = 0, ["red"] = 0 },
      ["instructor"] = { ["neutrals"] = 0, ["blue"] = 0, ["red"] = 0 },
      ["observer"] = { ["neutrals"] = 0, ["blue"] = 0, ["red"] = 0 },
      ["forward_observer"] = { ["neutrals"] = 0, ["blue"] = 0, ["red"] = 0 },
    },
    ["isPilotControlVehicles"] = false,
  },
  ["weather"] = {
    ["atmosphere_type"] = 0,
    ["wind"] = {
      ["at8000"] = { ["speed"] = 0, ["dir"] = 0 },
      ["at2000"] = { ["speed"] = 0, ["dir"] = 0 },
      ["atGround"] = { ["speed"] = 0, ["dir"] = 0 },
    },
    ["enable_fog"] = false,
    ["visibility"] = { ["distance"] = 80000 },
    ["fog"] = { ["thickness"] = 0, ["visibility"] = 0 },
    ["season"] = { ["temperature"] = 20 },
    ["type_weather"] = 0,
    ["qnh"] = 760,
    ["cyclones"] = {},
    ["dust_density"] = 0,
    ["groundTurbulence"] = 0,
    ["enable_dust"] = false,
    ["clouds"] = { ["density"] = 0, ["thickness"] = 200, ["base"] = 300, ["iprecptns"] = 0 },
  },
  ["theatre"] = "",
  ["triggers"] = { ["zones"] = {} },
  ["map"] = { ["centerY"] = 0, ["zoom"] = 1000000, ["centerX"] = 0 },
  ["coalitions"] = { ["blue"] = {}, ["red"] = {}, ["neutrals"] = {} },
  ["goals"] = {},
  ["coalition"] = {
    ["blue"] = { ["bullseye"] = { ["x"] = 0, ["y"] = 0 }, ["nav_points"] = {}, ["name"] = "blue", ["country"] = {} },
    ["red"] = { ["bullseye"] = { ["x"] = 0, ["y"] = 0 }, ["nav_points"] = {}, ["name"] = "red", ["country"] = {} },
  },
  ["trigrules"] = {},
  ["currentKey"] = 0,
  ["failures"] = {},
  ["forcedOptions"] = {},
  ["start_time"] = 28800,
  ["drawings"] = {
    ["options"] = {
      ["hiddenOnF10Map"] = {
        ["Observer"] = { ["Neutral"] = false, ["Blue"] = false, ["Red"] = false },
        ["Instructor"] = { ["Neutral"] = false, ["Blue"] = false, ["Red"] = false },
        ["ForwardObserver"] = { ["Neutral"] = false, ["Blue"] = false, ["Red"] = false },
        ["Spectrator"] = { ["Neutral"] = false, ["Blue"] = false, ["Red"] = false },
        ["ArtilleryCommander"] = { ["Neutral"] = false, ["Blue"] = false, ["Red"] = false },
        ["Pilot"] = { ["Neutral"] = false, ["Blue"] = false, ["Red"] = false },
      },
    },
    ["layers"] = {
      { ["visible"] = true, ["name"] = "Red", ["objects"] = {} },
      { ["visible"] = true, ["name"] = "Blue", ["objects"] = {} },
      { ["visible"] = true, ["name"] = "Neutral", ["objects"] = {} },
      { ["visible"] = true, ["name"] = "Common", ["objects"] = {} },
      { ["visible"] = true, ["name"] = "Author", ["objects"] = {} },
    },
  },
}
warehouses = {
  ["airports"] = {},
  ["warehouses"] = {},
}

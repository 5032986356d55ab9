templates = {
    ["SA-6 Site"] = {
        ["type"] = "vehicle", ["country"] = 0,
        ["units"] = {
            [1] = { ["dx"] = 0, ["dy"] = 0, ["name"] = "Kub 1S91 str", ["skill"] = "High", ["heading"] = 3.1415926535898 },
            [2] = { ["dx"] = 60, ["dy"] = 60, ["name"] = "Kub 2P25 ln", ["skill"] = "High" },
            [3] = { ["dx"] = -60, ["dy"] = 60, ["name"] = "Kub 2P25 ln", ["skill"] = "Random" },
        },
    },
    ["Patrol Boats"] = {
        ["type"] = "ship", ["country"] = 0,
        ["units"] = {
            [1] = { ["dx"] = 0, ["dy"] = 0, ["name"] = "speedboat" },
            [2] = { ["dx"] = -250, ["dy"] = 120, ["name"] = "speedboat", ["heading"] = -0.5 },
        },
    },
}

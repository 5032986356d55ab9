mission = 
{
    ["date"] = 
    {
        ["Day"] = 21,
        ["Year"] = 2011,
        ["Month"] = 6,
    }, -- end of ["date"]
    ["theatre"] = "Caucasus",
    ["descriptionText"] = "line one\
line two \"quoted\" \\ \t",
    ["start_time"] = 28800,
    ["weather"] = 
    {
        ["wind"] = { ["atGround"] = { ["speed"] = 2.5, ["dir"] = -1e-3 } },
        ["fog"] = { ["enable"] = false, ["thickness"] = 0 },
    }, -- end of ["weather"]
    [1] = { 0x10, 1.5e308, -0, "\u{48}\065" },
} -- end of mission

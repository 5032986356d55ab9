mission = {
  coalition = {
    blue = { name = "blue", bullseye = { x = 1e308, y = -1e308 },
      country = { [1] = { id = 2, name = "USA",
        vehicle = { group = { [1] = { groupId = 1, name = "Near",
          units = { [1] = { unitId = 1, name = "Near-1", type = "M-1 Abrams", x = -250000, y = 760000 } },
          route = { points = { [1] = { x = -250000, y = 760000 }, [2] = { x = 1e308, y = 1e308 } } } },
                              [2] = { groupId = 2, name = "Far",
          units = { [1] = { unitId = 2, name = "Far-1", type = "M-1 Abrams", x = 1e308, y = 1e308 },
                    [2] = { unitId = 3, name = "Far-2", type = "M-1 Abrams", x = -1e308, y = -1e308 } } } } } } } },
  },
  triggers = { zones = { [1] = { zoneId = 1, name = "Huge", x = -250000, y = 760000, radius = 1e308, type = 0 } } },
  drawings = { layers = { [1] = { name = "Common", objects = {
    [1] = { primitiveType = "Polygon", polygonMode = "circle", mapX = 1e308, mapY = 0, radius = 1e308 },
    [2] = { primitiveType = "Line", mapX = -250000, mapY = 760000, points = { [1] = { x = 0, y = 0 }, [2] = { x = 1e308, y = -1e308 } } } } } } },
}

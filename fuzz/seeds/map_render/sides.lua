mission = {
  coalition = {
    blue = { name = "blue", bullseye = { x = 0, y = 0 }, country = {} },
    locald = { name = "locald", country = { [1] = { id = 2, name = "USA",
      vehicle = { group = { [1] = { groupId = 1, name = "Stray",
        units = { [1] = { unitId = 1, name = "Stray-1", type = "M-1 Abrams", x = -250000, y = 760000 },
                  [2] = { unitId = 2, name = "Stray-2", type = "M-1 Abrams", x = 1e308, y = 760000 } } } } } } } },
    bule = { name = "bule" },
  },
}

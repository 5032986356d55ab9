mission = { coalition = { blue = { name = "blue", bullseye = { x = 0, y = 0 }, country = {} } } }

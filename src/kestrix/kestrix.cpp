// The mission library: the Lua value tree, its codec and the mission held as that tree.

// Compiles nothing: the target around it builds the precompiled header its tests share.

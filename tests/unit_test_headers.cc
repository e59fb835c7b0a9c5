// Nothing of its own: the target that compiles the unit tests' precompiled header
// (tests/CMakeLists.txt) needs a source to compile it with.

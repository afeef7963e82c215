// Where this tree and its build keep what the tests read and run. The build writes the values
// into paths.cpp of its own folder, so that no test's compile carries an absolute path and one
// clone's compiled objects serve another's.
#pragma once

namespace paths {

extern const char* const kSourceDir;  // the project's folder
extern const char* const kNimbrel;    // the plug-in
extern const char* const kEmulator;   // nb-emulator
extern const char* const kCorvane;    // the stand-in host, in bin/ of the build's installed layout

}  // namespace paths

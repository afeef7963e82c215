// Standard output as a script relies on it: every write is checked, and one
// that failed (a full disk, a closed output) ends the process with an error,
// so that a cut or empty output never comes with a successful status.
#pragma once

namespace sdk::terminal {

// Run first, before any file is opened: makes sure standard input, output and
// error are open, each closed one getting /dev/null read-only, so that no file
// the process opens later takes the place of one (its text would land in the
// file) and a write to a closed output still fails; then writes std::cout
// through a writer that keeps the first failure and writes nothing after it.
void OpenStandardOutput();

// The errno value of the first write to standard output that failed, 0 when
// none did; what is still held is written first.
int StandardOutputFailure();

// The exit status of the process: the status given, unless a write to
// standard output failed, which is then reported on standard error ("could
// not write the output: No space left on device") and ends it with 1. A reader
// that has gone (a closed pipe, as of "| head -1") is no one to tell: that
// ends quietly, as the signal it usually brings would.
int EndOutput(int status);

}  // namespace sdk::terminal

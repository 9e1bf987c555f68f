// Each fuzz process works in a temporary directory of its own, as the
// runtime reads and writes the retain file in the current directory.
#pragma once

#include <cstdint>
#include <vector>

namespace fuzz {

// For LLVMFuzzerInitialize: rewrites libFuzzer's arguments so that corpus
// folders and artifacts still name the places meant once the current
// directory has moved; crash inputs go to the starting directory unless
// -artifact_prefix says otherwise.
void keep_paths_absolute(int *argc, char ***argv);

// On the first call, creates the directory under the system's temporary
// folder and makes it the current directory; it is removed when the
// process exits. Called from the first run rather than at start, so that a
// -jobs parent, which runs nothing, keeps its logs where it was started.
void enter_scratch_dir();

// The whole content of a file, or false when it cannot be read.
bool read_file(const char *name, std::vector<uint8_t> *content);
void write_file(const char *name, const std::vector<uint8_t> &content);
void remove_file(const char *name);

} // namespace fuzz

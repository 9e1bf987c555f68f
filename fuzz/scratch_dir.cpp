/*
 * Moves the process into a temporary directory, where the relative names given to the file helpers
 * then resolve, and deletes it at exit. Command-line paths must be made absolute before that move,
 * since they resolve against the current directory. The rewritten arguments stay in file-level
 * vectors because argv points into them afterwards.
 */
#include "scratch_dir.h"

#include "fuzz_check.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fuzz {

namespace {

std::filesystem::path scratch;
std::vector<std::string> arguments;
std::vector<char *> argument_pointers;

bool starts_with(const std::string &text, const char *prefix)
{
    return text.rfind(prefix, 0) == 0;
}

std::string absolute(const std::string &path)
{
    return std::filesystem::absolute(path).string();
}

// A path option's value, made absolute.
std::string absolute_option(const std::string &arg, const char *option)
{
    const std::string value = arg.substr(std::strlen(option));
    const bool folder = !value.empty() && value.back() == '/';
    return option + absolute(value) + (folder ? "/" : "");
}

void remove_scratch()
{
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(),
                                  ignored);
    std::filesystem::remove_all(scratch, ignored);
}

} // namespace

void keep_paths_absolute(int *argc, char ***argv)
{
    static const char *const path_options[] = {
        "-artifact_prefix=", "-exact_artifact_path=", "-dict=",
        "-merge_control_file="};
    bool artifact_prefix = false;
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        // Argument 0 is left alone; started in /work, a plain "corpus" becomes "/work/corpus".
        if (i > 0 && !starts_with(arg, "-"))
            arg = absolute(arg);
        for (const char *option : path_options) {
            if (starts_with(arg, option))
                arg = absolute_option(arg, option);
        }
        artifact_prefix = artifact_prefix || starts_with(arg, "-artifact_");
        arguments.push_back(arg);
    }
    // libFuzzer writes artifacts to the current directory by default, which would be the scratch
    // directory removed at exit.
    if (!artifact_prefix)
        arguments.push_back("-artifact_prefix=" +
                            std::filesystem::current_path().string() + "/");
    // Pointers are taken only after the last push_back, since growing the vector can move the
    // strings.
    for (std::string &arg : arguments)
        argument_pointers.push_back(arg.data());
    argument_pointers.push_back(nullptr);
    *argc = static_cast<int>(arguments.size());
    *argv = argument_pointers.data();
}

void enter_scratch_dir()
{
    // A non-empty path means the move is done, so calling this for every input is cheap.
    if (!scratch.empty())
        return;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "fuzz-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the real name.
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    scratch = pattern;
    std::filesystem::current_path(scratch);
    std::atexit(remove_scratch);
}

bool read_file(const char *name, std::vector<uint8_t> *content)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    // Reached only when the file opened; otherwise content keeps its old value.
    content->assign(std::istreambuf_iterator<char>(in),
                    std::istreambuf_iterator<char>());
    return true;
}

void write_file(const char *name, const std::vector<uint8_t> &content)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(content.data()),
              static_cast<std::streamsize>(content.size()));
    FUZZ_CHECK(out.good());
}

void remove_file(const char *name)
{
    std::error_code ignored;
    // A file that does not exist is not an error here.
    std::filesystem::remove(name, ignored);
}

} // namespace fuzz

// retain_crash_test --library PATH [--kills N] [--seed S]
//   kills a child running the library with SIGKILL at seeded random
//   moments, N times, and checks every restart's restored values.
// retain_crash_test --child PATH FIRST_GENERATION
//   the child (started by the parent).
#include "crash.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return crash::run_child(argv[2], std::atoi(argv[3]));
    crash::kill_plan plan;
    plan.self = argv[0];
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--library")
            plan.library = argv[i + 1];
        else if (option == "--kills")
            plan.kills = std::atoi(argv[i + 1]);
        else if (option == "--seed")
            plan.seed = std::strtoull(argv[i + 1], nullptr, 10);
        else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (plan.library.empty() || plan.kills <= 0) {
        std::fprintf(stderr,
                     "usage: %s --library PATH [--kills N] [--seed S]\n",
                     argv[0]);
        return 2;
    }
    return crash::run_parent(plan);
}

// The program the plat_spawn tests run: writes every argument after the
// first two into the file named by the first, each ended by a NUL, and exits
// with the status given as the second.
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 100;
    std::FILE *out = std::fopen(argv[1], "wb");
    if (!out)
        return 101;
    for (int i = 3; i < argc; ++i) {
        std::fputs(argv[i], out);
        std::fputc('\0', out);
    }
    std::fclose(out);
    return std::atoi(argv[2]);
}
